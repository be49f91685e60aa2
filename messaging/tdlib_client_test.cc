/*
 * Tests the Telegram client against scripted TDLib sessions. Each test fills `td.on` with
 * handlers, keyed by request type, that answer a request or push updates. It opens the client with
 * td's clocks and JSON interface, drives start, run_until_disconnected and close, and then checks
 * the requests sent, the messages handed over, the warnings on `err` and the simulated steady
 * time. The fixture's `stop`, `hurried`, `stop_when_idle` and `wall_clock` are read through the
 * clocks' callbacks, so a handler or a test step can ask for a stop or move the wall clock while
 * the client runs. Table tests reset td and the client between cases so nothing carries over.
 */
#include "messaging/tdlib_client.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/private_folder.h"
#include "testing/fake_tdlib.h"
#include "testing/scripted_login.h"
#include "testing/wine.h"
#include "testing/test_folder.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The watched supergroup's id; its chat id below is the same digits after -100, the form in which
// the client reports a supergroup chat as a peerChannel with the bare id (see the "chat not
// announced" case).
constexpr std::int64_t channel_id = 1385294675;
constexpr std::int64_t channel_chat = -1001385294675;
// A private chat's chat id equals its user id, so the handed-over destination id stays 777.
constexpr std::int64_t private_chat = 777;
// A basic group's chat id is its group id negated; the client hands over 4242 as a peerChat.
constexpr std::int64_t group_chat = -4242;
// Only checked to arrive unchanged in setTdlibParameters.
constexpr const char* api_hash = "0123456789abcdef0123456789abcdef";

// Renders a fetched replied-to message as "TEXT@DATE", for example "POST@1699999000", and an empty
// result, the reply's post being gone, as "nothing".
std::string delivered_text(const std::optional<IncomingMessage>& message) {
  return message ? message->text + "@" + std::to_string(message->date) : "nothing";
}

// What a handling saw of the replied-to message: "TEXT: POST@DATE", "TEXT: nothing" or
// "TEXT: " and why the fetch failed.
std::string fetch_outcome(const IncomingMessage& message) {
  // A message that is not a reply has no fetch_replied; it reads as "nothing" like a gone post, so
  // the expectations tell the two apart only by the fetch requests made.
  try {
    return message.text + ": " + delivered_text(message.fetch_replied ? message.fetch_replied() : std::nullopt);
  } catch (const ClientError& failure) {
    // A login_needed failure gets a fixed wording so the expectation does not depend on that
    // error's text; every other failure shows its own message.
    return message.text + ": " + (failure.kind() == FailureKind::login_needed ? "the session ended" : failure.what());
  }
}

class TdlibClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets an empty folder, so no login database or slot mark from an earlier test is
    // found.
    directory_ = fresh_test_folder("tdlib_client_test");
  }

  void TearDown() override {
    // The client is destroyed first: its destructor closes TDLib, which must happen before the
    // database directory it uses is deleted.
    client.reset();
    std::filesystem::remove_all(directory_);
  }

  std::string database() const { return (directory_ / "Telegram").string(); }

  // A fresh stand-in, session folder and error stream for the next case of a table: the marks
  // that one case's handlings keep are no business of the next.
  void next_case() {
    // The client was opened with td's clocks and JSON interface, so it goes before td is replaced.
    client.reset();
    td = FakeTdlib();
    err.str("");
    // Deleting the folder drops the slot marks, so a message id handled in one case is not skipped
    // as already handled in the next.
    std::filesystem::remove_all(directory_);
    SetUp();
  }

  // Each id becomes a slot in order, so the first is slot 1; the default watches only channel_id.
  void open(std::vector<std::int64_t> watched = {channel_id}) {
    TdlibSettings settings;
    settings.database_directory = database();
    settings.api_id = 94575;
    settings.api_hash = api_hash;
    Slots slots;
    for (const std::int64_t id : watched) slots.add({id, "", ""});
    settings.watched = SlotChats(slots);
    // The client asks for a stop through this callback: any time `stop` is set, or, with
    // `stop_when_idle`, as soon as td has nothing more to hand out, which lets a run end once
    // every queued update is handled.
    td.clocks.stop_from = [this] { return stop || (stop_when_idle && td.idle()) ? 15 : 0; };
    td.clocks.hurried_from = [this] { return hurried; };
    // The wall clock is read from the fixture field each time, so a handler can move it mid-run,
    // as the membership test does to cross into a subscription's last day.
    td.clocks.wall_from = [this] { return wall_clock; };
    client = open_tdlib_client(std::move(settings), td.clocks, login, err, td.json_interface());
    // The default handler only collects; tests that need to see a handling as it happens register
    // their own, which replaces this one.
    client->register_message_handler([this](const IncomingMessage& message) { delivered.push_back(message); });
  }

  // TDLib's side of a session that holds a valid login: ready as soon as the instance starts,
  // the watched channel among the main chat list.
  void logged_in() {
    // A kept login: getOption makes TDLib report the ready state with the watched channel already
    // known, so start needs no login questions.
    td.on["getOption"] = [this](const json&) { td.log_in(channel_id); };
    // A 404 to loadChats ends loading that list; the channel is already known from log_in.
    td.on["loadChats"] = [this](const json& request) { td.answer_error(request, 404, "Not Found"); };
    td.on["openChat"] = [this](const json& request) { td.answer_ok(request); };
    // Close answers with the Closed state, which is what closing the client waits for.
    td.on["close"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };
  }

  FakeTdlib td;
  ScriptedLogin login;
  std::ostringstream err;
  bool stop = false;
  bool hurried = false;  // the stop is one that the system ends the process soon after
  bool stop_when_idle = false;  // a stop is asked once the stand-in has nothing more to hand out
  std::int64_t wall_clock = 1700000000;
  std::unique_ptr<TelegramClient> client;
  std::vector<IncomingMessage> delivered;

 private:
  std::filesystem::path directory_;
};

TEST_F(TdlibClientTest, WholeLoginAsksAgainForAWrongCodeAndTakesTheTwoStepPassword) {
  // TDLib starts at the phone number step while still connecting; the login must go on without
  // waiting for the link.
  td.up_to_phone_number("connectionStateConnecting");
  td.on["setAuthenticationPhoneNumber"] = [this](const json& request) {
    td.answer_ok(request);
    // A five-digit SMS code is asked for; the prompt the login shows is derived from this code
    // type.
    td.update(FakeTdlib::authorization(
        "authorizationStateWaitCode",
        {{"code_info",
          {{"@type", "authenticationCodeInfo"},
           {"phone_number", "+4915112345678"},
           {"type", {{"@type", "authenticationCodeTypeSms"}, {"length", 5}}},
           {"next_type", nullptr},
           {"timeout", 60}}}}));
    // The link changes while the login is under way; the start still goes on with the login.
    td.update(FakeTdlib::connection("connectionStateUpdating"));  // connected while the login goes on
  };
  td.on["checkAuthenticationCode"] = [this](const json& request) {
    // Only 22222 is accepted; the first scripted answer, 11111, is refused, and the refusal is
    // shown before the code is asked again.
    if (request["code"] != "22222") return td.answer_error(request, 400, "PHONE_CODE_INVALID");
    td.answer_ok(request);
    // A two-step password with a hint; the hint appears in the password prompt.
    td.update(FakeTdlib::authorization("authorizationStateWaitPassword", {{"password_hint", "pet's name"},
                                                                         {"has_recovery_email_address", false},
                                                                         {"has_passport_data", false},
                                                                         {"recovery_email_address_pattern", ""}}));
  };
  td.on["checkAuthenticationPassword"] = [this](const json& request) {
    if (request["password"] != "hunter2") return td.answer_error(request, 400, "PASSWORD_HASH_INVALID");
    td.answer_ok(request);
    // Ready comes with the link up, so start needs no wait for the connection after the login.
    td.update(FakeTdlib::connection("connectionStateReady"));
    td.update(FakeTdlib::authorization("authorizationStateReady"));
  };
  td.on["loadChats"] = [this](const json& request) {
    // A second loadChats would be answered 404, yet the expected requests show just one: once the
    // first load has announced the watched channel, loading stops.
    if (td.requests("loadChats").size() > 1) return td.answer_error(request, 404, "Not Found");
    td.update(FakeTdlib::supergroup(channel_id));
    td.update(FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(channel_id), "Kestrave VIP"));
    td.answer_ok(request);
  };
  td.on["openChat"] = [this](const json& request) { td.answer_ok(request); };
  // Three answers for three prompts: the wrong code, the right code, the password.
  login.answers = {"11111", "22222", "hunter2"};

  open();
  client->start("+4915112345678");

  // The order shows the whole path: version query, parameters, phone, two code checks, password,
  // one list load, then the watched chat opened.
  EXPECT_EQ(td.request_types(),
            (std::vector<std::string>{"getOption", "setTdlibParameters", "setAuthenticationPhoneNumber",
                                      "checkAuthenticationCode", "checkAuthenticationCode", "checkAuthenticationPassword",
                                      "loadChats", "openChat"}));
  const json parameters = td.requests("setTdlibParameters").at(0);
  EXPECT_EQ(parameters["database_directory"], database());
  EXPECT_EQ(parameters["use_message_database"], true);
  EXPECT_EQ(parameters["api_id"], 94575);
  EXPECT_EQ(parameters["api_hash"], api_hash);
  // Fields TDLib requires to be non-empty are filled in by the client; their exact values are not
  // part of the contract.
  for (const char* field : {"system_language_code", "device_model", "application_version"})
    EXPECT_FALSE(parameters[field].get<std::string>().empty()) << field;
  EXPECT_EQ(td.requests("setAuthenticationPhoneNumber").at(0)["phone_number"], "+4915112345678");
  EXPECT_EQ(td.requests("openChat").at(0)["chat_id"], channel_chat);
  // Each refusal is put to the login questions as its own line, between the two code prompts.
  EXPECT_EQ(login.asked, (std::vector<std::string>{"login code (sent by SMS)", "refused login code: PHONE_CODE_INVALID",
                                                  "login code (sent by SMS)", "password (hint: pet's name)"}));
  EXPECT_TRUE(client->is_connected());
  EXPECT_EQ(err.str(), "");
  // All of it came from answers given at once, so the simulated clock must hardly have moved.
  EXPECT_LT(td.clocks.steady - FakeTdlib::Clock::time_point{}, 1s) << "no waiting for the service";
  // The database directory must be readable by its owner only; under Wine, is_private is not
  // checked.
  EXPECT_TRUE(under_wine() || is_private(database()));  // Wine makes an access list up from the Unix mode
}

