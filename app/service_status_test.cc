#include "app/service_status.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messaging/tdlib_client.h"
#include "testing/fake_clocks.h"
#include "testing/fake_tdlib.h"
#include "testing/notify_socket.h"
#include "testing/scripted_login.h"
#include "testing/test_folder.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

TEST(ServiceStatus, TheStatusLineHasOneFormat) {
  StatusParts parts;
  parts.channels = {"Kestrave VIP", "Gold Room"};
  EXPECT_EQ(status_line(parts), "starting; watching Kestrave VIP, Gold Room; last command: none");
  parts.link = Link::connected;
  parts.since = "2026.12.16 09:30:00";
  parts.last_command = "/close EURUSD,1700000000 at 2026.12.16 09:31:00 in slot 2";
  parts.trouble = "CHANNEL_02.txt: cannot be written";
  EXPECT_EQ(status_line(parts),
            "connected since 2026.12.16 09:30:00; watching Kestrave VIP, Gold Room; last command: /close EURUSD,1700000000 "
            "at 2026.12.16 09:31:00 in slot 2; trouble: CHANNEL_02.txt: cannot be written");
  parts.link = Link::reconnecting;
  parts.trouble.clear();
  EXPECT_EQ(status_line(parts).substr(0, 40), "reconnecting since 2026.12.16 09:30:00; ");
  parts.link = Link::logged_out;
  EXPECT_EQ(status_line(parts).substr(0, 12), "logged out; ");
}

TEST(ServiceStatus, TheHeaviestTroubleIsShownUntilItIsOver) {
  std::vector<std::string> sent;
  FakeClocks clocks;
  clocks.stamp = "T";
  ServiceStatus service({[&sent](const std::string& state) { sent.push_back(state); }, {}}, {"VIP"}, clocks);
  service.trouble(Trouble::flood_wait, "waits 30 seconds");
  service.trouble(Trouble::membership, "not in slot 1's channel");
  service.trouble(Trouble::signal_file, "CHANNEL_01.txt: cannot be written");
  service.trouble(Trouble::membership, "");
  service.command("/open X,BUY,0,0,0,-1,-1,1", 1);  // a written file ends that trouble
  service.trouble(Trouble::flood_wait, "");
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "STATUS=starting; watching VIP; last command: none; trouble: waits 30 seconds",
                      "STATUS=starting; watching VIP; last command: none; trouble: not in slot 1's channel",
                      "STATUS=starting; watching VIP; last command: none; trouble: CHANNEL_01.txt: cannot be written",
                      "STATUS=starting; watching VIP; last command: /open X,BUY,0,0,0,-1,-1,1 at T in slot 1; trouble: waits 30 seconds",
                      "STATUS=starting; watching VIP; last command: /open X,BUY,0,0,0,-1,-1,1 at T in slot 1",
                  }));
}

// While a slot holds a message back for its expert, the status says so, with how long the
// command has waited in the file, kept current from each wait; then it is gone again.
TEST(ServiceStatus, AWaitForTheExpertIsShownWithItsSecondsUntilItIsOver) {
  std::vector<std::string> sent;
  FakeClocks clocks;
  clocks.stamp = "T";
  Clocks::Steady::time_point& now = clocks.steady;
  ServiceStatus service({[&sent](const std::string& state) { sent.push_back(state); }, {}}, {"VIP", "Gold"}, clocks);
  HandoffObserver& handoff = service;
  handoff.expert_wait(1, now);
  now += 12s;
  service.waiting();
  service.waiting();  // nothing new to say
  handoff.expert_wait(2, now - 3s);
  handoff.expert_wait(1, std::nullopt);
  handoff.expert_wait(2, std::nullopt);
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "STATUS=starting; watching VIP, Gold; last command: none; waiting for the expert to take slot 1's command (0 s)",
                      "STATUS=starting; watching VIP, Gold; last command: none; waiting for the expert to take slot 1's command (12 s)",
                      "STATUS=starting; watching VIP, Gold; last command: none; waiting for the expert to take slot 1's command (12 s), "
                      "slot 2's command (3 s)",
                      "STATUS=starting; watching VIP, Gold; last command: none; waiting for the expert to take slot 2's command (3 s)",
                      "STATUS=starting; watching VIP, Gold; last command: none",
                  }));
}

