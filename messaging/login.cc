/*
 * Drives the login with TDLib. log_in loops on the router's session, and each time the
 * authorization serial changes it hands the new state to answer_authorization. That function sends
 * the one request that answers the state and asks the LoginQuestions only for what a person must
 * type. A refused code or password makes answer_authorization return false, and log_in then
 * answers the same state again. A proxy request is sent just before the parameters and its answer
 * awaited after them. Between states, log_in waits for a new serial and fails with a timeout when
 * none comes.
 */
#include "messaging/login.h"

#include <utility>

#include "messaging/client.h"
#include "messaging/session_state.h"
#include "messaging/td_objects.h"
#include "messaging/tdlib_router.h"

using nlohmann::json;

namespace {

// Maps code_info's type to the suffix shown with the code question. A missing or unknown type
// yields "", so an empty code_info makes the question read plainly "login code".
std::string where_the_code_went(const json& code_info) {
  const std::string type = type_of(code_info.value("type", json::object()));
  if (type == "authenticationCodeTypeTelegramMessage") return " (sent to your Telegram app)";
  if (type == "authenticationCodeTypeSms" || type == "authenticationCodeTypeSmsWord" ||
      type == "authenticationCodeTypeSmsPhrase")
    return " (sent by SMS)";
  if (type == "authenticationCodeTypeCall") return " (told in a phone call)";
  if (type == "authenticationCodeTypeMissedCall" || type == "authenticationCodeTypeFlashCall")
    return " (the last digits of the number that calls you)";
  if (type == "authenticationCodeTypeFragment") return " (shown on fragment.com)";
  return "";
}

// A refused code or password (400) is asked again; any other error ends the login.
bool accepted(const json& answer, const std::string& what, LoginQuestions& questions) {
  if (!is_error(answer)) return true;
  // A 429, for example, is not 400 and throws "Telegram refused the login code: 429 ..." instead
  // of asking again. Only a 400 tells the person the reason and returns false.
  if (integer(answer, "code") != 400) throw ClientError(FailureKind::other, "Telegram refused the " + what + ": " + error_text(answer));
  questions.refused(what, text_field(answer, "message"));
  return false;
}

}  // namespace

bool answer_authorization(const json& state, const LoginParameters& parameters, LoginQuestions& questions,
                          const LoginRequest& request) {
  const std::string type = type_of(state);
  if (type == "authorizationStateWaitTdlibParameters") {
    const json answer = request({{"@type", "setTdlibParameters"},
                                 {"use_test_dc", false},
                                 {"database_directory", parameters.database_directory},
                                 {"files_directory", ""},
                                 {"database_encryption_key", ""},
                                 {"use_file_database", true},
                                 {"use_chat_info_database", true},
                                 {"use_message_database", true},  // replied-to messages are then found locally
                                 {"use_secret_chats", false},
                                 {"api_id", parameters.api_id},
                                 {"api_hash", parameters.api_hash},
                                 {"system_language_code", "en"},
                                 {"device_model", "signal-reader"},
                                 {"system_version", ""},
                                 {"application_version", "1.0"}},
                                "the client parameters");
    // Nothing here was typed by a person, so asking again could not change the answer: a refusal
    // ends the login.
    if (is_error(answer)) throw ClientError(FailureKind::other, "TDLib refused the client parameters: " + error_text(answer));
    return true;
  }
  if (type == "authorizationStateWaitPhoneNumber") {
    const json answer = request(
        {{"@type", "setAuthenticationPhoneNumber"}, {"phone_number", parameters.phone_number}, {"settings", nullptr}},
        "the phone number");
    // The number comes from the parameters, not from a question, so a refusal throws rather than
    // returning false.
    if (is_error(answer))
      throw ClientError(FailureKind::other,
                        "Telegram refused the phone number \"" + parameters.phone_number + "\": " + error_text(answer));
    return true;
  }
  if (type == "authorizationStateWaitCode") {
    // A missing code_info falls back to an empty object, which where_the_code_went turns into "".
    const std::string code = questions.login_code(where_the_code_went(state.value("code_info", json::object())));
    return accepted(request({{"@type", "checkAuthenticationCode"}, {"code", code}}, "the login code"), "login code", questions);
  }
  if (type == "authorizationStateWaitPassword") {
    const std::string password = questions.password(text_field(state, "password_hint"));
    return accepted(request({{"@type", "checkAuthenticationPassword"}, {"password", password}}, "the password"), "password",
                    questions);
  }
  if (type == "authorizationStateWaitEmailAddress") {
    const std::string address = questions.email_address();
    return accepted(request({{"@type", "setAuthenticationEmailAddress"}, {"email_address", address}}, "the e-mail address"),
                    "e-mail address", questions);
  }
  if (type == "authorizationStateWaitEmailCode") {
    const std::string code = questions.email_code(text_field(state.value("code_info", json::object()), "email_address_pattern"));
    return accepted(request({{"@type", "checkAuthenticationEmailCode"},
                             {"code", {{"@type", "emailAddressAuthenticationCode"}, {"code", code}}}},
                            "the e-mail code"),
                    "e-mail code", questions);
  }
  if (type == "authorizationStateWaitRegistration") {
    // Both names come from one question call and go into the request as given.
    const auto [first_name, last_name] = questions.new_account_names();
    return accepted(request({{"@type", "registerUser"},
                             {"first_name", first_name},
                             {"last_name", last_name},
                             {"disable_notification", false}},
                            "the registration"),
                    "registration", questions);
  }
  // No request is sent; returning true lets log_in wait for TDLib's next state.
  if (type == "authorizationStateLoggingOut" || type == "authorizationStateClosing") return true;  // wait for Closed
  // Any other state, such as authorizationStateWaitPremiumPurchase in the tests, ends the login
  // with its type named.
  throw ClientError(FailureKind::other, "Telegram asks for a log-in step that this program does not support (" + type + ")");
}

