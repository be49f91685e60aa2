#include "messaging/login.h"

#include "messaging/client.h"
#include "messaging/td_objects.h"

using nlohmann::json;

namespace {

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
    if (is_error(answer)) throw ClientError(FailureKind::other, "TDLib refused the client parameters: " + error_text(answer));
    return true;
  }
  if (type == "authorizationStateWaitPhoneNumber") {
    const json answer = request(
        {{"@type", "setAuthenticationPhoneNumber"}, {"phone_number", parameters.phone_number}, {"settings", nullptr}},
        "the phone number");
    if (is_error(answer))
      throw ClientError(FailureKind::other,
                        "Telegram refused the phone number \"" + parameters.phone_number + "\": " + error_text(answer));
    return true;
  }
  if (type == "authorizationStateWaitCode") {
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
    const auto [first_name, last_name] = questions.new_account_names();
    return accepted(request({{"@type", "registerUser"},
                             {"first_name", first_name},
                             {"last_name", last_name},
                             {"disable_notification", false}},
                            "the registration"),
                    "registration", questions);
  }
  if (type == "authorizationStateLoggingOut" || type == "authorizationStateClosing") return true;  // wait for Closed
  throw ClientError(FailureKind::other, "Telegram asks for a log-in step that this program does not support (" + type + ")");
}
