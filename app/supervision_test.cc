#include "app/supervision.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/exit_status.h"
#include "messaging/tdlib_client.h"
#include "testing/fake_clocks.h"
#include "testing/fake_tdlib.h"
#include "testing/scripted_login.h"
#include "testing/test_folder.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// What one client operation does in a script.
enum class Outcome { returns, timeout, connection, os_error, other, session_ended, stop };

struct Step {
  const char* operation;  // "start" or "run"
  Outcome outcome;
  bool connected;  // what is_connected reports afterwards
};

// A client that plays a script, one step per start or run, and notes each call in the console
// transcript so that the order of calls, lines and pauses shows in one text.
class ScriptedClient final : public MessagingClient {
 public:
  ScriptedClient(std::vector<Step> script, std::ostream& transcript, int& stop)
      : script_(script.begin(), script.end()), transcript_(transcript), stop_(stop) {}

  void start(const std::string& phone_number) override {
    transcript_ << "[start " << phone_number << "]\n";
    play("start");
  }
  void register_message_handler(MessageHandler handler) override { handlers.push_back(std::move(handler)); }
  bool is_connected() override { return connected_; }
  void run_until_disconnected() override {
    transcript_ << "[run]\n";
    play("run");
  }

  std::vector<MessageHandler> handlers;
  bool script_used_up() const { return script_.empty(); }

 private:
  void play(const std::string& operation) {
    if (script_.empty()) throw std::logic_error("script used up at " + operation);
    const Step step = script_.front();
    script_.pop_front();
    if (operation != step.operation) throw std::logic_error("expected " + std::string(step.operation) + ", got " + operation);
    connected_ = step.connected;
    switch (step.outcome) {
      case Outcome::returns: return;
      case Outcome::timeout: throw ClientError(FailureKind::timeout, "timed out");
      case Outcome::connection: throw ClientError(FailureKind::connection, "connection reset by peer");
      case Outcome::os_error: throw ClientError(FailureKind::os_error, "Network is unreachable");
      case Outcome::other: throw ClientError(FailureKind::other, "unexpected answer");
      case Outcome::session_ended: throw LoginNeeded("the Telegram session was ended");
      case Outcome::stop:
        stop_ = 2;
        throw Stopped("stopped");
    }
  }

  std::deque<Step> script_;
  std::ostream& transcript_;
  int& stop_;
  bool connected_ = false;
};

// The live client's settings over the TDLib stand-in: the session in `directory`, the channel
// 1385294675 watched; the stand-in's clocks with a wall clock just after the posts' dates.
TdlibSettings stand_in_settings(const std::filesystem::path& directory, FakeTdlib& td) {
  TdlibSettings settings;
  settings.database_directory = (directory / "Telegram").string();
  settings.api_id = 1;
  settings.api_hash = "0123456789abcdef0123456789abcdef";
  settings.watched = SlotChats(Slots{{1385294675, "", ""}});
  td.clocks.wall = 1700000010;
  return settings;
}

constexpr const char* greeting = "Telegram signal reader, waiting for message...\n";
constexpr const char* connected = "Connected to Telegram.\n";
constexpr const char* reconnect = "Connection error, trying to reconnect...\n";

struct Case {
  const char* name;
  std::vector<Step> script;
  std::string transcript;
  std::string report;
  int status;
};

std::string lines(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) text += part;
  return text;
}