void log_in(TdlibRouter& router, const LoginParameters& parameters, LoginQuestions& questions,
            const std::optional<LoginProxy>& proxy, std::chrono::seconds answer_timeout) {
  // Adapts the router to the LoginRequest shape, so the same answer_authorization runs here and in
  // tests with a scripted function.
  const LoginRequest request = [&router](json query, const std::string& what) { return router.request(std::move(query), what); };
  // The authorization serial last answered. 0 stands for none, so a state is answered when its
  // serial is nonzero and differs from this.
  std::uint64_t acted_on = 0;
  while (true) {
    const SessionState& session = router.session();
    // Checked in this order each round: a stop wins over a closed session, and both win over
    // readiness.
    if (router.stopping()) throw Stopped("stopped");
    if (session.closed) throw session_ended();
    if (authorization_type(session) == "authorizationStateReady") return;
    // Serial 0 means no state has arrived yet; it is waited for below rather than answered.
    if (session.authorization_serial != 0 && session.authorization_serial != acted_on) {
      acted_on = session.authorization_serial;
      const json state = session.authorization;
      // TDLib keeps a proxy sent before the parameters and sets it up before it connects at all,
      // but answers it only after them: it is sent first and its answer waited for last.
      std::optional<std::int64_t> sent_proxy;
      // Only the parameters state gets the proxy, and only in the round that first sees it,
      // because acted_on is already set by then.
      if (proxy && type_of(state) == "authorizationStateWaitTdlibParameters") sent_proxy = router.send_tracked(proxy->request);
      try {
        // Resetting acted_on makes the next round answer the same serial without waiting. With
        // serial 7 refused, acted_on becomes 0, and 7 != 0 re-enters this branch.
        if (!answer_authorization(state, parameters, questions, request)) acted_on = 0;  // ask again
      } catch (...) {
        // The tracked proxy request is released through router.forget before the failure
        // propagates.
        if (sent_proxy) router.forget(*sent_proxy);
        throw;
      }
      if (sent_proxy) {
        // Awaited only once the parameters request has been answered, as the comment above
        // requires.
        const json added = router.await_answer(*sent_proxy, "the proxy");
        if (is_error(added)) throw ClientError(FailureKind::other, "TDLib refused " + proxy->name + ": " + error_text(added));
      }
      // Rechecks stop, closure and readiness before looking at the serial again.
      continue;
    }
    // The user's typing is not the service's delay: the time-out counts from the last answer.
    const std::uint64_t serial = session.authorization_serial;
    // A false result means the serial stayed at the value captured above until the deadline. The
    // failure then names the current connection state.
    if (!router.wait_until([&router, serial] { return router.session().authorization_serial != serial; },
                           router.now() + answer_timeout))
      throw ClientError(FailureKind::timeout, "no answer from Telegram within " + duration_text(answer_timeout) +
                                                  " while logging in (" + describe_connection(router.session().connection) + ")");
  }
}