TEST_F(TdlibClientTest, RoutesTdlibsOwnLogFromWarningsUpToStandardErrorOnly) {
  open();
  // Before anything is sent, the client executes three synchronous calls: TDLib's own log file
  // output off, verbosity 2 (warnings and up), and the version query.
  EXPECT_EQ(td.executed, (std::vector<std::string>{
                             R"({"@type":"setLogStream","log_stream":{"@type":"logStreamEmpty"}})",
                             R"({"@type":"setLogVerbosityLevel","new_verbosity_level":2})",
                             R"({"@type":"getOption","name":"version"})"}));
  ASSERT_NE(td.log_callback, nullptr);
  // The callback receives only messages at the level set, 2 and below.
  EXPECT_EQ(td.log_level, 2);
  // TDLib's own threads write there: the process's standard error, whichever client set it up.
  ::testing::internal::CaptureStderr();
  // Level 2 is printed as WARNING and level 1 as ERROR, each with the tdlib prefix.
  td.log_callback(2, "[ 2][t 4][1700000000.5][Session.cpp:1][#1]\tconnection closed\n");
  // A message spread over several lines comes out as one line: the inner newline becomes a space
  // and one newline ends it.
  td.log_callback(1, "[ 1][t 1][1700000001.5][Td.cpp:2][#1]\tfirst\nsecond\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "WARNING:tdlib:[ 2][t 4][1700000000.5][Session.cpp:1][#1]\tconnection closed\n"
            "ERROR:tdlib:[ 1][t 1][1700000001.5][Td.cpp:2][#1]\tfirst second\n");
  // Opening only sets the log up; requests wait for start.
  EXPECT_TRUE(td.sent.empty()) << "nothing reaches TDLib before start";
}

TEST_F(TdlibClientTest, EachNewMessageBecomesAnIncomingMessage) {
  logged_in();
  // Every reply fetch finds its post gone, so the reply case is told apart only by having
  // fetch_replied.
  td.on["getRepliedMessage"] = [this](const json& request) { td.answer_error(request, 404, "Not Found"); };
  // Only the chat that was never announced makes the client ask getChat; it answers a non-channel
  // supergroup 9999.
  td.on["getChat"] = [this](const json& request) {
    td.answer(request, {{"@type", "chat"},
                        {"id", request["chat_id"]},
                        {"type", {{"@type", "chatTypeSupergroup"}, {"supergroup_id", 9999}, {"is_channel", false}}},
                        {"title", "not announced"}});
  };
  struct Case {
    const char* name;
    json message;
    std::string text;
    PeerKind kind;
    std::int64_t id;
    bool reply;
  };
  // A sticker has no caption, so its text is handed over empty instead of the message being
  // dropped.
  const json sticker = {{"@type", "messageSticker"}, {"sticker", {{"@type", "sticker"}, {"emoji", "x"}}}, {"is_premium", false}};
  const std::vector<Case> cases = {
      {"channel post", FakeTdlib::message(channel_chat, 10, 1700000000, FakeTdlib::text("BUY EURUSD @ 1.1000")),
       "BUY EURUSD @ 1.1000", PeerKind::peerChannel, channel_id, false},
      {"reply", FakeTdlib::message(channel_chat, 11, 1700000100, FakeTdlib::text("close half"), FakeTdlib::reply_to(channel_chat, 10)),
       "close half", PeerKind::peerChannel, channel_id, true},
      {"media caption", FakeTdlib::message(channel_chat, 12, 1700000200, FakeTdlib::photo("XAUUSD SELL @ 2000")),
       "XAUUSD SELL @ 2000", PeerKind::peerChannel, channel_id, false},
      {"media without caption", FakeTdlib::message(channel_chat, 13, 1700000300, sticker), "", PeerKind::peerChannel,
       channel_id, false},
      {"private chat", FakeTdlib::message(private_chat, 5, 1700000400, FakeTdlib::text("hi")), "hi", PeerKind::peerUser,
       private_chat, false},
      {"basic group", FakeTdlib::message(group_chat, 6, 1700000500, FakeTdlib::text("group")), "group", PeerKind::peerChat,
       4242, false},
      {"chat not announced", FakeTdlib::message(-1000000009999, 7, 1700000600, FakeTdlib::text("?")), "?",
       PeerKind::peerChannel, 9999, false},
  };
  open();
  client->start("+1");
  // The private chat and the basic group are announced before their messages, so the client knows
  // their types when the messages come.
  td.update(FakeTdlib::new_chat(private_chat, {{"@type", "chatTypePrivate"}, {"user_id", private_chat}}, "Ann"));
  td.update(FakeTdlib::new_chat(group_chat, {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", 4242}}, "Group"));
  // All seven arrive before the run; stop_when_idle ends the run after the last one is handed
  // over.
  for (const Case& c : cases) td.update(FakeTdlib::new_message(c.message));
  stop_when_idle = true;

  client->run_until_disconnected();

  // One IncomingMessage per update, in arrival order, including the chats no slot watches.
  ASSERT_EQ(delivered.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(delivered[i].text, cases[i].text);
    EXPECT_EQ(delivered[i].destination.kind, cases[i].kind);
    EXPECT_EQ(delivered[i].destination.id, cases[i].id);
    // The date is the message's own date, unchanged.
    EXPECT_EQ(delivered[i].date, cases[i].message["date"].get<std::int64_t>());
    EXPECT_EQ(static_cast<bool>(delivered[i].fetch_replied), cases[i].reply);
  }
}

TEST_F(TdlibClientTest, UpdatesThatComeWhileTheRepliedToMessageIsFetchedAreHandledAfterwardsInOrder) {
  logged_in();
  // While the reply's post is being fetched, two more messages and a link change arrive; the
  // answer comes last, and only then may the run stop.
  td.on["getRepliedMessage"] = [this](const json& request) {
    td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 12, 1700000200, FakeTdlib::text("B"))));
    td.update(FakeTdlib::connection("connectionStateUpdating"));
    td.update(FakeTdlib::new_message(FakeTdlib::message(private_chat, 13, 1700000300, FakeTdlib::text("C"))));
    td.answer(request, FakeTdlib::message(channel_chat, 10, 1699999000, FakeTdlib::text("POST")));
    stop_when_idle = true;
  };
  std::vector<std::string> log;
  open();
  // Logs the begin and end of each handling, so any interleaving of handlings would show in the
  // log.
  client->register_message_handler([&log](const IncomingMessage& message) {
    log.push_back("begin " + message.text);
    if (message.fetch_replied) log.push_back("replied " + delivered_text(message.fetch_replied()));
    log.push_back("end " + message.text);
  });
  client->start("+1");
  td.update(FakeTdlib::new_chat(private_chat, {{"@type", "chatTypePrivate"}, {"user_id", private_chat}}, "Ann"));
  // A reply in the channel to message 10; its fetch starts the script above.
  td.update(FakeTdlib::new_message(
      FakeTdlib::message(channel_chat, 11, 1700000100, FakeTdlib::text("A"), FakeTdlib::reply_to(channel_chat, 10))));

  client->run_until_disconnected();

  // A's handling ends before B begins even though B and C came during A's fetch, and the link
  // change in between does not end the run.
  EXPECT_EQ(log, (std::vector<std::string>{"begin A", "replied POST@1699999000", "end A", "begin B", "end B", "begin C",
                                           "end C"}));
  const json fetch = td.requests("getRepliedMessage").at(0);
  EXPECT_EQ(fetch["chat_id"], channel_chat);
  // The fetch names the replying message, 11, not the replied-to 10; TDLib finds the post from the
  // reply itself.
  EXPECT_EQ(fetch["message_id"], 11);
}

TEST_F(TdlibClientTest, TheFetchYieldsNothingForAGoneMessageAndFailsOnErrorsAndTimeOuts) {
  logged_in();
  td.on["getRepliedMessage"] = [this](const json& request) {
    const std::int64_t id = request["message_id"];
    // A post that no longer exists is an empty result, not a failure.
    if (id == 21) td.answer_error(request, 404, "Not Found");
    // Any other error fails the fetch with its code and text.
    if (id == 22) td.answer_error(request, 400, "MESSAGE_ID_INVALID");
    // The answer arrives at 130 s, past the 2-minute time-out; the next reply, 24, arrives one
    // second after that.
    if (id == 23) {  // answered only after the time-out; then a later message asks again
      td.later(FakeTdlib::answer_object(request, FakeTdlib::message(channel_chat, 1, 1600000000, FakeTdlib::text("LATE"))), 130s);
      td.later(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 24, 1700000400, FakeTdlib::text("r4"),
                                                         FakeTdlib::reply_to(channel_chat, 2))),
               131s);
    }
    // stop_when_idle is set only here, so the run lasts through message 23's time-out.
    if (id == 24) {
      td.answer(request, FakeTdlib::message(channel_chat, 2, 1600000002, FakeTdlib::text("POST")));
      stop_when_idle = true;
    }
  };
  std::vector<std::string> outcomes;
  open();
  client->register_message_handler([&outcomes](const IncomingMessage& message) {
    try {
      // Every message here is a reply, so fetch_replied is called without a check; a failure is
      // shown with its kind as a number.
      outcomes.push_back(message.text + ": " + delivered_text(message.fetch_replied()));
    } catch (const ClientError& failure) {
      outcomes.push_back(message.text + ": failed (" + std::to_string(static_cast<int>(failure.kind())) + ") " + failure.what());
    }
  });
  client->start("+1");
  // Three replies to post 1, dated 1700000021 to 1700000023 and named r1 to r3.
  for (std::int64_t id : {21, 22, 23})
    td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, id, 1700000000 + id, FakeTdlib::text("r" + std::to_string(id - 20)),
                                                        FakeTdlib::reply_to(channel_chat, 1))));

  client->run_until_disconnected();

  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_EQ(outcomes[0], "r1: nothing");
  // A refused fetch reaches the handler as a failure; the message is still handed over.
  EXPECT_EQ(outcomes[1], "r2: failed (3) the replied-to message could not be fetched: 400 MESSAGE_ID_INVALID");
  // The time-out names the request and the link state at the time-out.
  EXPECT_EQ(outcomes[2],
            "r3: failed (0) no answer from Telegram within 2 minutes to the fetch of the replied-to message (ready)");
  // The late answer to 23's fetch, dated 1600000000, is not taken for 24's answer; 24 gets its
  // own, dated 1600000002.
  EXPECT_EQ(outcomes[3], "r4: POST@1600000002") << "the late answer is no answer to the later fetch";
}

