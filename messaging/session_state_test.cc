/*
 * Checks SessionState against sequences of fake TDLib updates. In the table-driven test, each case
 * starts from a fresh state, applies its updates in order, then compares the authorization type,
 * the described link, connected, closed and is_closing. The second test shows that objects other
 * than the two session updates return false and leave the serial untouched, while a repeated
 * authorization state still counts as a new step.
 */
#include "messaging/session_state.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_tdlib.h"

namespace {

using json = nlohmann::json;

TEST(SessionState, FollowsTheAuthorizationAndTheLinkFromTheirUpdates) {
  struct Case {
    const char* name;
    std::vector<json> updates;
    std::string authorization;
    std::string described;
    bool connected, closed, closing;
  };
  const std::vector<Case> cases = {
      {"nothing yet", {}, "", "not connected yet", false, false, false},
      {"ready and connected", {FakeTdlib::authorization("authorizationStateReady"), FakeTdlib::connection("connectionStateReady")},
       "authorizationStateReady", "ready", true, false, false},
      {"updating counts as connected", {FakeTdlib::connection("connectionStateUpdating")}, "", "updating", true, false, false},
      {"the link drops", {FakeTdlib::connection("connectionStateReady"), FakeTdlib::connection("connectionStateConnecting")}, "",
       "connecting", false, false, false},
      {"through a proxy", {FakeTdlib::connection("connectionStateConnectingToProxy")}, "", "connecting to the proxy", false, false,
       false},
      {"no network", {FakeTdlib::connection("connectionStateWaitingForNetwork")}, "", "waiting for the network", false, false,
       false},
      {"logging out", {FakeTdlib::connection("connectionStateReady"), FakeTdlib::authorization("authorizationStateLoggingOut")},
       "authorizationStateLoggingOut", "ready", true, false, true},
      {"closing", {FakeTdlib::authorization("authorizationStateClosing")}, "authorizationStateClosing", "not connected yet", false,
       false, true},
      // A closed instance has no link, whatever comes after.
      {"closed", {FakeTdlib::connection("connectionStateReady"), FakeTdlib::authorization("authorizationStateClosed"),
                  FakeTdlib::connection("connectionStateReady")},
       "authorizationStateClosed", "ready", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionState state;
    // Every update in the table is a session update, so each one must be accepted.
    for (const json& update : c.updates) EXPECT_TRUE(apply_session_update(state, update));
    EXPECT_EQ(authorization_type(state), c.authorization);
    EXPECT_EQ(describe_connection(state.connection), c.described);
    EXPECT_EQ(state.connected, c.connected);
    EXPECT_EQ(state.closed, c.closed);
    EXPECT_EQ(is_closing(state), c.closing);
  }
}

TEST(SessionState, CountsEachAuthorizationUpdateAndIgnoresEverythingElse) {
  SessionState state;
  // A new chat update is a real TDLib shape that is still not a session update.
  EXPECT_FALSE(apply_session_update(state, FakeTdlib::new_chat(-1, {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", 1}}, "x")));
  EXPECT_FALSE(apply_session_update(state, json{{"@type", "ok"}}));
  EXPECT_EQ(state.authorization_serial, 0u);
  // The same state twice (a refused code asked again) is two steps.
  apply_session_update(state, FakeTdlib::authorization("authorizationStateWaitCode"));
  apply_session_update(state, FakeTdlib::authorization("authorizationStateWaitCode"));
  EXPECT_EQ(state.authorization_serial, 2u);
}

}  // namespace