TEST(Supervision, FollowsTheScriptOfStartsRunsAndPauses) {
  const std::string start = "[start +4915112345678]\n";
  const std::string run = "[run]\n";
  const std::string pause = "[pause]\n";
  const Step stop_in_start{"start", Outcome::stop, false};
  const std::vector<Case> cases = {
      {"first start times out", {{"start", Outcome::timeout, false}}, start, "timed out\n", 1},
      {"first start loses the connection", {{"start", Outcome::connection, false}}, start, "connection reset by peer\n", 1},
      {"first start meets an os error", {{"start", Outcome::os_error, false}}, start, "Network is unreachable\n", 1},
      {"first start fails otherwise", {{"start", Outcome::other, false}}, start, "unexpected answer\n", 1},
      {"first run meets an os error", {{"start", Outcome::returns, true}, {"run", Outcome::os_error, false}},
       lines({start, greeting, connected, run}), "Network is unreachable\n", 1},
      {"first run fails otherwise", {{"start", Outcome::returns, true}, {"run", Outcome::other, false}},
       lines({start, greeting, connected, run}), "unexpected answer\n", 1},
      // A run that ends without a stop, or a start that leaves no connection, is no reason to end.
      {"first run returns without a stop",
       {{"start", Outcome::returns, true}, {"run", Outcome::returns, false}, stop_in_start},
       lines({start, greeting, connected, run, reconnect, start}), "", 130},
      {"first start leaves no connection", {{"start", Outcome::returns, false}, stop_in_start},
       lines({start, greeting, reconnect, start}), "", 130},
      {"every kind of attempt; connected at the loop's check is no end",
       {{"start", Outcome::returns, true},
        {"run", Outcome::connection, false},
        {"start", Outcome::timeout, false},      // failed attempt: the line twice
        {"start", Outcome::returns, true},
        {"run", Outcome::os_error, false},        // description and time stamp
        {"start", Outcome::returns, true},
        {"run", Outcome::returns, false},         // a supervised run that ends normally: pause, again
        {"start", Outcome::returns, false},       // started without a connection: nothing printed
        {"start", Outcome::connection, false},
        {"start", Outcome::returns, true},
        {"run", Outcome::timeout, true},          // still connected after a time-out: a new attempt
        {"start", Outcome::timeout, true},        // the same, inside the attempt's start
        stop_in_start},
       lines({start, greeting, connected, run,
              reconnect, start, reconnect, pause,
              reconnect, start, connected, run, "Network is unreachable 2026.01.02 03:04:05\n", pause,
              reconnect, start, connected, run, pause,
              reconnect, start, pause,
              reconnect, start, reconnect, pause,
              reconnect, start, connected, run, reconnect, pause,
              reconnect, start, reconnect, pause,
              reconnect, start}),
       "", 130},
      {"first run times out, then an attempt fails otherwise",
       {{"start", Outcome::returns, true}, {"run", Outcome::timeout, false}, {"start", Outcome::other, false}},
       lines({start, greeting, connected, run, reconnect, start}), "unexpected answer\n", 1},
      // The session ended elsewhere: a status of its own, wherever it comes, and no new attempt.
      {"session ended at the first start", {{"start", Outcome::session_ended, false}}, start,
       "the Telegram session was ended\n", login_needed_status},
      {"session ended during the first run", {{"start", Outcome::returns, true}, {"run", Outcome::session_ended, false}},
       lines({start, greeting, connected, run}), "the Telegram session was ended\n", login_needed_status},
      {"session ended during a supervised attempt",
       {{"start", Outcome::returns, true}, {"run", Outcome::connection, false}, {"start", Outcome::session_ended, false}},
       lines({start, greeting, connected, run, reconnect, start}), "the Telegram session was ended\n", login_needed_status},
      {"stop during a supervised run",
       {{"start", Outcome::returns, true}, {"run", Outcome::connection, false}, {"start", Outcome::returns, true},
        {"run", Outcome::stop, false}},
       lines({start, greeting, connected, run, reconnect, start, connected, run}), "", 130},
      {"stop during the first start", {stop_in_start}, start, "", 130},
  };
  // The observer hears each end with its status (the window's title shows a logged-out end).
  struct EndHeard : SupervisionObserver {
    int status = -1;
    void ended(int ended_with) override { status = ended_with; }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    std::ostringstream err;
    int stop = 0;
    ScriptedClient client(c.script, out, stop);
    EndHeard end;
    FakeClocks clocks;
    clocks.stop_from = [&stop] { return stop; };
    const SupervisionIo io{out, err, [&out] { out << "[pause]\n"; }, clocks, &end};
    EXPECT_EQ(run_reader(client, "+4915112345678", [](const IncomingMessage&) {}, io), c.status);
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(out.str(), c.transcript);
    EXPECT_EQ(err.str(), c.report);
    EXPECT_TRUE(client.script_used_up());
  }
}