// Ending the session from the phone: TDLib goes LoggingOut, answers what waits with 401 and
// goes Closed (no Closing on this path). Wherever that comes, it is the session's end.
TEST_F(TdlibClientTest, ASessionEndedElsewhereEndsEveryOperationAndNoNewInstanceIsOpened) {
  // Ending the session from outside: LoggingOut, a lost link, then Closed with no Closing in
  // between.
  const auto log_out = [this] {
    td.update(FakeTdlib::authorization("authorizationStateLoggingOut"));
    td.update(FakeTdlib::connection("connectionStateConnecting"));
    td.update(FakeTdlib::authorization("authorizationStateClosed"));
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;  // TDLib's side, on top of a kept login
    bool fails_in_start;
    bool reply;  // the run's message is a reply, whose fetch meets the end
    std::vector<std::string> outcomes;
  };
  // Three points where the end can come: in the run after a handling, during start's openChat, and
  // during a reply's fetch.
  const std::vector<Case> cases = {
      {"during the run", [&] {}, false, false, {"close: nothing"}},
      {"while the channel is opened",
       [&] {
         td.on["openChat"] = [&](const json& request) {
           td.update(FakeTdlib::authorization("authorizationStateLoggingOut"));
           // TDLib answers the waiting request 401 before going Closed; start must treat this as
           // the session's end.
           td.answer_error(request, 401, "Unauthorized");
           td.update(FakeTdlib::authorization("authorizationStateClosed"));
         };
       },
       true, false, {}},
      {"during the fetch of a replied-to message",
       [&] {
         td.on["getRepliedMessage"] = [&](const json& request) {
           td.update(FakeTdlib::authorization("authorizationStateLoggingOut"));
           td.answer_error(request, 401, "Unauthorized");
           td.update(FakeTdlib::authorization("authorizationStateClosed"));
         };
       },
       false, true, {}},  // the handler is not entered: the message was not handled
  };
  // Each case starts from an empty folder and a new TDLib session.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    logged_in();
    c.arrange();
    std::vector<std::string> outcomes;
    open();
    client->register_message_handler([&outcomes](const IncomingMessage& message) { outcomes.push_back(fetch_outcome(message)); });
    try {
      client->start("+1");
      EXPECT_FALSE(c.fails_in_start) << "start returned";
      td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 11, 1700000100, FakeTdlib::text("close"),
                                                          c.reply ? FakeTdlib::reply_to(channel_chat, 10) : json())));
      // In the run case, the message comes before the end and is handled; the end then makes the
      // run throw.
      if (!c.reply) log_out();
      client->run_until_disconnected();
      // The run must end by throwing; returning normally is wrong in each case.
      ADD_FAILURE() << "run returned";
    } catch (const ClientError& failure) {
      // Every case ends in login_needed with the same wording, wherever the end came.
      EXPECT_EQ(failure.kind(), FailureKind::login_needed);
      EXPECT_THAT(failure.what(), ::testing::HasSubstr("the Telegram session was ended"));
    }
    EXPECT_EQ(outcomes, c.outcomes);
    // The client is counted as closed: no later start or destruction may send anything or open a
    // second TDLib instance.
    const std::size_t requests = td.sent.size();
    EXPECT_THROW(client->start("+1"), ClientError) << "a start after the end asks for no new login";
    EXPECT_EQ(td.instances, 1);
    EXPECT_EQ(td.sent.size(), requests) << "nothing is asked of a closed client";
    // A closed session must not be mistaken for a channel the account never joined.
    EXPECT_EQ(err.str(), "") << "no warning about a channel not joined";
    client.reset();
    EXPECT_EQ(td.sent.size(), requests) << "a closed TDLib is not closed again";
  }
}

// The catch-up of a kept session comes while start is still opening the channel, before the
// handler is registered; the run hands it over, in order, and warns about a late command.
TEST_F(TdlibClientTest, MessagesReceivedBeforeTheRegistrationAreHandedOverWhenTheRunBegins) {
  logged_in();
  // The kept session's catch-up comes in while start is still running: before openChat, a watched
  // post from an hour ago and a private chat message; during openChat, one 30 seconds old.
  td.on["getOption"] = [this](const json&) {
    td.update(FakeTdlib::authorization("authorizationStateReady"));
    td.update(FakeTdlib::supergroup(channel_id));
    td.update(FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(channel_id), "Kestrave VIP"));
    td.update(FakeTdlib::new_chat(private_chat, {{"@type", "chatTypePrivate"}, {"user_id", private_chat}}, "Ann"));
    td.update(FakeTdlib::connection("connectionStateUpdating"));
    td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 1, 1700000000 - 3600, FakeTdlib::text("made while down"))));
    td.update(FakeTdlib::new_message(FakeTdlib::message(private_chat, 2, 1700000000 - 3500, FakeTdlib::text("old chatter"))));
  };
  td.on["openChat"] = [this](const json& request) {
    td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 3, 1700000000 - 30, FakeTdlib::text("just now"))));
    td.answer_ok(request);
    td.update(FakeTdlib::connection("connectionStateReady"));
  };
  open();
  // No handler while start runs: what arrives must wait for the run.
  client->register_message_handler(nullptr);  // as before the reader registers
  client->start("+1");
  EXPECT_TRUE(delivered.empty()) << "nothing is handed over before the run";
  // The handler is registered only between start and run, as the reader does.
  client->register_message_handler([this](const IncomingMessage& message) { delivered.push_back(message); });
  stop_when_idle = true;

  client->run_until_disconnected();

  // All three are handed over in arrival order, the unwatched private chat included.
  ASSERT_EQ(delivered.size(), 3u);
  EXPECT_EQ(delivered[0].text, "made while down");
  EXPECT_EQ(delivered[1].text, "old chatter");
  EXPECT_EQ(delivered[2].text, "just now");
  // With the wall clock at 1700000000, the first post is 3600 s late and warned about. The
  // 30-second-old one stays under late_after, and the private chat's message is not watched.
  EXPECT_EQ(err.str(), "WARNING:messaging:message dated 1699996400 handed over 3600 seconds after it was posted\n")
      << "only the watched channel's late message is warned about";
}

TEST_F(TdlibClientTest, OnlyARepliesWithinTheSameChatAreRepliesAndScheduledPostsWaitUntilPublished) {
  logged_in();
  td.on["getRepliedMessage"] = [this](const json& request) { td.answer_error(request, 404, "Not Found"); };
  open();
  client->start("+1");
  // A reply to a message in another chat is no reply here: nothing is fetched.
  td.update(FakeTdlib::new_message(
      FakeTdlib::message(channel_chat, 20, 1700000020, FakeTdlib::text("quotes another channel"), FakeTdlib::reply_elsewhere(-1009999, 5))));
  // A chat id of zero, a chat not seen, is handled the same way.
  td.update(FakeTdlib::new_message(
      FakeTdlib::message(channel_chat, 21, 1700000021, FakeTdlib::text("quotes a chat not seen"), FakeTdlib::reply_elsewhere(0, 6))));
  td.update(FakeTdlib::new_message(
      FakeTdlib::message(channel_chat, 22, 1700000022, FakeTdlib::text("answers the channel"), FakeTdlib::reply_to(channel_chat, 7))));
  // A scheduled post has date 0 and a send date; it is not handed over, only its published copy,
  // message 24 dated at that send date.
  json scheduled = FakeTdlib::message(channel_chat, 23, 0, FakeTdlib::text("EURUSD BUY @ 1.1"));
  scheduled["scheduling_state"] = {{"@type", "messageSchedulingStateSendAtDate"}, {"send_date", 1700003600}, {"repeat_period", 0}};
  td.update(FakeTdlib::new_message(scheduled));
  td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 24, 1700003600, FakeTdlib::text("EURUSD BUY @ 1.1"))));
  stop_when_idle = true;

  client->run_until_disconnected();

  // Four handed over: the scheduled copy is left out.
  ASSERT_EQ(delivered.size(), 4u);
  EXPECT_FALSE(delivered[0].fetch_replied) << delivered[0].text;
  EXPECT_FALSE(delivered[1].fetch_replied) << delivered[1].text;
  EXPECT_TRUE(delivered[2].fetch_replied) << delivered[2].text;
  EXPECT_EQ(delivered[3].date, 1700003600) << "the scheduled post counts once, when published";
  // One fetch, for the reply within the channel, made with the replying message's id 22.
  const std::vector<json> fetched = td.requests("getRepliedMessage");
  ASSERT_EQ(fetched.size(), 1u) << "nothing fetched from another chat";
  EXPECT_EQ(fetched[0]["message_id"], 22) << "only the reply within the channel";
}

