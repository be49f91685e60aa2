#include "app/supervision.h"

#include <deque>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messaging/fake_tdlib.h"
#include "messaging/tdlib_client.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// What one client operation does in a script.
enum class Outcome { returns, timeout, connection, os_error, other, stop };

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
      case Outcome::stop:
        stop_ = 2;
        throw ClientError(FailureKind::other, "stopped");
    }
  }

  std::deque<Step> script_;
  std::ostream& transcript_;
  int& stop_;
  bool connected_ = false;
};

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
  const std::vector<Case> cases = {
      {"ordinary run that ends", {{"start", Outcome::returns, true}, {"run", Outcome::returns, false}},
       lines({start, greeting, connected, run}), "", 0},
      {"start without a connection", {{"start", Outcome::returns, false}}, lines({start, greeting}), "", 0},
      {"first start times out", {{"start", Outcome::timeout, false}}, start, "timed out\n", 1},
      {"first start loses the connection", {{"start", Outcome::connection, false}}, start, "connection reset by peer\n", 1},
      {"first start meets an os error", {{"start", Outcome::os_error, false}}, start, "Network is unreachable\n", 1},
      {"first start fails otherwise", {{"start", Outcome::other, false}}, start, "unexpected answer\n", 1},
      {"first run meets an os error", {{"start", Outcome::returns, true}, {"run", Outcome::os_error, false}},
       lines({start, greeting, connected, run}), "Network is unreachable\n", 1},
      {"first run fails otherwise", {{"start", Outcome::returns, true}, {"run", Outcome::other, false}},
       lines({start, greeting, connected, run}), "unexpected answer\n", 1},
      {"every kind of attempt, until found connected",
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
        {"run", Outcome::timeout, true}},         // connected at the loop's check: the end
       lines({start, greeting, connected, run,
              reconnect, start, reconnect, pause,
              reconnect, start, connected, run, "Network is unreachable 2026.01.02 03:04:05\n", pause,
              reconnect, start, connected, run, pause,
              reconnect, start, pause,
              reconnect, start, reconnect, pause,
              reconnect, start, connected, run, reconnect, pause}),
       "", 0},
      {"first run times out, then an attempt fails otherwise",
       {{"start", Outcome::returns, true}, {"run", Outcome::timeout, false}, {"start", Outcome::other, false}},
       lines({start, greeting, connected, run, reconnect, start}), "unexpected answer\n", 1},
      {"stop during a supervised run",
       {{"start", Outcome::returns, true}, {"run", Outcome::connection, false}, {"start", Outcome::returns, true},
        {"run", Outcome::stop, false}},
       lines({start, greeting, connected, run, reconnect, start, connected, run}), "", 130},
      {"stop during the first start", {{"start", Outcome::stop, false}}, start, "", 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    std::ostringstream err;
    int stop = 0;
    ScriptedClient client(c.script, out, stop);
    const SupervisionIo io{out, err, [&out] { out << "[pause]\n"; }, [] { return std::string("2026.01.02 03:04:05"); },
                           [&stop] { return stop; }};
    EXPECT_EQ(run_reader(client, "+4915112345678", [](const IncomingMessage&) {}, io), c.status);
    EXPECT_EQ(out.str(), c.transcript);
    EXPECT_EQ(err.str(), c.report);
    EXPECT_TRUE(client.script_used_up());
  }
}

TEST(Supervision, RegistersTheHandlerOnceAfterTheFirstStartAndKeepsTheOneClient) {
  std::ostringstream out;
  std::ostringstream err;
  int stop = 0;
  ScriptedClient client({{"start", Outcome::returns, true},
                         {"run", Outcome::connection, false},
                         {"start", Outcome::timeout, false},
                         {"start", Outcome::returns, true},
                         {"run", Outcome::returns, true}},
                        out, stop);
  int handled = 0;
  const SupervisionIo io{out, err, [] {}, [] { return std::string(); }, [&stop] { return stop; }};
  EXPECT_EQ(run_reader(client, "+1", [&handled](const IncomingMessage&) { ++handled; }, io), 0);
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
  const auto directory = std::filesystem::temp_directory_path() / "supervision_test_tdlib";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  TdlibSettings settings;
  settings.database_directory = (directory / "Telegram").string();
  settings.api_id = 1;
  settings.api_hash = "0123456789abcdef0123456789abcdef";
  settings.watched_channel_id = 1385294675;
  settings.now = td.now();
  auto client = open_tdlib_client(settings, {in, out, err, [](std::string&) { return false; }}, td.json_interface());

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
                         [] { return std::string("2026.01.02 03:04:05"); }, [&stop] { return stop; }};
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

}  // namespace
