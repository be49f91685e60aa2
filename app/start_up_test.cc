// Start-up as the programs wire it: the credentials, the phone number (asked once and kept),
// the client, the login on the console, then the start and the run, with the stand-in TDLib.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/console_login.h"
#include "app/exit_status.h"
#include "app/supervision.h"
#include "app/telegram_start.h"
#include "testing/fake_clocks.h"
#include "testing/fake_tdlib.h"
#include "testing/test_folder.h"

namespace {

using json = nlohmann::json;

// Each test runs inside a fresh folder that is made the current directory, so the relative
// "account.txt" and "Telegram" paths used below land there and are removed afterwards.
class StartUp : public ::testing::Test {
 protected:
  // The home directory is kept before switching, because TearDown must leave the folder before
  // removing it.
  void SetUp() override {
    home_ = std::filesystem::current_path();
    directory_ = fresh_test_folder("start_up_test");
    std::filesystem::current_path(directory_);
    // A new session: the whole login, a code refused once, the two-step password.
    td.up_to_phone_number();
    td.on["setAuthenticationPhoneNumber"] = [this](const json& request) {
      td.answer_ok(request);
      td.update(FakeTdlib::authorization(
          "authorizationStateWaitCode", {{"code_info", {{"type", {{"@type", "authenticationCodeTypeSms"}, {"length", 5}}}}}}));
    };
    td.on["checkAuthenticationCode"] = [this](const json& request) {
      // Only "22222" passes. The first test types "11111" first, so the refusal line and a second
      // code prompt appear before the password prompt.
      if (request["code"] != "22222") return td.answer_error(request, 400, "PHONE_CODE_INVALID");
      td.answer_ok(request);
      td.update(FakeTdlib::authorization("authorizationStateWaitPassword", {{"password_hint", "pet's name"}}));
    };
    // Any password passes. The connection goes ready before authorization, and the channel's
    // supergroup and chat follow, so the watched slot 1385294675 has its chat when the start looks
    // for it.
    td.on["checkAuthenticationPassword"] = [this](const json& request) {
      td.answer_ok(request);
      td.update(FakeTdlib::connection("connectionStateReady"));
      td.update(FakeTdlib::authorization("authorizationStateReady"));
      td.update(FakeTdlib::supergroup(1385294675));
      td.update(FakeTdlib::new_chat(-1001385294675, FakeTdlib::channel_type(1385294675), "Kestrave VIP"));
    };
    // The chat list load fails with a 404, yet the first test still reaches "Connected", so the
    // start goes on past that error.
    td.on["loadChats"] = [this](const json& request) { td.answer_error(request, 404, "Not Found"); };
    td.on["disableProxy"] = [this](const json& request) { td.answer_ok(request); };
    td.on["openChat"] = [this](const json& request) { td.answer_ok(request); };
    // Close gets no direct answer here, only the Closed authorization update.
    td.on["close"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };
  }
  void TearDown() override {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(directory_);
  }

  // The reader's start-up and run, as its main does, until the stand-in has nothing more to say.
  int run_the_reader() {
    OperatorSettings settings;
    settings.credentials = {94575, "0123456789abcdef0123456789abcdef"};
    // The clocks read the fixture's stop. When the message handler sets it to 15, the run sees
    // that signal and returns 128 + 15 = 143.
    td.clocks.stop_from = [this] { return stop; };
    // Console answers come from `in`, while the password line comes from `secrets`, one getline
    // per question. A false return means no answer.
    StartIo io{in, console, err, settings,
               [this](std::string& line) { return static_cast<bool>(std::getline(secrets, line)); }, td.clocks,
               td.json_interface(), {}};
    try {
      // A start that finds no answer throws. The catch below turns that into the exit status and
      // the report on `err`.
      TelegramStart telegram = open_telegram({{1385294675, "", ""}}, io);
      const SupervisionIo supervision{console, err, [] {}, td.clocks};
      td.later(json{{"@type", "updateOption"}, {"name", "x"}, {"value", nullptr}}, std::chrono::seconds(1));
      // The first incoming message asks the stop, which ends the run.
      const int status = run_reader(*telegram.client, telegram.phone_number, [this](const IncomingMessage&) { stop = 15; }, supervision);
      telegram.client->close();
      return status;
    } catch (const std::exception& failure) {
      return end_after(failure, console, err, stop);
    }
  }