// The fetch's time-out counts only connected time: through an outage it keeps waiting, and the
// reply is handled when TDLib answers once the link is back.
TEST_F(TdlibClientTest, TheFetchOutlastsAnOutageAndOnlyConnectedTimeCountsTowardsItsTimeOut) {
  logged_in();
  td.on["getRepliedMessage"] = [this](const json& request) {
    const std::int64_t id = request["message_id"];
    // The link drops as the fetch starts, a message arrives meanwhile, and the link comes back
    // before the answer; the time without the link does not use up the 2 minutes.
    if (id == 31) {
      td.update(FakeTdlib::connection("connectionStateWaitingForNetwork"));
      td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 32, 1700000032, FakeTdlib::text("meanwhile"))));
      td.later(FakeTdlib::connection("connectionStateConnecting"), 100s);
      td.later(FakeTdlib::connection("connectionStateReady"), 20s);
      td.later(FakeTdlib::answer_object(request, FakeTdlib::message(channel_chat, 30, 1600000030, FakeTdlib::text("POST"))), 25s);
    }
    // id 33 is never answered: 20 s connected, 40 s away, 100 s connected again make the time-out.
    if (id == 33) {
      td.later(FakeTdlib::connection("connectionStateConnecting"), 20s);
      td.later(FakeTdlib::connection("connectionStateReady"), 60s);
    }
  };
  std::vector<std::string> outcomes;
  open();
  client->register_message_handler([&](const IncomingMessage& message) {
    outcomes.push_back(fetch_outcome(message));
    // Each outcome carries the simulated steady seconds at its handling, so the waits show up.
    outcomes.back() += " at " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(td.clocks.steady.time_since_epoch()).count());
    // The stop comes only after the second reply is handled, so its time-out is reached in the
    // run.
    if (message.text == "close too") stop = true;
  });
  client->start("+1");
  td.update(FakeTdlib::new_message(
      FakeTdlib::message(channel_chat, 31, 1700000031, FakeTdlib::text("close"), FakeTdlib::reply_to(channel_chat, 30))));
  // The second reply is queued from the start but waits behind the first reply and the message
  // received during its fetch.
  td.later(FakeTdlib::new_message(
               FakeTdlib::message(channel_chat, 33, 1700000033, FakeTdlib::text("close too"), FakeTdlib::reply_to(channel_chat, 30))),
           0s);

  client->run_until_disconnected();

  // The first reply and the message received during its fetch are handled at 100 s, once its
  // answer is in. The second fetch, started at 100 s, loses the link from 120 to 160 s and times
  // out 100 connected seconds later, at 260 s.
  EXPECT_EQ(outcomes, (std::vector<std::string>{
                          "close: POST@1600000030 at 100",
                          "meanwhile: nothing at 100",
                          "close too: no answer from Telegram within 2 minutes to the fetch of the replied-to message (ready) at 260",
                      }));
  // The outage is waited out silently: the login questions are not used to report it.
  EXPECT_TRUE(login.asked.empty()) << "the handling is suspended without a word";
}

// Flood control: TDLib waits out short flood waits by itself (its "Delay" warnings) and answers
// late; past 60 s of them it answers 429 "retry after N". The fetch waits up to 2 minutes of
// connected time for an answer, asks again after each N within 10 minutes of its first request,
// and gives up at once on an N that would end past them. Messages received meanwhile wait. The
// fetch comes before each hand-over: the time it took shows as the time since the last handling.
TEST_F(TdlibClientTest, AFetchHeldByFloodControlWaitsAndAsksAgainWithinTenMinutes) {
  logged_in();
  // Counts the fetch requests per replying message, to check how often each was asked again.
  std::map<std::int64_t, int> asked;
  td.on["getRepliedMessage"] = [&](const json& request) {
    const std::int64_t id = request["message_id"];
    const int n = ++asked[id];
    const json post = FakeTdlib::message(channel_chat, 60, 1600000060, FakeTdlib::text("POST"));
    // Answered after 80 s with no error, as when TDLib waits out short flood waits itself; a
    // message arrives 10 s in.
    if (id == 61) {  // answered after TDLib's own waits
      td.later(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 65, 1700000065, FakeTdlib::text("meanwhile"))), 10s);
      td.later(FakeTdlib::answer_object(request, post), 80s);
    }
    // One 429 with 30 s, then the answer: 30 s of waiting, within the 10 minutes.
    if (id == 62) n == 1 ? td.answer_error(request, 429, "Too Many Requests: retry after 30") : td.answer(request, post);
    // The first 429 asks 400 s, within 10 minutes, and is waited out. The second asks 300 s more,
    // and 400 + 300 = 700 s is past the 600, so the fetch gives up without waiting.
    if (id == 63) td.answer_error(request, 429, n == 1 ? "Too Many Requests: retry after 400" : "Too Many Requests: retry after 300");
    // 900 s alone is past the 10 minutes: it fails at once after one request.
    if (id == 64) td.answer_error(request, 429, "Too Many Requests: retry after 900");
  };
  std::vector<std::string> outcomes;
  open();
  FakeTdlib::Clock::time_point last_handled{};
  client->register_message_handler([&](const IncomingMessage& message) {
    // Counts the requests sent before the handling, so any request it sends would show.
    const std::size_t sent = td.sent.size();
    const std::string outcome = fetch_outcome(message);
    EXPECT_EQ(td.sent.size(), sent) << "the handler waits on nothing";
    // Each outcome carries the time since the previous handling; since the fetch comes before the
    // hand-over, that time is the fetch's wait.
    outcomes.push_back(outcome + " (" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(td.clocks.steady - last_handled).count()) +
                       " s)");
    last_handled = td.clocks.steady;
    // The stop comes after r4, but the message received during r1's fetch is still handed over
    // within the grace.
    if (message.text == "r4") stop = true;
  });
  client->start("+1");
  // Measured from the end of start, so r1's 80 s count from the run's beginning.
  last_handled = td.clocks.steady;
  for (std::int64_t id : {61, 62, 63, 64})
    td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, id, 1700000000 + id, FakeTdlib::text("r" + std::to_string(id - 60)),
                                                        FakeTdlib::reply_to(channel_chat, 60))));

  client->run_until_disconnected();

  // r3 shows the 400 s it waited before giving up. r4 shows 0 s because it gave up at once. The
  // message received 10 s into r1's fetch comes last, behind r2 to r4, which arrived before it.
  EXPECT_EQ(outcomes, (std::vector<std::string>{
                          "r1: POST@1600000060 (80 s)",
                          "r2: POST@1600000060 (30 s)",
                          "r3: Telegram's flood control asks to wait 300 seconds before the fetch of the replied-to message may "
                          "be asked again, longer than the reader waits (10 minutes from the first request) (400 s)",
                          "r4: Telegram's flood control asks to wait 900 seconds before the fetch of the replied-to message may "
                          "be asked again, longer than the reader waits (10 minutes from the first request) (0 s)",
                          "meanwhile: nothing (0 s)",
                      }));
  // r3 is asked twice, the second time after its 400 s wait; r4 is asked once, with no second
  // request.
  EXPECT_EQ(asked, (std::map<std::int64_t, int>{{61, 1}, {62, 2}, {63, 2}, {64, 1}}));
  // Only waits that were taken are warned about; the fetches that gave up report themselves
  // through the handler.
  EXPECT_EQ(err.str(),
            "WARNING:messaging:the message dated 1700000062 waits 30 seconds for Telegram's flood control before the fetch "
            "of the replied-to message is asked again\n"
            "WARNING:messaging:the message dated 1700000063 waits 400 seconds for Telegram's flood control before the fetch "
            "of the replied-to message is asked again\n");
}

// A post that the channel deletes while it waits for its turn is not acted on; from_cache only
// says that TDLib let go of its copy, and a post already handled stays as it was.
TEST_F(TdlibClientTest, APostDeletedBeforeItsTurnIsNotHandled) {
  logged_in();
  // Builds TDLib's deletion update for the watched channel.
  const auto deletion = [](std::vector<std::int64_t> ids, bool is_permanent, bool from_cache) {
    return json{{"@type", "updateDeleteMessages"}, {"chat_id", channel_chat}, {"message_ids", ids},
                {"is_permanent", is_permanent}, {"from_cache", from_cache}};
  };
  td.on["getRepliedMessage"] = [&](const json& request) {
    // Messages 71 and 72 come to the channel and 71 to the private chat, all waiting behind the
    // reply being fetched.
    td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 71, 1700000071, FakeTdlib::text("EURUSD BUY @ 1.1"))));
    td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 72, 1700000072, FakeTdlib::text("kept in memory"))));
    td.update(FakeTdlib::new_message(FakeTdlib::message(private_chat, 71, 1700000073, FakeTdlib::text("same id elsewhere"))));
    // A permanent deletion of 71 while it waits: it is dropped with a warning.
    td.update(deletion({71}, true, false));
    // from_cache only means TDLib dropped its copy; message 72 is still handed over from what the
    // client kept.
    td.update(deletion({72}, false, true));
    // The deletion of the reply whose handling is already under way changes nothing: it is still
    // handed over.
    td.update(deletion({70}, true, false));  // the reply under way
    td.later(FakeTdlib::answer_object(request, FakeTdlib::message(channel_chat, 69, 1600000069, FakeTdlib::text("POST"))), 5s);
    stop_when_idle = true;
  };
  std::vector<std::string> handled;
  open();
  client->register_message_handler([&](const IncomingMessage& message) { handled.push_back(fetch_outcome(message)); });
  client->start("+1");
  td.update(FakeTdlib::new_chat(private_chat, {{"@type", "chatTypePrivate"}, {"user_id", private_chat}}, "Ann"));
  td.update(FakeTdlib::new_message(
      FakeTdlib::message(channel_chat, 70, 1700000070, FakeTdlib::text("close"), FakeTdlib::reply_to(channel_chat, 69))));

  client->run_until_disconnected();

  // The private chat's message 71 is kept: a deletion counts only in its own chat.
  EXPECT_EQ(handled, (std::vector<std::string>{"close: POST@1600000069", "kept in memory: nothing", "same id elsewhere: nothing"}));
  // One warning, for the deleted channel post only.
  EXPECT_EQ(err.str(),
            "WARNING:messaging:message dated 1700000071 was deleted in the channel before its turn came; it is not acted on\n");
}

