/*
 * Checks window_title against a table of facts and the titles they give. It then drives a
 * ServiceStatus with fake clocks through commands, a failed write, a lost link, a local day change
 * and two ends. It records every title shown, to check that each change is shown once and the
 * day's count restarts at midnight.
 */
#include "app/window_title.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/exit_status.h"
#include "app/service_status.h"
#include "testing/fake_clocks.h"

namespace {

// The facts, a row each, and the title they give.
TEST(WindowTitle, ShowsTheLinkTheDaysCommandsAndTheHeaviestTrouble) {
  struct Case {
    Link link;
    int commands;
    std::optional<Trouble> trouble;
    const char* title;
    // Empty by default, so the wait is left out; only the last row sets it, and its title puts the
    // wait before the trouble.
    const char* expert_wait = "";
  };
  // The logged-out row carries 12 commands and a trouble to show that neither reaches its title.
  const Case cases[] = {
      {Link::starting, 0, {}, "signal-reader: connecting\u2026"},
      {Link::starting, 0, Trouble::flood_wait, "signal-reader: connecting\u2026; trouble: held by flood control"},
      {Link::connected, 0, {}, "signal-reader: connected, no command yet today"},
      {Link::connected, 1, {}, "signal-reader: connected, 1 command today"},
      {Link::connected, 3, {}, "signal-reader: connected, 3 commands today"},
      {Link::connected, 3, Trouble::signal_file, "signal-reader: connected, 3 commands today; trouble: a signal file cannot be written"},
      {Link::connected, 3, Trouble::membership, "signal-reader: connected, 3 commands today; trouble: not in a watched channel"},
      {Link::reconnecting, 12, {}, "signal-reader: reconnecting\u2026, 12 commands today"},
      {Link::logged_out, 12, Trouble::membership, "signal-reader: logged out: start it once by hand"},
      {Link::connected, 3, Trouble::flood_wait,
       "signal-reader: connected, 3 commands today; waiting for the expert to take slot 1's command (12 s); trouble: held by "
       "flood control",
       "waiting for the expert to take slot 1's command (12 s)"},
  };
  for (const Case& c : cases) {
    StatusParts facts;
    facts.link = c.link;
    // since, channels and the long trouble text are filled but appear in no expected title: the
    // title takes only the trouble's kind.
    facts.since = "2026.12.16 09:30:00";
    facts.channels = {"Kestrave VIP"};
    facts.commands_today = c.commands;
    facts.trouble_kind = c.trouble;
    facts.trouble = c.trouble ? "its long text" : "";
    facts.expert_wait = c.expert_wait;
    EXPECT_EQ(window_title(facts), c.title);
  }
}

// Without a service manager (Windows), the status keeps its facts for the title all the same:
// each title once, when it changed; the day's count starts again at the local midnight, also
// while nothing is written; a logged-out end says what to do, any other end changes nothing.
TEST(WindowTitle, TheStatusShowsEachChangeOnceAndCountsTheLocalDay) {
  FakeClocks clocks;
  std::string& now = clocks.stamp;
  now = "2026.12.16 09:30:00";
  Clocks::Steady::time_point& clock = clocks.steady;
  ServiceStatus status({}, {"VIP"}, clocks);
  std::vector<std::string> titles;
  // Every title shown is collected, so the expected list below also proves that nothing is shown
  // twice.
  status.show_title_with([&titles](const std::string& title) { titles.push_back(title); });
  HandlingObserver& handling = status;
  const IncomingMessage message;
  status.link(true);
  handling.handled(message, {true, "/open X,BUY,0,0,0,-1,-1,1", "", 1});
  // A command whose signal file could not be written: the trouble joins the title but the count
  // stays at 1; the next command brings 2 and the trouble leaves the title.
  HandlingOutcome unwritten{true, "", "cannot create signal file \"CHANNEL_01.txt\": Permission denied", 1};
  unwritten.write_failure = unwritten.failure;
  handling.handled(message, unwritten);
  handling.handled(message, {true, "/close X,1", "", 1});
  // No title follows: nothing in the facts changed.
  status.waiting();
  status.link(false);
  // A second lost link gives no second reconnecting title.
  status.link(false);
  now = "2026.12.17 00:00:01";
  clock += std::chrono::seconds(5);  // the day is looked at every few seconds
  // With the stamp past midnight and the steady clock 5 s on, this call alone gives
  // "reconnecting…, no command yet today".
  status.waiting();
  status.link(true);
  handling.handled(message, {true, "/close X,2", "", 1});
  // A stopped end leaves the title as it was; only the logged-out end adds one.
  status.ended(stopped_status(2));
  status.ended(login_needed_status);
  EXPECT_EQ(titles, (std::vector<std::string>{
                        "signal-reader: connecting\u2026",
                        "signal-reader: connected, no command yet today",
                        "signal-reader: connected, 1 command today",
                        "signal-reader: connected, 1 command today; trouble: a signal file cannot be written",
                        "signal-reader: connected, 2 commands today",
                        "signal-reader: reconnecting\u2026, 2 commands today",
                        "signal-reader: reconnecting\u2026, no command yet today",
                        "signal-reader: connected, no command yet today",
                        "signal-reader: connected, 1 command today",
                        "signal-reader: logged out: start it once by hand",
                    }));
}

}  // namespace
