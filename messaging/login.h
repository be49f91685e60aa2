// The login dialogue: TDLib's authorization states, each answered by a request, with the
// questions that only a person can answer asked through an interface (the console, in the
// programs; a script, in tests).
#pragma once

#include <cstdint>
#include <functional>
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