// Replies in chats that no slot watches are never fetched: their messages are dropped unread,
// and a fetch there would only cost requests and hold the channel's posts up.
TEST_F(TdlibClientTest, RepliesInChatsThatNoSlotWatchesAreNotFetched) {
  logged_in();
  td.on["getRepliedMessage"] = [this](const json& request) {
    // Any fetch would succeed, so a missing fetch_replied can only mean none was tried.
    td.answer(request, FakeTdlib::message(channel_chat, 80, 1600000080, FakeTdlib::text("POST")));
  };
  open();
  client->start("+1");
  td.update(FakeTdlib::new_chat(private_chat, {{"@type", "chatTypePrivate"}, {"user_id", private_chat}}, "Ann"));
  td.update(FakeTdlib::new_chat(group_chat, {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", 4242}}, "Group"));
  // Replies in the private chat and the basic group, neither watched: they are handed over, but
  // nothing is fetched.
  td.update(FakeTdlib::new_message(
      FakeTdlib::message(private_chat, 81, 1700000081, FakeTdlib::text("close"), FakeTdlib::reply_to(private_chat, 1))));
  td.update(FakeTdlib::new_message(
      FakeTdlib::message(group_chat, 82, 1700000082, FakeTdlib::text("close"), FakeTdlib::reply_to(group_chat, 2))));
  td.update(FakeTdlib::new_message(
      FakeTdlib::message(channel_chat, 83, 1700000083, FakeTdlib::text("close"), FakeTdlib::reply_to(channel_chat, 80))));
  stop_when_idle = true;

  client->run_until_disconnected();

  // All three are handed over, in order; only the channel's has fetch_replied.
  ASSERT_EQ(delivered.size(), 3u);
  EXPECT_FALSE(delivered[0].fetch_replied);
  EXPECT_FALSE(delivered[1].fetch_replied);
  ASSERT_TRUE(delivered[2].fetch_replied);
  EXPECT_EQ(delivered[2].id, 83);
  const std::vector<json> fetched = td.requests("getRepliedMessage");
  ASSERT_EQ(fetched.size(), 1u) << "only the channel's reply is fetched";
  EXPECT_EQ(fetched[0]["chat_id"], channel_chat);
}

// Telegram turns a basic group that grows into a supergroup with a new chat id. The reader
// follows it: the supergroup's messages go to the group's slot, it is opened, a reply there to a
// post made before the upgrade counts as a reply, and one warning says what to change.
TEST_F(TdlibClientTest, AWatchedGroupThatIsUpgradedWhileRunningKeepsItsSlot) {
  // Slot 1 is the channel and slot 2 the basic group 4242, which is upgraded mid-run to supergroup
  // 1500000001.
  static constexpr std::int64_t group_id = 4242;
  static constexpr std::int64_t supergroup_id = 1500000001;
  static constexpr std::int64_t supergroup_chat = -1001500000001;
  logged_in();
  td.on["getOption"] = [this](const json&) {
    td.update(FakeTdlib::authorization("authorizationStateReady"));
    td.update(FakeTdlib::supergroup(channel_id));
    td.update(FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(channel_id), "Kestrave VIP"));
    // Both watched chats are known and the link is ready before start loads anything.
    td.update(FakeTdlib::basic_group(group_id));
    td.update(FakeTdlib::new_chat(group_chat, {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", group_id}}, "Gold group"));
    td.update(FakeTdlib::connection("connectionStateReady"));
  };
  td.on["getRepliedMessage"] = [this](const json& request) {
    // Answers with the group's message 1, the post made before the upgrade.
    td.answer(request, FakeTdlib::message(group_chat, 1, 1700000001, FakeTdlib::text("EURUSD BUY @ 1.1")));
  };
  open({channel_id, group_id});
  client->start("+1");
  td.update(FakeTdlib::new_message(FakeTdlib::message(group_chat, 1, 1700000001, FakeTdlib::text("EURUSD BUY @ 1.1"))));
  // The new supergroup and its chat appear first; the group is then marked upgraded to it and the
  // account banned from the group.
  td.update(FakeTdlib::supergroup(supergroup_id, FakeTdlib::member(), false));
  td.update(FakeTdlib::new_chat(supergroup_chat, {{"@type", "chatTypeSupergroup"}, {"supergroup_id", supergroup_id}, {"is_channel", false}},
                                "Gold group"));
  // This update names the supergroup the group became, which lets the watch move slot 2 to the
  // supergroup.
  td.update(FakeTdlib::basic_group(group_id, {{"@type", "chatMemberStatusBanned"}, {"banned_until_date", 0}}, false, supergroup_id));
  // The service messages on both sides of the upgrade are handed over too, with empty text, both
  // to the group's destination.
  td.update(FakeTdlib::new_message(FakeTdlib::message(
      group_chat, 2, 1700000002, {{"@type", "messageChatUpgradeTo"}, {"supergroup_id", supergroup_id}})));
  td.update(FakeTdlib::new_message(FakeTdlib::message(
      supergroup_chat, 3, 1700000003, {{"@type", "messageChatUpgradeFrom"}, {"title", "Gold group"}, {"basic_group_id", group_id}})));
  // A reply in the supergroup to the group's message 1 is treated as a reply within the same chat.
  td.update(FakeTdlib::new_message(
      FakeTdlib::message(supergroup_chat, 4, 1700000004, FakeTdlib::text("close"), FakeTdlib::reply_to(group_chat, 1))));
  td.update(FakeTdlib::new_message(FakeTdlib::message(supergroup_chat, 5, 1700000005, FakeTdlib::text("XAUUSD SELL @ 2000"))));
  stop_when_idle = true;
  std::vector<std::string> handled;
  // Registered after start: handing over waits for the run anyway.
  client->register_message_handler([&](const IncomingMessage& message) {
    handled.push_back(fetch_outcome(message) + " to " + std::to_string(message.destination.id) +
                      (message.destination.kind == PeerKind::peerChat ? " (group)" : ""));
  });

  client->run_until_disconnected();

  // Every message, before and after the upgrade, goes to slot 2 with the group's destination 4242
  // as a peerChat.
  EXPECT_EQ(handled, (std::vector<std::string>{
                         "EURUSD BUY @ 1.1: nothing to 4242 (group)",
                         ": nothing to 4242 (group)",
                         ": nothing to 4242 (group)",
                         "close: EURUSD BUY @ 1.1@1700000001 to 4242 (group)",
                         "XAUUSD SELL @ 2000: nothing to 4242 (group)",
                     }));
  std::vector<json> opened;
  for (const json& request : td.requests("openChat")) opened.push_back(request["chat_id"]);
  // The supergroup is opened once the upgrade is seen, in addition to the two chats opened at the
  // start.
  EXPECT_EQ(opened, (std::vector<json>{channel_chat, group_chat, supergroup_chat}));
  // The fetch asks the chat the reply is in, the supergroup.
  EXPECT_EQ(td.requests("getRepliedMessage").at(0)["chat_id"], supergroup_chat);
  // One warning for the upgrade; the ban on the old group does not count as losing membership.
  EXPECT_EQ(err.str(),
            "WARNING:messaging:the basic group 4242 of slot 2 became the supergroup 1500000001 (Telegram upgraded it); its posts "
            "go to slot 2 as before. Change the slot's channel id from 4242 to 1500000001 in the channel setting (CHANNELS or "
            "CHANNEL_ID, in signal-reader.env or the environment) before the next start\n")
      << "an upgrade is no removal";
}

// The client finds a message's slot once, as it takes the message in, and hands it over with
// it. After a start, TDLib announces a watched basic group's upgrade (updateBasicGroup with its
// supergroup) and delivers a post of the supergroup before the start has judged the slot: the
// post is the group's slot's as soon as the watch follows the upgrade, with the group's
// destination. A chat no slot watches hands over slot 0.
TEST_F(TdlibClientTest, TheSlotFoundAsAMessageComesIsHandedOverWithItAlsoForAnUpgradedGroup) {
  static constexpr std::int64_t group_id = 4242;
  static constexpr std::int64_t supergroup_id = 1500000001;
  static constexpr std::int64_t supergroup_chat = -1001500000001;
  logged_in();
  td.on["getOption"] = [this](const json&) {
    td.update(FakeTdlib::authorization("authorizationStateReady"));
    td.update(FakeTdlib::supergroup(channel_id));
    td.update(FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(channel_id), "Kestrave VIP"));
    // The group is already known as upgraded, with its supergroup, before the start has checked
    // its slots.
    td.update(FakeTdlib::basic_group(group_id, {{"@type", "chatMemberStatusBanned"}, {"banned_until_date", 0}}, false, supergroup_id));
    td.update(FakeTdlib::new_chat(group_chat, {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", group_id}}, "Gold group"));
    td.update(FakeTdlib::supergroup(supergroup_id, FakeTdlib::member(), false));
    td.update(FakeTdlib::new_chat(supergroup_chat, {{"@type", "chatTypeSupergroup"}, {"supergroup_id", supergroup_id}, {"is_channel", false}},
                                  "Gold group"));
    // A supergroup post delivered during start, before the slots are judged.
    td.update(FakeTdlib::new_message(FakeTdlib::message(supergroup_chat, 1 << 20, 1700000001, FakeTdlib::text("XAUUSD SELL @ 2000"))));
    td.update(FakeTdlib::new_chat(private_chat, {{"@type", "chatTypePrivate"}, {"user_id", private_chat}}, "a trader"));
    td.update(FakeTdlib::new_message(FakeTdlib::message(private_chat, 2 << 20, 1700000002, FakeTdlib::text("BUY"))));
    td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 3 << 20, 1700000003, FakeTdlib::text("EURUSD BUY @ 1.1"))));
    td.update(FakeTdlib::connection("connectionStateReady"));
  };
  // Slot 1 is the channel, slot 2 the group.
  open({channel_id, group_id});
  std::vector<std::string> handled;
  client->register_message_handler([&](const IncomingMessage& message) {
    handled.push_back(message.text + " slot " + std::to_string(message.slot) + " to " + std::to_string(message.destination.id));
  });
  client->start("+1");
  stop_when_idle = true;

  client->run_until_disconnected();

  // The supergroup's post is slot 2 with the group's destination; the unwatched private chat is
  // slot 0; the channel is slot 1.
  EXPECT_EQ(handled, (std::vector<std::string>{"XAUUSD SELL @ 2000 slot 2 to 4242", "BUY slot 0 to 777",
                                               "EURUSD BUY @ 1.1 slot 1 to 1385294675"}));
}

// A paid channel's bot removes members whose subscription ended: the reader says that nothing
// more will arrive, and says so again when the account is back (then the channel is opened
// again). A membership with an end is named, and once more in its last day.
TEST_F(TdlibClientTest, MembershipLostRegainedOrEndingWhileRunningIsWarnedAbout) {
  logged_in();
  // The membership ends two days after the test's wall clock: 1700000000 + 172800 = 1700172800.
  const std::int64_t ends = 1700000000 + 2 * 86400;
  open();
  client->register_message_handler([this](const IncomingMessage& message) {
    // Handling this message moves the wall clock 86410 s ahead to 1700086410. The membership then
    // has 86390 s left, under a day, which brings the last-day warning.
    if (message.text == "a day later") wall_clock += 86400 + 10;
  });
  client->start("+1");
  // Left twice: the second identical status gives no second warning.
  td.update(FakeTdlib::supergroup(channel_id, {{"@type", "chatMemberStatusLeft"}}));
  td.update(FakeTdlib::supergroup(channel_id, {{"@type", "chatMemberStatusLeft"}}));
  // Member again: a warning that posts arrive again, and the channel is opened again.
  td.update(FakeTdlib::supergroup(channel_id));
  // Member with an end date: the end is named once.
  td.update(FakeTdlib::supergroup(channel_id, FakeTdlib::member(ends)));
  td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 1, 1700000001, FakeTdlib::text("a day later"))));
  // Handed over by TDLib after that day (a message's lateness is judged when TDLib hands it over).
  td.later(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 2, 1700000002, FakeTdlib::text("and on"))), 1s);
  td.later(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 3, 1700000003, FakeTdlib::text("still on"))), 1s);
  stop_when_idle = true;

  client->run_until_disconnected();

  // The channel was opened at the start and again when the account was back, not when it left.
  EXPECT_EQ(td.requests("openChat").size(), 2u) << "opened at the start and when back";
  // The warnings come in the order of the updates, and the last-day one comes before the late
  // ones.
  EXPECT_EQ(err.str(),
            "WARNING:messaging:the account is no longer in slot 1's channel Kestrave VIP (1385294675) (it left, or was "
            "removed, for example when a subscription ended); no posts of it will arrive\n"
            "WARNING:messaging:the account is in slot 1's channel Kestrave VIP (1385294675) again; its posts arrive again\n"
            "WARNING:messaging:the account's membership of slot 1's channel Kestrave VIP (1385294675) ends at 1700172800 (a "
            "paid subscription); renew it in time, or no posts of it will arrive after that\n"
            "WARNING:messaging:the account's membership of slot 1's channel Kestrave VIP (1385294675) ends in less than 24 "
            "hours, at 1700172800; renew it, or no posts of it will arrive after that\n"
            "WARNING:messaging:message dated 1700000002 handed over 86408 seconds after it was posted\n"
            "WARNING:messaging:message dated 1700000003 handed over 86407 seconds after it was posted\n");
}