TEST(Supervision, RegistersTheHandlerOnceBeforeTheFirstStartAndKeepsTheOneClient) {
  std::ostringstream out;
  std::ostringstream err;
  int stop = 0;
  ScriptedClient client({{"start", Outcome::returns, true},
                         {"run", Outcome::connection, false},
                         {"start", Outcome::timeout, false},
                         {"start", Outcome::returns, true},
                         {"run", Outcome::stop, true}},
                        out, stop);
  int handled = 0;
  FakeClocks clocks;
  clocks.stop_from = [&stop] { return stop; };
  const SupervisionIo io{out, err, [] {}, clocks};
  EXPECT_EQ(run_reader(client, "+1", [&handled](const IncomingMessage&) { ++handled; }, io), 130);
  ASSERT_EQ(client.handlers.size(), 1u);
  client.handlers[0](IncomingMessage{});
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(out.str().find("[start +1]\n" + std::string(greeting)), 0u) << "the greeting follows the first start";
}

// The real client against a stand-in for TDLib: the connection goes ready, drops, stays away
// for one attempt and comes back; supervision reconnects the same client, whose handler still
// receives the messages, and the channel is opened again after the reconnection.
TEST(Supervision, ReconnectsTheTdlibClientWhenTheConnectionDropsAndComesBack) {
  const std::int64_t channel_chat = -1001385294675;
  const auto post = [channel_chat](std::int64_t id, const std::string& text) {
    return FakeTdlib::new_message(FakeTdlib::message(channel_chat, id, 1700000000 + id, FakeTdlib::text(text)));
  };
  FakeTdlib td;
  td.on["getOption"] = [&](const json&) {
    td.update(FakeTdlib::authorization("authorizationStateReady"));
    td.update(FakeTdlib::supergroup(1385294675));
    td.update(FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(1385294675), "Kestrave VIP"));
    td.update(FakeTdlib::connection("connectionStateConnecting"));
    td.update(FakeTdlib::connection("connectionStateReady"));
  };
  td.on["loadChats"] = [&](const json& request) { td.answer_error(request, 404, "Not Found"); };
  td.on["openChat"] = [&](const json& request) {
    td.answer_ok(request);
    // Each run gets one post, then the connection drops.
    const bool first = td.requests("openChat").size() == 1;
    td.update(post(first ? 1 : 2, first ? "first" : "second"));
    td.update(FakeTdlib::connection(first ? "connectionStateConnecting" : "connectionStateWaitingForNetwork"));
  };
  td.on["close"] = [&](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };

  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in;
  int stop = 0;
  int pauses = 0;
  const auto directory = fresh_test_folder("supervision_test_tdlib");
  ScriptedLogin login;
  td.clocks.stop_from = [&stop] { return stop; };
  auto client = open_tdlib_client(stand_in_settings(directory, td), td.clocks, login, err, td.json_interface());

  std::vector<std::string> handled;
  const SupervisionIo io{out, err,
                         [&] {
                           out << "[pause]\n";
                           // What TDLib reports during a pause waits for the next attempt.
                           if (++pauses == 1) {
                             td.update(FakeTdlib::connection("connectionStateConnectingToProxy"));
                             td.update(FakeTdlib::connection("connectionStateReady"));
                           } else {
                             stop = 2;
                           }
                         },
                         td.clocks};
  const int status = run_reader(*client, "+1", [&handled](const IncomingMessage& message) { handled.push_back(message.text); }, io);

  EXPECT_EQ(status, 130);
  EXPECT_EQ(out.str(), lines({greeting, connected,
                              reconnect,               // the run broke
                              reconnect, "[pause]\n",  // the attempt timed out waiting for the connection
                              reconnect, connected,    // the connection is back
                              reconnect, "[pause]\n"}));  // and lost again
  EXPECT_EQ(handled, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(td.requests("openChat").size(), 2u) << "opened at the start and after the reconnection";
  EXPECT_EQ(td.instances, 1);
  EXPECT_EQ(err.str(), "");
  client.reset();
  std::filesystem::remove_all(directory);
}