  // The whole file is read as raw bytes, so a trailing newline would show. A missing file reads as
  // "".
  std::string account_file() const {
    std::ifstream file("account.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  FakeTdlib td;
  std::istringstream in, secrets;
  std::ostringstream console, err;
  // The stop is shared by the clocks and the message handler. 0 means no stop was asked.
  int stop = 0;

 private:
  std::filesystem::path home_, directory_;
};

TEST_F(StartUp, AFirstStartAsksTheNumberOnceLogsInOnTheConsoleAndRuns) {
  // The console lines are the phone number, a code that is refused, then the accepted code.
  in.str("+4915112345678\n11111\n22222\n");
  secrets.str("hunter2\n");
  // Here the opened channel delivers one message, whose handling asks the stop.
  td.on["openChat"] = [this](const json& request) {
    td.answer_ok(request);
    td.update(FakeTdlib::new_message(FakeTdlib::message(-1001385294675, 1, 1700000000, FakeTdlib::text("hello"))));
  };

  EXPECT_EQ(run_the_reader(), 143) << err.str();

  EXPECT_EQ(console.str(),
            "Enter the phone number of telegram account (with prefix +): "
            "Enter the login code (sent by SMS): "
            "Telegram did not accept the login code (PHONE_CODE_INVALID); please try again.\n"
            "Enter the login code (sent by SMS): "
            "Enter the two-step verification password (hint: pet's name): "
            "Telegram signal reader, waiting for message...\n"
            "Connected to Telegram.\n");
  // The number is kept exactly as typed, with no line end.
  EXPECT_EQ(account_file(), "+4915112345678");
  const std::vector<std::string> types = td.request_types();
  // The size is asserted first, so the indexes below stay in range.
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types[1], "disableProxy") << "no TELEGRAM_PROXY: a proxy kept in the session is dropped";
  EXPECT_EQ(types[2], "setTdlibParameters");
  EXPECT_EQ(td.requests("setAuthenticationPhoneNumber").at(0)["phone_number"], "+4915112345678");
  EXPECT_EQ(types.back(), "close");
}

// Under a service manager there is nobody to answer: each question that finds no answer ends
// the start with the status that asks for a login in a terminal, and says how.
TEST_F(StartUp, AQuestionWithoutAnAnswerEndsWithTheLoginStatus) {
  struct Case {
    const char* name;
    std::string account, input;
    std::string report;
  };
  const std::vector<Case> cases = {
      {"the phone number", "", "",
       "the console input ended before the phone number was typed; run the reader once in a terminal or console window and "
       "answer its questions: later starts, unattended too, ask nothing\n"},
      {"the login code", "+4915112345678", "",
       "the console input ended before the login code was typed; run the reader once in a terminal or console window and "
       "answer its questions: later starts, unattended too, ask nothing\n"},
      {"the password", "+4915112345678", "22222\n",
       "the console input ended before the password was typed; run the reader once in a terminal or console window and "
       "answer its questions: later starts, unattended too, ask nothing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts without a session. Where an account file is written, the phone question is
    // skipped and the next question is the first to go unanswered.
    std::filesystem::remove_all("Telegram");
    std::filesystem::remove("account.txt");
    if (!c.account.empty()) std::ofstream("account.txt") << c.account;
    // The previous round left `in` at its end. Its error state must be cleared before the new text
    // can be read.
    in.clear();
    in.str(c.input);
    err.str("");
    const auto handlers = td.on;
    td = FakeTdlib();
    td.on = handlers;

    EXPECT_EQ(run_the_reader(), login_needed_status);

    EXPECT_EQ(err.str(), c.report);
  }
}

TEST(ConsoleLogin, AsksEachQuestionWithItsPromptAndSaysWhatWasRefused) {
  std::istringstream in("a@b.c\n777\r\nAnn\nLee\n");
  std::ostringstream out;
  const FakeClocks clocks;
  // The secrets reader never answers, but none of these questions uses it.
  ConsoleLogin login(in, out, [](std::string&) { return false; }, clocks);
  EXPECT_EQ(login.email_address(), "a@b.c");
  EXPECT_EQ(login.email_code("a***@b.c"), "777") << "a CRLF console's line end is no part of the answer";
  EXPECT_EQ(login.new_account_names(), (std::pair<std::string, std::string>{"Ann", "Lee"}));
  login.refused("e-mail code", "EMAIL_CODE_INVALID");
  EXPECT_EQ(out.str(),
            "Enter the e-mail address for logging in to Telegram: "
            "Enter the code that Telegram sent to a***@b.c: "
            "This phone number has no Telegram account yet; registering accepts Telegram's terms of service.\n"
            "First name: Last name: "
            "Telegram did not accept the e-mail code (EMAIL_CODE_INVALID); please try again.\n");
  // A read that a stop interrupted is the stop, not an end of input.
  FakeClocks stopping;
  // By now `in` is used up. With a stop set, the failed read throws Stopped instead of reporting
  // an end of input.
  stopping.stop = 2;
  ConsoleLogin stopped(in, out, [](std::string&) { return false; }, stopping);
  EXPECT_THROW(stopped.login_code(""), Stopped);
}

}  // namespace