// The post that a reply answers is fetched in the client's run, before the hand-over, through
// the router's one wait: the handler then waits on nothing (its fetch sends nothing and takes no
// time). A 429 and a lost link are waited out before the hand-over; a stop or the session's end
// during the fetch happens before it, so the handler is not entered and the reply is left.
TEST_F(TdlibClientTest, AReplysPostIsFetchedBeforeItsHandlingWhichWaitsOnNothing) {
  struct Case {
    const char* name;
    std::function<void(const json& request, int asked)> answer;  // TDLib's side of getRepliedMessage
    std::vector<std::string> outcomes;
    std::string err;
  };
  // The post every successful fetch returns.
  const json post = FakeTdlib::message(channel_chat, 90, 1600000090, FakeTdlib::text("POST"));
  const std::vector<Case> cases = {
      {"answered", [&](const json& request, int) { td.answer(request, post); }, {"close: POST@1600000090"}, ""},
      {"the post is gone", [&](const json& request, int) { td.answer_error(request, 404, "Not Found"); }, {"close: nothing"}, ""},
      {"a 429, then the answer",
       [&](const json& request, int asked) {
         // The first request gets a 429 with 20 s, the second the post.
         asked == 1 ? td.answer_error(request, 429, "Too Many Requests: retry after 20") : td.answer(request, post);
       },
       {"close: POST@1600000090"},
       "WARNING:messaging:the message dated 1700000091 waits 20 seconds for Telegram's flood control before the fetch of the "
       "replied-to message is asked again\n"},
      {"the link lost while it waits, then back",
       [&](const json& request, int) {
         // The link drops as the fetch starts and comes back 300 s later; the answer comes after
         // that, and the handler sees only the post.
         td.update(FakeTdlib::connection("connectionStateConnecting"));
         td.later(FakeTdlib::connection("connectionStateReady"), 300s);
         td.later(FakeTdlib::answer_object(request, post), 1s);
       },
       {"close: POST@1600000090"}, ""},
      {"a stop, the answer after the grace",
       [&](const json& request, int) {
         // A stop during the fetch, with the answer 8 s later, after the grace: the handler is not
         // entered and the reply is reported as left.
         stop = true;
         td.later(FakeTdlib::answer_object(request, post), 8s);
       },
       {}, "ERROR:messaging:message dated 1700000091 not handled before the stop; it is handled at the next start\n"},
      {"the session ended",
       [&](const json& request, int) {
         // The session's end during the fetch: the run throws LoginNeeded and the reply is
         // reported as left for the next start.
         td.update(FakeTdlib::authorization("authorizationStateLoggingOut"));
         td.answer_error(request, 401, "Unauthorized");
         td.update(FakeTdlib::authorization("authorizationStateClosed"));
       },
       {}, "ERROR:messaging:message dated 1700000091 not handled before the Telegram session was ended; it is handled at the next start\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    // The previous case's handler set the stop; it is cleared before the next session.
    stop = false;
    logged_in();
    int asked = 0;
    // Counts requests across the case, so a handler can answer the first and a later one
    // differently.
    td.on["getRepliedMessage"] = [&](const json& request) { c.answer(request, ++asked); };
    std::vector<std::string> outcomes;
    open();
    client->register_message_handler([&](const IncomingMessage& message) {
      // The handler must neither send a request nor let simulated time pass: the fetch was already
      // done.
      const std::size_t sent = td.sent.size();
      const FakeTdlib::Clock::time_point at = td.clocks.steady;
      outcomes.push_back(fetch_outcome(message));
      EXPECT_EQ(td.sent.size(), sent) << "the handler sent TDLib something";
      EXPECT_EQ(td.clocks.steady, at) << "the handler waited";
      // One handling is enough; the stop ends the run after it.
      stop = true;
    });
    client->start("+1");
    td.update(FakeTdlib::new_message(
        FakeTdlib::message(channel_chat, 91, 1700000091, FakeTdlib::text("close"), FakeTdlib::reply_to(channel_chat, 90))));
    try {
      client->run_until_disconnected();
    } catch (const LoginNeeded&) {
    }
    // close does the grace's handing over and names what is left; expectations are checked after
    // it.
    client->close();
    EXPECT_EQ(outcomes, c.outcomes);
    EXPECT_EQ(err.str(), c.err);
  }
  // Leaves the fixture's stop flag clear for teardown.
  stop = false;
}

// A stop goes on for the grace: the handling under way finishes when its answer comes, and
// what was already received is handled; what is left then (the handling that the stop cut
// included) is named, and left for the next start. A stop that the system ends the process
// soon after has the shorter grace, and TDLib's close no longer than that.
TEST_F(TdlibClientTest, AStopFinishesWhatWasReceivedWithinTheGraceAndReportsTheRest) {
  struct Case {
    const char* name;
    FakeTdlib::Clock::duration answer_after;
    bool hurried;
    std::vector<std::string> outcomes;
    std::string report;
  };
  // Both the reply cut by the stop (41) and the message that came during its fetch (42) are named.
  const std::string both_left =
      "ERROR:messaging:message dated 1700000041 not handled before the stop; it is handled at the next start\n"
      "ERROR:messaging:message dated 1700000042 not handled before the stop; it is handled at the next start\n";
  // The normal grace covers an answer after 2 s but not one after 8 s; the shorter grace covers 1
  // s but not 3 s.
  const std::vector<Case> cases = {
      {"the answer comes within the grace", 2s, false, {"close: POST@1600000040", "after: nothing"}, ""},
      {"no answer within the grace", 8s, false, {}, both_left},  // the handler is not entered
      {"the answer comes within the shorter grace", 1s, true, {"close: POST@1600000040", "after: nothing"}, ""},
      {"the answer comes after the shorter grace", 3s, true, {}, both_left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    stop = false;
    hurried = c.hurried;
    logged_in();
    td.on["getRepliedMessage"] = [&](const json& request) {
      // The stop is asked as the fetch starts and a further message arrives; the answer comes
      // after the case's delay.
      stop = true;
      td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 42, 1700000042, FakeTdlib::text("after"))));
      td.later(FakeTdlib::answer_object(request, FakeTdlib::message(channel_chat, 40, 1600000040, FakeTdlib::text("POST"))),
               c.answer_after);
    };
    std::vector<std::string> outcomes;
    open();
    client->register_message_handler([&](const IncomingMessage& message) { outcomes.push_back(fetch_outcome(message)); });
    client->start("+1");
    td.update(FakeTdlib::new_message(
        FakeTdlib::message(channel_chat, 41, 1700000041, FakeTdlib::text("close"), FakeTdlib::reply_to(channel_chat, 40))));

    client->run_until_disconnected();
    // The grace runs in close: within it, the reply is handed over with its post and then the
    // later message; past it, both are named.
    client->close();

    EXPECT_EQ(outcomes, c.outcomes);
    EXPECT_EQ(err.str(), c.report);
    // TDLib is closed at the end in every case, the shorter grace included.
    EXPECT_EQ(td.request_types().back(), "close");
  }
  hurried = false;
}

// A stop while no run goes (in the pause after a failed attempt) still hands over what the
// attempt's start received, before TDLib is closed.
TEST_F(TdlibClientTest, AStopOutsideTheRunStillHandsOverWhatWasReceived) {
  logged_in();
  td.on["openChat"] = [this](const json& request) {
    // A post arrives during start, before the channel's openChat is answered; no run ever hands it
    // over.
    td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 51, 1700000051, FakeTdlib::text("kept in start"))));
    td.answer_ok(request);
  };
  open();
  client->start("+1");
  // The stop is asked with no run going, as in the pause after a failed attempt.
  stop = true;

  // close still hands over the post that start received, then closes TDLib.
  client->close();

  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].text, "kept in start");
  EXPECT_EQ(td.request_types().back(), "close");
  EXPECT_EQ(err.str(), "");
}

