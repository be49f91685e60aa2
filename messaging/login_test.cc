/*
 * Checks answer_authorization on its own, with a ScriptedLogin supplying typed answers and a
 * lambda that records each request and returns a fixed reply. The first test runs a table of
 * states through one loop, comparing the return value, the questions recorded and the single
 * request sent. The second covers failures that end the login: a refusal other than 400, running
 * out of scripted answers, and an unsupported state.
 */
#include "messaging/login.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messaging/client.h"
#include "testing/scripted_login.h"

namespace {

using json = nlohmann::json;

// Each authorization state, the request that answers it and the questions asked for it.
TEST(Login, EachStateIsAnsweredByItsRequestAskingOnlyWhatAPersonMustAnswer) {
  // One row per state: the scripted answers consumed, TDLib's fixed reply, the expected request
  // type and the questions expected in order.
  struct Case {
    const char* name;
    json state;
    std::vector<std::string> answers;
    json tdlib_answer;  // what TDLib answers the request
    // Empty when the state must send no request, which the loop checks by expecting nothing sent.
    std::string request;
    std::vector<std::string> asked;
    // The expected return value: false only in the row whose code is refused.
    bool answered;
  };
  const json ok = {{"@type", "ok"}};
  // Code 400 is the one refusal answer_authorization turns into a second try. The row using it
  // therefore expects false and a refusal line after the question.
  const json refused = {{"@type", "error"}, {"code", 400}, {"message", "PHONE_CODE_INVALID"}};
  const std::vector<Case> cases = {
      {"parameters", {{"@type", "authorizationStateWaitTdlibParameters"}}, {}, ok, "setTdlibParameters", {}, true},
      {"phone number", {{"@type", "authorizationStateWaitPhoneNumber"}}, {}, ok, "setAuthenticationPhoneNumber", {}, true},
      {"code by SMS",
       {{"@type", "authorizationStateWaitCode"}, {"code_info", {{"type", {{"@type", "authenticationCodeTypeSms"}}}}}},
       {"12345"}, ok, "checkAuthenticationCode", {"login code (sent by SMS)"}, true},
      {"code in the app",
       {{"@type", "authorizationStateWaitCode"}, {"code_info", {{"type", {{"@type", "authenticationCodeTypeTelegramMessage"}}}}}},
       {"12345"}, ok, "checkAuthenticationCode", {"login code (sent to your Telegram app)"}, true},
      {"a wrong code is asked again", {{"@type", "authorizationStateWaitCode"}, {"code_info", json::object()}}, {"1"}, refused,
       "checkAuthenticationCode", {"login code", "refused login code: PHONE_CODE_INVALID"}, false},
      {"password", {{"@type", "authorizationStateWaitPassword"}, {"password_hint", "pet"}}, {"hunter2"}, ok,
       "checkAuthenticationPassword", {"password (hint: pet)"}, true},
      {"e-mail address", {{"@type", "authorizationStateWaitEmailAddress"}}, {"a@b.c"}, ok, "setAuthenticationEmailAddress",
       {"e-mail address"}, true},
      {"e-mail code", {{"@type", "authorizationStateWaitEmailCode"}, {"code_info", {{"email_address_pattern", "a***@b.c"}}}},
       {"777"}, ok, "checkAuthenticationEmailCode", {"e-mail code to a***@b.c"}, true},
      {"registration", {{"@type", "authorizationStateWaitRegistration"}}, {"Ann", "Lee"}, ok, "registerUser",
       {"first name", "last name"}, true},
      {"logging out: nothing to answer", {{"@type", "authorizationStateLoggingOut"}}, {}, ok, "", {}, true},
  };
  // The rows check only each request's type, not the values these parameters put into it.
  const LoginParameters parameters{"Telegram", 94575, "0123456789abcdef0123456789abcdef", "+4915112345678"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh ScriptedLogin per row keeps answers and recorded questions from carrying over
    // between rows.
    ScriptedLogin questions;
    questions.answers.assign(c.answers.begin(), c.answers.end());
    std::vector<json> sent;
    // Every request is recorded and answered with the row's tdlib_answer, so the refused row
    // receives the 400 error.
    const bool answered = answer_authorization(c.state, parameters, questions, [&](json query, const std::string&) {
      sent.push_back(query);
      return c.tdlib_answer;
    });
    EXPECT_EQ(answered, c.answered);
    EXPECT_EQ(questions.asked, c.asked);
    if (c.request.empty()) {
      EXPECT_TRUE(sent.empty());
    } else {
      // ASSERT ends the test before sent[0] is read when no request, or more than one, was sent.
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0]["@type"], c.request);
    }
  }
}

TEST(Login, FailuresThatAskingAgainCannotMend) {
  const LoginParameters parameters{"Telegram", 1, "0123456789abcdef0123456789abcdef", "+1"};
  ScriptedLogin questions;
  // Builds a request function that ignores the query and always returns the given answer.
  const auto answering = [](json answer) { return [answer](json, const std::string&) { return answer; }; };
  const json too_many = {{"@type", "error"}, {"code", 429}, {"message", "Too Many Requests: retry after 300"}};
  questions.answers = {"12345"};
  try {
    // 429 is not 400, so the error propagates with its code and message joined into the text
    // checked below.
    answer_authorization({{"@type", "authorizationStateWaitCode"}}, parameters, questions, answering(too_many));
    ADD_FAILURE() << "answered";
  } catch (const ClientError& failure) {
    EXPECT_STREQ(failure.what(), "Telegram refused the login code: 429 Too Many Requests: retry after 300");
  }
  // The only scripted answer was used by the call above. Asking for the code again finds none and
  // must throw LoginNeeded.
  EXPECT_THROW(answer_authorization({{"@type", "authorizationStateWaitCode"}}, parameters, questions, answering({{"@type", "ok"}})),
               LoginNeeded)
      << "nobody there to type the code";
  try {
    // A state answer_authorization does not know is rejected before any question is asked or
    // request sent.
    answer_authorization({{"@type", "authorizationStateWaitPremiumPurchase"}}, parameters, questions, answering({{"@type", "ok"}}));
    ADD_FAILURE() << "answered";
  } catch (const ClientError& failure) {
    EXPECT_STREQ(failure.what(),
                 "Telegram asks for a log-in step that this program does not support (authorizationStateWaitPremiumPurchase)");
  }
}

}  // namespace