// The real client over the TDLib stand-in, driven by run_reader; the handler notes each message
// in the console transcript, so that the order of lines and handlings shows in one text.
class SupervisedTdlib : public ::testing::Test {
 protected:
  static constexpr std::int64_t channel_chat = -1001385294675;

  void SetUp() override {
    directory_ = fresh_test_folder("supervision_test");
    td.on["loadChats"] = [this](const json& request) { td.answer_error(request, 404, "Not Found"); };
    td.on["close"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  static json ready_session() {
    return json::array({FakeTdlib::authorization("authorizationStateReady"), FakeTdlib::supergroup(1385294675),
                        FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(1385294675), "Kestrave VIP")});
  }
  static json post(std::int64_t id, const std::string& text, json reply_to = nullptr) {
    return FakeTdlib::new_message(FakeTdlib::message(channel_chat, id, 1700000000 + id, FakeTdlib::text(text), reply_to));
  }

  // A fresh stand-in and transcript for the next case of a table.
  void next_case() {
    td = FakeTdlib();
    std::filesystem::remove_all(directory_);
    SetUp();
    out.str("");
    err.str("");
    stop = 0;
    stop_after.clear();
    on_pause = nullptr;
  }

  // Runs the reader until it ends; the pause notes itself and asks the stop once `pauses` ran out.
  int run(int pauses) {
    TdlibSettings settings = stand_in_settings(directory_, td);
    td.clocks.stop_from = [this] { return stop; };
    ScriptedLogin login;
    auto client = open_tdlib_client(settings, td.clocks, login, err, td.json_interface());
    const SupervisionIo io{out, err,
                           [this, pauses]() mutable {
                             out << "[pause]\n";
                             if (on_pause) on_pause();
                             if (pauses-- == 0) stop = 2;
                           },
                           td.clocks};
    const int status = run_reader(*client, "+1", [this](const IncomingMessage& message) {
      std::optional<IncomingMessage> replied = message.fetch_replied ? message.fetch_replied() : std::nullopt;
      out << "[handled " << message.text << (replied ? " <- " + replied->text : "") << "]\n";
      if (stop_after == message.text) stop = 2;
    }, io);
    client->close();
    return status;
  }

  FakeTdlib td;
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  int stop = 0;
  std::string stop_after;  // the handling after which a stop is asked
  std::function<void()> on_pause;  // what TDLib does while the reader pauses

 private:
  std::filesystem::path directory_;
};

// After a reconnection, a reply arrives while the channel is being opened, and openChat's answer
// comes after it: the answer reaches openChat, and the reply is handled in the run that follows.
TEST_F(SupervisedTdlib, AReplyArrivingWhileTheChannelIsOpenedAfterAReconnectionTakesNoAnswerAway) {
  td.on["getOption"] = [this](const json&) {
    for (const json& update : ready_session()) td.update(update);
    td.update(FakeTdlib::connection("connectionStateReady"));
  };
  td.on["openChat"] = [this](const json& request) {
    if (td.requests("openChat").size() == 1) {
      td.answer_ok(request);
      td.update(FakeTdlib::connection("connectionStateConnecting"));
      td.later(FakeTdlib::connection("connectionStateReady"), 2s);
      return;
    }
    td.update(post(11, "close half", FakeTdlib::reply_to(channel_chat, 10)));
    td.later(FakeTdlib::answer_object(request, {{"@type", "ok"}}), 1s);
  };
  td.on["getRepliedMessage"] = [this](const json& request) {
    td.answer(request, FakeTdlib::message(channel_chat, 10, 1700000010, FakeTdlib::text("EURUSD BUY @ 1.1")));
  };
  stop_after = "close half";

  EXPECT_EQ(run(5), 130);

  EXPECT_EQ(out.str(), lines({greeting, connected, reconnect, connected, "[handled close half <- EURUSD BUY @ 1.1]\n"}));
  EXPECT_EQ(td.requests("openChat").size(), 2u);
  EXPECT_LT(td.clocks.steady - FakeTdlib::Clock::time_point{}, 10s) << "no request waited for its time-out";
  EXPECT_EQ(err.str(), "");
}

// Settings > Devices on the phone ends the session: LoggingOut, 401 for what waits, Closed. The
// reader reports it and ends with the status that asks for a login, and reconnects nothing.
TEST_F(SupervisedTdlib, ASessionEndedFromThePhoneEndsTheReaderWithTheLoginStatus) {
  td.on["getOption"] = [this](const json&) {
    for (const json& update : ready_session()) td.update(update);
    td.update(FakeTdlib::connection("connectionStateReady"));
  };
  td.on["openChat"] = [this](const json& request) {
    td.answer_ok(request);
    td.update(post(1, "EURUSD SELL @ 1.1"));
    td.update(FakeTdlib::authorization("authorizationStateLoggingOut"));
    td.update(FakeTdlib::connection("connectionStateConnecting"));
    td.update(FakeTdlib::authorization("authorizationStateClosed"));
  };

  EXPECT_EQ(run(5), login_needed_status);

  EXPECT_EQ(out.str(), lines({greeting, connected, "[handled EURUSD SELL @ 1.1]\n"}));
  EXPECT_EQ(err.str(),
            "the Telegram session was ended (logged out, for example from Settings > Devices on the phone); log in again: "
            "run the reader once in a terminal or console window and answer its questions\n");
  EXPECT_EQ(td.instances, 1);
  EXPECT_EQ(td.requests("openChat").size(), 1u);
}

// A kept session's catch-up comes inside the first start, and a blip while the channel is opened
// leaves the start without a connection: supervision takes over, and the catch-up is handled,
// in order, once the reader is connected.
TEST_F(SupervisedTdlib, ABlipInTheFirstStartLeadsToSupervisionAndTheCatchUpIsHandledAfterConnecting) {
  td.on["getOption"] = [this](const json&) {
    for (const json& update : ready_session()) td.update(update);
    td.update(FakeTdlib::connection("connectionStateUpdating"));
    td.update(post(1, "made while down"));
    td.update(post(2, "also while down"));
  };
  td.on["openChat"] = [this](const json& request) {
    if (td.requests("openChat").size() == 1) {
      td.update(FakeTdlib::connection("connectionStateConnecting"));
      td.later(FakeTdlib::connection("connectionStateReady"), 3s);
    }
    td.answer_ok(request);
  };
  stop_after = "also while down";

  EXPECT_EQ(run(5), 130);

  EXPECT_EQ(out.str(), lines({greeting, reconnect, connected, "[handled made while down]\n", "[handled also while down]\n"}));
  EXPECT_EQ(td.requests("openChat").size(), 2u);
  EXPECT_EQ(err.str(), "");
}

// TDLib hands over an outage's catch-up as soon as the link is back, also while the reader
// pauses between attempts or is inside a start; a stop then must not lose it: the grace hands it
// over before TDLib closes, without the greeting where the stop came before it.
TEST_F(SupervisedTdlib, AStopInThePauseOrInTheFirstStartStillHandlesWhatTdlibReceived) {
  struct Script {
    const char* name;
    std::function<void()> arrange;
    int pauses;
    std::string transcript;
  };
  const std::vector<Script> cases = {
      {"stop in the pause after a failed attempt",
       [this] {
         td.on["getOption"] = [this](const json&) {
           for (const json& update : ready_session()) td.update(update);
           td.update(FakeTdlib::connection("connectionStateReady"));
         };
         td.on["openChat"] = [this](const json& request) {
           td.answer_ok(request);
           td.update(FakeTdlib::connection("connectionStateConnecting"));
         };
         on_pause = [this] {
           td.update(FakeTdlib::connection("connectionStateReady"));
           td.update(post(1, "EURUSD SELL @ 1.1"));
           td.update(post(2, "close", FakeTdlib::reply_to(channel_chat, 1)));
           stop = 1;  // SIGHUP: the terminal was closed
         };
       },
       5, lines({greeting, connected, reconnect, reconnect, "[pause]\n", "[handled EURUSD SELL @ 1.1]\n", "[handled close <- POST]\n"})},
      {"stop while the first start opens the channel",
       [this] {
         td.on["getOption"] = [this](const json&) {
           for (const json& update : ready_session()) td.update(update);
           td.update(FakeTdlib::connection("connectionStateUpdating"));
           td.update(post(1, "EURUSD SELL @ 1.1"));
         };
         td.on["openChat"] = [this](const json&) {
           td.update(post(2, "close", FakeTdlib::reply_to(channel_chat, 1)));
           stop = 2;
         };
       },
       5, lines({"[handled EURUSD SELL @ 1.1]\n", "[handled close <- POST]\n"})},
  };
  for (const Script& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    td.on["getRepliedMessage"] = [this](const json& request) {
      td.answer(request, FakeTdlib::message(channel_chat, 1, 1700000001, FakeTdlib::text("POST")));
    };
    c.arrange();

    const int status = run(c.pauses);

    EXPECT_EQ(status, 128 + stop);
    EXPECT_EQ(out.str(), c.transcript);
    EXPECT_EQ(err.str(), "") << "nothing dropped";
    EXPECT_EQ(td.request_types().back(), "close");
  }
}

// On a big account each request behind loadChats can be held by flood control for a minute and
// then answered 429; a start goes on waiting while the link stands, for up to 10 minutes, with
// one warning after 30 s. Past that: a failure at the first start, a new attempt later.
TEST_F(SupervisedTdlib, ASlowChatListIsWaitedForUpToTenMinutes) {
  const std::string held =
      "WARNING:messaging:loading the chat list has waited 30 seconds for Telegram, which holds requests back under its "
      "flood control (TDLib's \"Delay\" warnings); the reader keeps waiting up to 10 minutes\n";
  struct Script {
    const char* name;
    std::function<void()> arrange;
    std::string transcript;
    std::string report;
    int status;
  };
  const std::vector<Script> cases = {
      {"answered after a 429 and a long wait",
       [this] {
         td.on["loadChats"] = [this](const json& request) {
           if (td.requests("loadChats").size() == 1) return td.answer_error(request, 429, "Too Many Requests: retry after 20");
           td.later(FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(1385294675), "Kestrave VIP"), 44s);
           td.later(FakeTdlib::answer_object(request, {{"@type", "ok"}}), 1s);
         };
         stop_after = "EURUSD SELL @ 1.1";
         td.on["openChat"] = [this](const json& request) {
           td.answer_ok(request);
           td.update(post(1, "EURUSD SELL @ 1.1"));
         };
       },
       lines({greeting, connected, "[handled EURUSD SELL @ 1.1]\n"}), held, 130},
      {"no answer within 10 minutes at the first start",
       [this] { td.on["loadChats"] = [](const json&) {}; }, "",
       held + "no answer from Telegram within 10 minutes to loading the chat list (ready)\n", 1},
      {"a 429 that would end past the 10 minutes",
       [this] {
         td.on["loadChats"] = [this](const json& request) {
           td.answer_error(request, 429, td.requests("loadChats").size() == 1 ? "Too Many Requests: retry after 100"
                                                                            : "Too Many Requests: retry after 540");
         };
       },
       "",
       held + "Telegram's flood control asks to wait 540 seconds before loading the chat list may be asked again, longer "
              "than the reader waits (10 minutes from the first request)\n",
       1},
      {"no answer within 10 minutes in a supervised attempt",
       [this] {
         td.on["loadChats"] = [this](const json& request) {
           if (td.requests("loadChats").size() <= 2) return td.answer_error(request, 404, "Not Found");
         };
         td.on["openChat"] = [this](const json& request) {
           td.answer_ok(request);
           td.update(FakeTdlib::connection("connectionStateConnecting"));
           td.update(FakeTdlib::connection("connectionStateReady"));
         };
       },
       lines({greeting, connected, reconnect, reconnect, "[pause]\n"}), held, 130},
  };
  for (const Script& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    td.on["getOption"] = [this](const json&) {
      td.update(FakeTdlib::authorization("authorizationStateReady"));
      td.update(FakeTdlib::supergroup(1385294675));
      td.update(FakeTdlib::connection("connectionStateReady"));
    };
    td.on["openChat"] = [this](const json& request) { td.answer_ok(request); };
    c.arrange();

    EXPECT_EQ(run(0), c.status);

    EXPECT_EQ(out.str(), c.transcript);
    EXPECT_EQ(err.str(), c.report);
  }
}

}  // namespace