// Telegram stops serving old TDLib releases: the start ends in one line that names the release
// found and where a newer one goes.
TEST_F(TdlibClientTest, ATdlibReleaseTelegramNoLongerAcceptsIsNamedWithWhatToDo) {
  // The version TDLib reports is named in the failure.
  td.version = "1.8.29";
  td.up_to_phone_number("connectionStateReady");
  td.on["setAuthenticationPhoneNumber"] = [this](const json& request) {
    // This refusal of the phone number is read as Telegram no longer accepting the TDLib in use.
    td.answer_error(request, 406, "UPDATE_APP_TO_LOGIN");
  };
  open();
  try {
    client->start("+4915112345678");
    FAIL() << "start returned";
  } catch (const ClientError& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::other);
    // One line: the version, the underlying refusal, then the advice from TdlibSettings, here its
    // default.
    EXPECT_STREQ(failure.what(),
                 "Telegram no longer accepts TDLib 1.8.29 (Telegram refused the phone number \"+4915112345678\": 406 "
                 "UPDATE_APP_TO_LOGIN); use a newer TDLib");
  }
}

TEST_F(TdlibClientTest, StartTimesOutWhenTheServiceDoesNotAnswer) {
  // The login step is never reached: the link stays in connecting.
  td.up_to_phone_number("connectionStateConnecting");
  open();
  try {
    client->start("+4915112345678");
    FAIL() << "start returned";
  } catch (const ClientError& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::timeout);
    // The time-out names the link state it ended in.
    EXPECT_STREQ(failure.what(), "Telegram could not be reached within 30 seconds (connecting)");
  }
  // The wait lasts the 30 s of the budget and not much more.
  const auto waited = td.clocks.steady - FakeTdlib::Clock::time_point{};
  EXPECT_GE(waited, 30s);
  EXPECT_LT(waited, 31s);
  // A failed start leaves the client marked not connected.
  EXPECT_FALSE(client->is_connected());
}

// A start's request that Telegram holds back keeps waiting only while the link stands: 30 s
// without it end the wait as a time-out, as when the link never came.
TEST_F(TdlibClientTest, AStartsRequestTimesOutAfterThirtySecondsWithoutTheLink) {
  logged_in();
  td.on["getOption"] = [this](const json&) {
    // The link is up when start begins.
    td.update(FakeTdlib::authorization("authorizationStateReady"));
    td.update(FakeTdlib::connection("connectionStateReady"));
  };
  // loadChats is never answered, and the link drops 20 s later.
  td.on["loadChats"] = [this](const json&) { td.later(FakeTdlib::connection("connectionStateConnecting"), 20s); };
  open();
  try {
    client->start("+1");
    FAIL() << "start returned";
  } catch (const ClientError& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::timeout);
    // The message names the request and the link state at the end.
    EXPECT_STREQ(failure.what(), "no answer from Telegram within 30 seconds to loading the chat list (connecting)");
  }
  // 20 s with the link and then 30 s without it: the budget counts only the time without the link,
  // so the time-out comes at 50 s.
  const auto waited = td.clocks.steady - FakeTdlib::Clock::time_point{};
  EXPECT_GE(waited, 50s);
  EXPECT_LT(waited, 51s);
  // A request held up while the link is down is not blamed on flood control.
  EXPECT_EQ(err.str(), "") << "no word of flood control while the link is down";
}

TEST_F(TdlibClientTest, StartWaitsForTheConnectionWithinTheTimeOut) {
  logged_in();
  td.on["getOption"] = [this](const json&) {
    td.update(FakeTdlib::authorization("authorizationStateReady"));
    // Ready, but waiting for the network: start waits for the link within its 30 s.
    td.update(FakeTdlib::connection("connectionStateWaitingForNetwork"));
  };
  open();
  try {
    client->start("+1");
    FAIL() << "start returned";
  } catch (const ClientError& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::timeout);
    EXPECT_STREQ(failure.what(), "Telegram could not be reached within 30 seconds (waiting for the network)");
  }
  // Nothing is opened until the link is up.
  EXPECT_TRUE(td.requests("openChat").empty());

  // A second start on the same client: the link comes through a proxy 5 s in and is ready at 10 s,
  // within the budget.
  td.later(FakeTdlib::connection("connectionStateConnectingToProxy"), 5s);
  td.later(FakeTdlib::connection("connectionStateReady"), 10s);
  client->start("+1");
  EXPECT_TRUE(client->is_connected());
  // The watched channel is opened once, after the link came up.
  EXPECT_EQ(td.requests("openChat").size(), 1u);
}

TEST_F(TdlibClientTest, RunFailsWithAConnectionFailureAsSoonAsTheConnectionDrops) {
  logged_in();
  open();
  client->start("+1");
  // Updating still counts as connected: the message that arrives during it is handed over.
  td.update(FakeTdlib::connection("connectionStateUpdating"));
  td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 1, 1700000000, FakeTdlib::text("while updating"))));
  // Connecting means the link is lost: the run fails before handing over anything received after
  // it.
  td.update(FakeTdlib::connection("connectionStateConnecting"));
  td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 2, 1700000001, FakeTdlib::text("after the drop"))));

  try {
    client->run_until_disconnected();
    FAIL() << "run returned";
  } catch (const ClientError& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::connection);
    // The failure names the link state that ended the run.
    EXPECT_STREQ(failure.what(), "the connection to Telegram was lost (connecting)");
  }
  EXPECT_FALSE(client->is_connected());
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].text, "while updating");
}

// At the start the account's membership decides, as signal-chats judges it, not whether openChat
// succeeds: TDLib still knows a channel that the account left while the reader was stopped.
// Both chat lists are loaded, and only until every watched chat is known.
TEST_F(TdlibClientTest, AtTheStartEachWatchedChatIsJudgedByMembershipFoundInEitherListAndOpened) {
  constexpr std::int64_t upgraded_id = 1500000001;
  // The watched chat as a channel, and as a basic group with the same id (chat id its negation),
  // for the group cases.
  const json channel = FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(channel_id), "Kestrave VIP");
  const json group = FakeTdlib::new_chat(-channel_id, {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", channel_id}}, "Old");
  // The start's warning for a known chat the account is not in.
  const std::string not_in =
      "WARNING:messaging:the account is not in slot 1's channel Kestrave VIP (1385294675); no posts of it will arrive. "
      "Has the account joined it? signal-chats lists the channels it is in\n";
  struct Case {
    const char* name;
    // Updates pushed with the first loadChats of the main list, and of the archive.
    json main;     // updates with the main list's first portion
    json archive;  // and with the archive's
    std::vector<std::string> loads;  // the lists loaded, in order
    // The chat id that must be opened.
    std::int64_t opened;  // 0: nothing opened
    std::string warning;
  };
  const json left = {{"@type", "chatMemberStatusLeft"}};
  const json banned = {{"@type", "chatMemberStatusBanned"}, {"banned_until_date", 0}};
  // Restricted or creator with is_member false are outside the chat just like left or banned.
  const json restricted_outside = {{"@type", "chatMemberStatusRestricted"}, {"is_member", false}, {"restricted_until_date", 0}};
  const json creator_outside = {{"@type", "chatMemberStatusCreator"}, {"custom_title", ""}, {"is_anonymous", false}, {"is_member", false}};
  // Loading stops at the first list that made the watched chat known. The archive case loads main
  // twice (the second load gets 404) before the archive. Only a chat found nowhere exhausts both
  // lists.
  const std::vector<Case> cases = {
      {"channel", {FakeTdlib::supergroup(channel_id), channel}, json::array(), {"chatListMain"}, channel_chat, ""},
      {"basic group", {FakeTdlib::basic_group(channel_id), group}, json::array(), {"chatListMain"}, -channel_id, ""},
      {"in the archive", json::array(), {FakeTdlib::supergroup(channel_id), channel}, {"chatListMain", "chatListMain", "chatListArchive"},
       channel_chat, ""},
      {"left while the reader was stopped", {FakeTdlib::supergroup(channel_id, left), channel}, json::array(), {"chatListMain"}, 0, not_in},
      {"banned", {FakeTdlib::supergroup(channel_id, banned), channel}, json::array(), {"chatListMain"}, 0, not_in},
      {"restricted from outside", {FakeTdlib::supergroup(channel_id, restricted_outside), channel}, json::array(), {"chatListMain"}, 0, not_in},
      {"creator who left", {FakeTdlib::supergroup(channel_id, creator_outside), channel}, json::array(), {"chatListMain"}, 0, not_in},
      {"inactive basic group", {FakeTdlib::basic_group(channel_id, FakeTdlib::member(), false), group}, json::array(), {"chatListMain"}, 0,
       "WARNING:messaging:the account is not in slot 1's channel Old (1385294675); no posts of it will arrive. "
       "Has the account joined it? signal-chats lists the channels it is in\n"},
      {"a paid membership", {FakeTdlib::supergroup(channel_id, FakeTdlib::member(1700000000 + 3 * 86400)), channel}, json::array(),
       {"chatListMain"}, channel_chat,
       "WARNING:messaging:the account's membership of slot 1's channel Kestrave VIP (1385294675) ends at 1700259200 (a paid "
       "subscription); renew it in time, or no posts of it will arrive after that\n"},
      {"a paid membership in its last day", {FakeTdlib::supergroup(channel_id, FakeTdlib::member(1700000000 + 3600)), channel},
       json::array(), {"chatListMain"}, channel_chat,
       "WARNING:messaging:the account's membership of slot 1's channel Kestrave VIP (1385294675) ends in less than 24 hours, at "
       "1700003600; renew it, or no posts of it will arrive after that\n"},
      // The old group stays known, inactive and with the account banned: an upgrade, no removal.
      {"a basic group upgraded while the reader was stopped",
       {FakeTdlib::basic_group(channel_id, banned, false, upgraded_id), group, FakeTdlib::supergroup(upgraded_id, FakeTdlib::member(), false),
        FakeTdlib::new_chat(-1001500000001, FakeTdlib::channel_type(upgraded_id), "Old")},
       json::array(), {"chatListMain"}, -1001500000001,
       "WARNING:messaging:the basic group 1385294675 of slot 1 became the supergroup 1500000001 (Telegram upgraded it); its posts "
       "go to slot 1 as before. Change the slot's channel id from 1385294675 to 1500000001 in the channel setting (CHANNELS or "
       "CHANNEL_ID, in signal-reader.env or the environment) before the next start\n"},
      {"not among the account's chats", json::array(), json::array(), {"chatListMain", "chatListMain", "chatListArchive", "chatListArchive"},
       channel_chat,
       "WARNING:messaging:the watched channel 1385294675 is not among the account's chats; has the account joined it? "
       "signal-chats lists the channels it is in (400 Chat not found)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's client was reset at its end, so td can be replaced here.
    td = FakeTdlib();
    err.str("");
    logged_in();
    // Ready and connected, with no chats known until the lists are loaded.
    td.on["getOption"] = [this](const json&) {
      td.update(FakeTdlib::authorization("authorizationStateReady"));
      td.update(FakeTdlib::connection("connectionStateReady"));
    };
    std::map<std::string, int> loads;
    td.on["loadChats"] = [&](const json& request) {
      const std::string list = request["chat_list"]["@type"];
      // Each list's first load pushes the case's updates; later loads get 404, which ends that
      // list.
      if (loads[list]++ > 0) return td.answer_error(request, 404, "Not Found");
      for (const json& update : list == "chatListMain" ? c.main : c.archive) td.update(update);
      td.answer_ok(request);
    };
    // With nothing announced, openChat fails; the client still tries it with the chat id derived
    // from the slot's id.
    const bool unknown = c.main.empty() && c.archive.empty();
    td.on["openChat"] = [this, unknown](const json& request) {
      // The TDLib error is passed on in the warning, after the text about the account's chats.
      if (unknown) return td.answer_error(request, 400, "Chat not found");
      td.answer_ok(request);
    };
    open();
    client->start("+1");
    EXPECT_TRUE(client->is_connected());
    std::vector<std::string> loaded;
    for (const json& request : td.requests("loadChats")) loaded.push_back(request["chat_list"]["@type"]);
    EXPECT_EQ(loaded, c.loads);
    const std::vector<json> opened = td.requests("openChat");
    // A chat the account is not in is not opened.
    if (c.opened == 0) {
      EXPECT_TRUE(opened.empty());
    } else {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0]["chat_id"], c.opened);
    }
    EXPECT_EQ(err.str(), c.warning);
    // Membership comes only from the statuses TDLib announced with the lists; none is asked for.
    EXPECT_TRUE(td.requests("getSupergroup").empty() && td.requests("getBasicGroup").empty())
        << "TDLib announced the statuses already";
    // Resets the client before td is replaced in the next case.
    client.reset();
  }
}

