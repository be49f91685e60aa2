// The login dialogue: TDLib's authorization states, each answered by a request, with the
// questions that only a person can answer asked through an interface (the console, in the
// programs; a script, in tests).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

/// The questions a login may have to ask a person. Each returns the answer typed; when nobody
/// can answer it throws LoginNeeded (Stopped when a stop interrupted the typing).
class LoginQuestions {
 public:
  virtual ~LoginQuestions() = default;
  /// `where` tells where the code went, such as " (sent by SMS)", or "".
  virtual std::string login_code(const std::string& where) = 0;
  /// The two-step verification password, typed without echo; `hint` may be "".
  virtual std::string password(const std::string& hint) = 0;
  virtual std::string email_address() = 0;
  /// `pattern` is the address the code went to, partly hidden.
  virtual std::string email_code(const std::string& pattern) = 0;
  /// The names of a new account; registering accepts Telegram's terms of service.
  virtual std::pair<std::string, std::string> new_account_names() = 0;
  /// Telegram refused `what` ("login code", "password"...) for `reason`; it is asked again.
  virtual void refused(const std::string& what, const std::string& reason) = 0;
};

/// What TDLib is given before the login.
struct LoginParameters {
  std::string database_directory;
  std::int32_t api_id = 0;
  std::string api_hash;  ///< passed to TDLib only; never printed
  std::string phone_number;
};

/// Sends a request and returns its answer, which may be an error object.
using LoginRequest = std::function<nlohmann::json(nlohmann::json query, const std::string& what)>;

/// Answers one authorization state (a td_api authorizationState object) through `request`,
/// asking `questions` where a person must answer. Returns false when Telegram refused the
/// answer, which is then asked again; true once the state is answered (or, while logging out or
/// closing, when there is nothing to answer). Throws ClientError for a refusal that asking again
/// cannot mend and for a step this program does not support.
bool answer_authorization(const nlohmann::json& state, const LoginParameters& parameters, LoginQuestions& questions,
                          const LoginRequest& request);

class TdlibRouter;

/// A proxy that TDLib is told of before anything else: its request (addProxy, or disableProxy)
/// in the shape of the TDLib found, and how failures name it.
struct LoginProxy {
  nlohmann::json request;
  std::string name;
};

/// The whole login through `router`, until TDLib is ready: each authorization state answered as
/// answer_authorization does, `proxy` (when given) sent before the parameters and its answer
/// waited for after them. Throws Stopped on a stop, LoginNeeded when the session ended, and
/// ClientError of kind timeout when TDLib moves on to no new state within `answer_timeout` of
/// the last one (the user's typing is not counted), or naming the proxy TDLib refused.
void log_in(TdlibRouter& router, const LoginParameters& parameters, LoginQuestions& questions,
            const std::optional<LoginProxy>& proxy, std::chrono::seconds answer_timeout);