// As the handling's observer: a command written is the last command and ends a signal file's
// trouble; a signal file that could not be written is that trouble; any other failure, or a
// message of another chat, changes nothing.
TEST(ServiceStatus, HearsTheHandlingsCommandsAndTheSignalFilesThatCouldNotBeWritten) {
  std::vector<std::string> sent;
  FakeClocks clocks;
  clocks.stamp = "T";
  ServiceStatus service({[&sent](const std::string& state) { sent.push_back(state); }, {}}, {"VIP", "Gold"}, clocks);
  HandlingObserver& handling = service;
  const IncomingMessage message;
  HandlingOutcome unwritten{true, "", "cannot create signal file \"CHANNEL_02.txt\": Permission denied", 2};
  unwritten.write_failure = unwritten.failure;
  handling.handled(message, unwritten);
  handling.handled(message, {true, "", "line 1 holds \"BUY\" or \"SELL\" but no \"@\": EURUSD BUY NOW", 1});
  handling.handled(message, {});
  handling.handled(message, {true, "/close EURUSD,1700000000", "", 1});
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "STATUS=starting; watching VIP, Gold; last command: none; trouble: cannot create signal file "
                      "\"CHANNEL_02.txt\": Permission denied",
                      "STATUS=starting; watching VIP, Gold; last command: /close EURUSD,1700000000 at T in slot 1",
                  }));
}

// The reader under a service manager, with the stand-in TDLib and a datagram socket of the
// test's own as NOTIFY_SOCKET: what systemd hears, and when by the client's clock.
class UnderSystemd : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fresh_test_folder("service_status_test");
    if (!notify_.open((directory_ / "notify").string(), 60000000)) GTEST_SKIP() << "no service manager on this system";
  }
  void TearDown() override {
    notify_.unset();
    std::filesystem::remove_all(directory_);
  }

  // What arrived on the socket so far, in order.
  const std::vector<std::string>& received() { return notify_.received(); }

  // One run of the reader as its main wires it, until SIGTERM at 210 s by the client's clock;
  // `heard` gets what is sent, with the time.
  int run(FakeTdlib& td, std::ostringstream& out, std::vector<std::pair<long, std::string>>& heard) {
    const auto seconds = [&td] { return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(td.clocks.steady.time_since_epoch()).count()); };
    const auto stop = [seconds] { return seconds() >= 210 ? 15 : 0; };
    ServiceManager manager = service_manager();
    if (manager.notify)
      manager.notify = [this, &heard, seconds, send = manager.notify](const std::string& state) {
        heard.emplace_back(seconds(), state);
        send(state);
        received();
      };
    td.clocks.stamp = "2026.12.16 09:30:00";
    td.clocks.stop_from = stop;
    td.clocks.wall = 1700000010;
    ServiceStatus service(manager, {"Kestrave VIP"}, td.clocks);
    TdlibSettings settings;
    settings.database_directory = (directory_ / "Telegram").string();
    settings.api_id = 1;
    settings.api_hash = "0123456789abcdef0123456789abcdef";
    const Slots slots{{1385294675, "Kestrave VIP", (directory_ / "CHANNEL_01.txt").string()}};
    settings.watched = SlotChats(slots);
    std::ostringstream err;
    SupervisionIo io{out, err, [] {}, td.clocks, &service};
    const EventHandler handler{{out, err, slots, td.clocks}, {&service}};
    ScriptedLogin login;
    auto client = open_tdlib_client(settings, td.clocks, login, err, td.json_interface(), &service);
    const int status = run_reader(*client, "+1", handler, io);
    service.waiting();
    client->close();
    return status;
  }

  // A logged-in session: a post is written, then a reply whose post takes 100 s to fetch while
  // the link stands.
  void script(FakeTdlib& td) {
    td.on["getOption"] = [&td](const json&) { td.log_in(); };
    td.on["openChat"] = [this, &td](const json& request) {
      for (const std::string& state : received()) ready_before_open = ready_before_open || state == "READY=1";
      if (td.requests("openChat").size() > 1) return td.answer_ok(request);
      td.answer_ok(request);
      td.update(FakeTdlib::new_message(FakeTdlib::message(-1001385294675, 1, 1700000001, FakeTdlib::text("EURUSD SELL @ 1.1"))));
      td.update(FakeTdlib::new_message(FakeTdlib::message(-1001385294675, 2, 1700000002, FakeTdlib::text("close"),
                                                          FakeTdlib::reply_to(-1001385294675, 1))));
    };
    td.on["getRepliedMessage"] = [&td](const json& request) {
      td.later(FakeTdlib::answer_object(request, FakeTdlib::message(-1001385294675, 1, 1700000001, FakeTdlib::text("EURUSD SELL @ 1.1"))),
               100s);
    };
    td.on["close"] = [&td](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };
  }

  bool ready_before_open = false;
  std::filesystem::path directory_;
  NotifySocket notify_;
};