// Several slots: every slot's channel is opened after each connection, each one the account has
// not joined gets its own warning, and a late message of any slot is warned about.
TEST_F(TdlibClientTest, EverySlotsChannelIsOpenedWarnedAboutAndWatchedForLateMessages) {
  // Slot 2's supergroup and its chat id; slot 3 is 3333, which TDLib never announces.
  constexpr std::int64_t gold_id = 2222;
  constexpr std::int64_t gold_chat = -1000000002222;
  logged_in();
  td.on["getOption"] = [this](const json&) {
    td.update(FakeTdlib::authorization("authorizationStateReady"));
    td.update(FakeTdlib::supergroup(channel_id));
    td.update(FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(channel_id), "Kestrave VIP"));
    td.update(FakeTdlib::supergroup(gold_id));
    td.update(FakeTdlib::new_chat(gold_chat, FakeTdlib::channel_type(gold_id), "Gold Room"));
    td.update(FakeTdlib::connection("connectionStateReady"));
  };
  td.on["openChat"] = [this](const json& request) {
    // Slot 3's derived chat id is refused: the warning is about that slot only.
    if (request["chat_id"] == -1000000003333) return td.answer_error(request, 400, "Chat not found");
    td.answer_ok(request);
  };
  TdlibSettings settings;
  settings.database_directory = database();
  settings.api_id = 1;
  settings.api_hash = api_hash;
  // Three slots, opened in slot order after the connection.
  settings.watched = SlotChats(Slots{{channel_id, "", ""}, {gold_id, "", ""}, {3333, "", ""}});
  // No fixture flags here: the run stops once td is idle.
  td.clocks.stop_from = [this] { return td.idle() ? 15 : 0; };
  // The wall time is set on the clocks directly, with no wall_from callback.
  td.clocks.wall = 1700000000;
  client = open_tdlib_client(std::move(settings), td.clocks, login, err, td.json_interface());
  client->register_message_handler([this](const IncomingMessage& message) { delivered.push_back(message); });
  client->start("+1");
  // 600 s and 601 s late; a late message of any watched slot is warned about.
  td.update(FakeTdlib::new_message(FakeTdlib::message(gold_chat, 1, 1700000000 - 600, FakeTdlib::text("late gold"))));
  td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 2, 1700000000 - 601, FakeTdlib::text("late vip"))));

  client->run_until_disconnected();

  std::vector<json> opened;
  for (const json& request : td.requests("openChat")) opened.push_back(request["chat_id"]);
  // All three slots' chats are opened, including the one TDLib refuses.
  EXPECT_EQ(opened, (std::vector<json>{channel_chat, gold_chat, -1000000003333}));
  EXPECT_EQ(delivered.size(), 2u);
  // The warning for the unknown slot comes at the start; the late warnings follow in the order the
  // messages were handed over.
  EXPECT_EQ(err.str(),
            "WARNING:messaging:the watched channel 3333 is not among the account's chats; has the account joined it? "
            "signal-chats lists the channels it is in (400 Chat not found)\n"
            "WARNING:messaging:message dated 1699999400 handed over 600 seconds after it was posted\n"
            "WARNING:messaging:message dated 1699999399 handed over 601 seconds after it was posted\n");
}

TEST_F(TdlibClientTest, LoginFailuresThatAskingAgainCannotMend) {
  struct Case {
    const char* name;
    std::function<void(FakeTdlib&)> after_phone;  // TDLib's side once the phone number is sent
    std::string input;
    std::string failure;
    // Running out of answers to the login questions is reported as login_needed, not as a refusal.
    bool input_ends = false;  // a person must log in at a terminal
  };
  const std::vector<Case> cases = {
      {"phone number refused",
       [](FakeTdlib& fake) {
         fake.on["setAuthenticationPhoneNumber"] = [&fake](const json& request) {
           fake.answer_error(request, 400, "PHONE_NUMBER_INVALID");
         };
       },
       "", "Telegram refused the phone number \"+4915112345678\": 400 PHONE_NUMBER_INVALID"},
      {"nobody answers",
       [](FakeTdlib& fake) {
         fake.on["setAuthenticationPhoneNumber"] = [&fake](const json& request) {
           fake.answer_ok(request);
           // The code is asked for but no answer comes: the case has no input.
           fake.update(FakeTdlib::authorization("authorizationStateWaitCode", {{"code_info", json::object()}}));
         };
       },
       "", "no answer to the login code", true},
      {"too many attempts",
       [](FakeTdlib& fake) {
         fake.on["setAuthenticationPhoneNumber"] = [&fake](const json& request) {
           fake.answer_ok(request);
           fake.update(FakeTdlib::authorization("authorizationStateWaitCode", {{"code_info", json::object()}}));
         };
         fake.on["checkAuthenticationCode"] = [&fake](const json& request) {
           // A 429 on the login code fails at once: it is not waited out the way call waits out a
           // 429.
           fake.answer_error(request, 429, "Too Many Requests: retry after 300");
         };
       },
       "12345", "Telegram refused the login code: 429 Too Many Requests: retry after 300"},
      {"unsupported step",
       [](FakeTdlib& fake) {
         fake.on["setAuthenticationPhoneNumber"] = [&fake](const json& request) {
           fake.answer_ok(request);
           // A login step the client does not handle fails the start and names the step.
           fake.update(FakeTdlib::authorization("authorizationStateWaitPremiumPurchase", {{"store_product_id", "x"}}));
         };
       },
       "", "Telegram asks for a log-in step that this program does not support (authorizationStateWaitPremiumPurchase)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    td = FakeTdlib();
    // No kept login: TDLib asks for the phone number as soon as it starts.
    td.on["getOption"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateWaitPhoneNumber")); };
    c.after_phone(td);
    // New login questions per case, so answers and prompts don't carry over.
    login = ScriptedLogin();
    if (!c.input.empty()) login.answers.push_back(c.input);
    open();
    try {
      client->start("+4915112345678");
      ADD_FAILURE() << "start returned";
    } catch (const ClientError& failure) {
      EXPECT_EQ(failure.kind(), c.input_ends ? FailureKind::login_needed : FailureKind::other);
      EXPECT_EQ(failure.what(), c.failure);
    }
    // Destroying the client after a failed start still closes TDLib.
    client.reset();
    EXPECT_EQ(td.request_types().back(), "close") << "closing the client closes TDLib";
  }
}

TEST_F(TdlibClientTest, AStopRequestEndsTheWaitAndClosingClosesTdlib) {
  td.on["getOption"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateWaitPhoneNumber")); };
  // The phone number request is never answered; it asks for a stop, which must end start's wait.
  td.on["setAuthenticationPhoneNumber"] = [this](const json&) { stop = true; };
  // This close goes through Closing before Closed.
  td.on["close"] = [this](const json&) {
    td.update(FakeTdlib::authorization("authorizationStateClosing"));
    td.update(FakeTdlib::authorization("authorizationStateClosed"));
  };
  open();
  // A stop during start ends it with a ClientError without running out the 30-second budget.
  EXPECT_THROW(client->start("+1"), ClientError);
  EXPECT_LT(td.clocks.steady - FakeTdlib::Clock::time_point{}, 1s);
  // Destroying the client sends close and reads updates until Closed.
  client.reset();
  EXPECT_EQ(td.request_types().back(), "close");
  // Nothing left unread: the client took every update up to the Closed state before returning.
  EXPECT_TRUE(td.inbox.empty()) << "closing waits for the Closed state";
}

}  // namespace