TEST_F(UnderSystemd, ReadyAfterTheStartAStatusPerCommandAWatchdogFromEveryWaitAndTheStop) {
  FakeTdlib td;
  script(td);
  std::ostringstream out;
  std::vector<std::pair<long, std::string>> heard;

  EXPECT_EQ(run(td, out, heard), 143);

  EXPECT_FALSE(ready_before_open) << "READY=1 only once the first start has returned";
  std::vector<std::string> states;
  for (const auto& [at, state] : heard) states.push_back(state);
  EXPECT_EQ(received(), states) << "what was sent arrived on the socket";
  const auto find = [&heard](const std::string& start) {
    for (std::size_t i = 0; i < heard.size(); ++i)
      if (heard[i].second.rfind(start, 0) == 0) return i;
    return heard.size();
  };
  ASSERT_LT(find("READY=1"), heard.size());
  EXPECT_EQ(heard[find("STATUS=")].second, "STATUS=starting; watching Kestrave VIP; last command: none");
  EXPECT_LT(find("STATUS=connected since 2026.12.16 09:30:00; watching Kestrave VIP; last command: /open EURUSD,SELL,"),
            heard.size());
  EXPECT_LT(find("STATUS=connected since 2026.12.16 09:30:00; watching Kestrave VIP; last command: /close EURUSD,1700000001 at "
                 "2026.12.16 09:30:00 in slot 1"),
            heard.size());
  // Alive at least every third of the 60 s, also through the 100 s fetch.
  std::vector<long> pings;
  for (const auto& [at, state] : heard)
    if (state == "WATCHDOG=1") pings.push_back(at);
  ASSERT_FALSE(pings.empty());
  EXPECT_EQ(pings.front(), 0);
  for (std::size_t i = 1; i < pings.size(); ++i) EXPECT_LE(pings[i] - pings[i - 1], 20) << "after the ping at " << pings[i - 1];
  EXPECT_GE(pings.back(), 195);
  ASSERT_LT(find("STOPPING=1"), heard.size());
  EXPECT_GE(heard[find("STOPPING=1")].first, 210);

  // Without a service manager nothing is sent, and the console is the same.
  notify_.unset();
  FakeTdlib quiet;
  script(quiet);
  std::filesystem::remove_all(directory_ / "Telegram");
  std::ostringstream quiet_out;
  std::vector<std::pair<long, std::string>> none;
  EXPECT_EQ(run(quiet, quiet_out, none), 143);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(quiet_out.str(), out.str());
}

}  // namespace
