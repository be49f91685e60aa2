/*
 * Each test builds a TdlibRouter on a FakeTdlib and drives it only through the router's public
 * calls. The first test runs one ask per Case through ask_once and checks the outcome, the second
 * at which it ended, and the warnings it left. The other two feed answers and updates in a
 * scripted order. They check that each answer finds its request, that session updates stay inside
 * the router, and that chat updates and new messages reach the UpdateReceiver in the order they
 * came.
 */
#include "messaging/tdlib_router.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_tdlib.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// How one ask ends, and when by the stand-in's clock: "answer ok at 200", "timeout: ... at 30".
struct Case {
  const char* name;
  bool in_handling;
  bool connected;  // the link stands when the ask begins
  // Called for every getRepliedMessage request with the count of asks so far, so a case can answer
  // the first ask differently from the retry.
  std::function<void(FakeTdlib&, const json& request, int asked)> tdlib;  // TDLib's side of each ask
  std::string outcome;
  std::vector<std::string> warnings = {};
  // Makes the router see a stop from the start, so the first stopping() call inside wait_for sets
  // the stop deadline.
  bool stop_at_once = false;
};

std::string ask_once(const Case& c) {
  FakeTdlib td;
  int asked = 0;
  bool stop = c.stop_at_once;
  td.on["getRepliedMessage"] = [&](const json& request) { c.tdlib(td, request, ++asked); };
  std::vector<std::string> warnings;
  td.clocks.stop_from = [&stop] { return stop ? 15 : 0; };
  ClientObserver nobody;
  UpdateReceiver nobody_else;
  TdlibRouter router(td.json_interface(), RouterSettings{}, td.clocks, nobody, nobody_else,
                     [&warnings](const std::string& text) { warnings.push_back(text); });
  router.create_instance();
  // The connection update is only queued here; the take_in below takes it in with no wait, because
  // until is already now and the wait is clamped to zero, so session().connected holds before the
  // ask begins.
  if (c.connected) td.update(FakeTdlib::connection("connectionStateReady"));
  router.take_in(router.now());
  std::string outcome;
  try {
    // The Handling lives inside the try, so handling_ drops back before any catch runs, and only
    // in-handling cases raise it at all.
    std::optional<TdlibRouter::Handling> handling;
    if (c.in_handling) handling.emplace(router);
    const json answer = router.ask({{"@type", "getRepliedMessage"}, {"chat_id", 1}, {"message_id", 2}},
                                   "the fetch of the replied-to message", std::int64_t{1700000000});
    outcome = "answer " + answer.value("@type", "");
  } catch (const Stopped& stopped) {
    outcome = std::string("stopped: ") + stopped.what();
  } catch (const LoginNeeded& ended) {
    outcome = "session ended";
  } catch (const ClientError& failure) {
    // A 429 that outlasts the patience inside a handling is thrown as FailureKind::other, which is
    // why that case reads "failure:" and the outside one reads "timeout:".
    outcome = std::string(failure.kind() == FailureKind::timeout ? "timeout: " : "failure: ") + failure.what();
  }
  // Warnings are compared in full for every case, so a case that lists none also proves that
  // nothing was warned.
  EXPECT_EQ(warnings, c.warnings);
  return outcome + " at " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(td.clocks.steady.time_since_epoch()).count());
}

TEST(TdlibRouter, EachWaitKeepsItsBudget) {
  const auto answer_after = [](FakeTdlib::Clock::duration after) {
    return [after](FakeTdlib& td, const json& request, int) { td.later(FakeTdlib::answer_object(request, {{"@type", "message"}}), after); };
  };
  const auto never = [](FakeTdlib&, const json&, int) {};
  const std::string held =
      "the fetch of the replied-to message has waited 30 seconds for Telegram, which holds requests back under its flood "
      "control (TDLib's \"Delay\" warnings); the reader keeps waiting up to 10 minutes";
  // Outside a handling with the link up, time does not count towards the 30 second time-out.
  // note_held warns once at 30, and the ask ends at the answer (200) or at the 10 minute patience
  // (600). Without the link, that time counts, and the ask fails at 30.
  const std::vector<Case> cases = {
      {"outside a handling, answered while the link stands", false, true, answer_after(200s), "answer message at 200", {held}},
      {"outside a handling, the link never comes", false, false, never,
       "timeout: no answer from Telegram within 30 seconds to the fetch of the replied-to message (not connected yet) at 30"},
      {"outside a handling, held while the link stands", false, true, never,
       "timeout: no answer from Telegram within 10 minutes to the fetch of the replied-to message (ready) at 600", {held}},
      {"inside a handling, only connected time counts", true, true,
       [](FakeTdlib& td, const json&, int) {
         // The fetch budget is 2 minutes of connected time: 60 seconds up to here, nothing while
         // connecting from 60 to 300, then 60 more, giving 360.
         td.later(FakeTdlib::connection("connectionStateConnecting"), 60s);
         td.later(FakeTdlib::connection("connectionStateReady"), 300s);
       },
       "timeout: no answer from Telegram within 2 minutes to the fetch of the replied-to message (ready) at 360"},
      {"a 429 is asked again after its wait", true, true,
       [](FakeTdlib& td, const json& request, int asked) {
         // The first ask gets retry after 45, so wait_out runs until 45 and the second ask is
         // answered then. Only then is the dated warning given, because ask received a date.
         if (asked == 1) return td.answer_error(request, 429, "Too Many Requests: retry after 45");
         td.answer(request, {{"@type", "message"}});
       },
       "answer message at 45",
       {"the message dated 1700000000 waits 45 seconds for Telegram's flood control before the fetch of the replied-to "
        "message is asked again"}},
      {"a 429 past the patience, inside a handling", true, true,
       [](FakeTdlib& td, const json& request, int) { td.answer_error(request, 429, "Too Many Requests: retry after 601"); },
       "failure: Telegram's flood control asks to wait 601 seconds before the fetch of the replied-to message may be asked "
       "again, longer than the reader waits (10 minutes from the first request) at 0"},
      {"a 429 past the patience, outside a handling", false, true,
       [](FakeTdlib& td, const json& request, int) { td.answer_error(request, 429, "Too Many Requests: retry after 601"); },
       "timeout: Telegram's flood control asks to wait 601 seconds before the fetch of the replied-to message may be asked "
       "again, longer than the reader waits (10 minutes from the first request) at 0"},
      {"a late answer is dropped", false, false,
       [](FakeTdlib& td, const json& request, int) {
         // The answer comes a second after the 30 second time-out has already failed the ask, so
         // no late answer can turn it into a success.
         td.later(FakeTdlib::answer_object(request, {{"@type", "message"}}), 31s);
       },
       "timeout: no answer from Telegram within 30 seconds to the fetch of the replied-to message (not connected yet) at 30"},
      {"a stop outside a handling ends the wait at once", false, true, never,
       "stopped: stopped before Telegram answered the fetch of the replied-to message at 0", {}, true},
      {"a stop inside a handling leaves the grace", true, true, never,
       "stopped: stopped before Telegram answered the fetch of the replied-to message at 5", {}, true},
      {"the session ends", true, true,
       [](FakeTdlib& td, const json& request, int) {
         // The 401 comes while the session logs out, so answer_of reports the session's end rather
         // than an error answer.
         td.update(FakeTdlib::authorization("authorizationStateLoggingOut"));
         td.answer_error(request, 401, "Unauthorized");
         td.update(FakeTdlib::authorization("authorizationStateClosed"));
       },
       "session ended at 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ask_once(c), c.outcome);
  }
}

// What the client's parts hear of the updates, in order: a chat update by its type, a new
// message as the record it was read into.
struct Heard final : UpdateReceiver {
  std::vector<std::string> updates;
  void chat_update(const json& update) override { updates.push_back(update.value("@type", "")); }
  void new_message(TdMessage message) override { updates.push_back("record " + std::to_string(message.id) + " " + message.text); }
};

// Answers find their own request however requests nest; updates go on in order.
TEST(TdlibRouter, AnswersReachTheirRequestsAndEverythingElseGoesOnInOrder) {
  FakeTdlib td;
  Heard heard;
  const std::vector<std::string>& updates = heard.updates;
  ClientObserver nobody;
  TdlibRouter router(td.json_interface(), RouterSettings{}, td.clocks, nobody, heard, [](const std::string&) {});
  router.create_instance();
  td.on["getChat"] = [&](const json& request) {
    // This new message comes before getChat's answer, which comes 2 seconds later. It is
    // dispatched while the request waits and reaches the receiver before request returns.
    td.update(FakeTdlib::new_message(FakeTdlib::message(1, 1, 1, FakeTdlib::text("first"))));
    td.later(FakeTdlib::answer_object(request, {{"@type", "chat"}}), 2s);
  };
  td.on["getMessage"] = [&](const json& request) {
    td.answer(request, {{"@type", "message"}});
    // Sent after getMessage's answer, so these updates are taken in during the next request's
    // wait; the connection update sets session().connected without being heard.
    td.update(FakeTdlib::connection("connectionStateReady"));
    td.update(FakeTdlib::new_chat(-1, {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", 1}}, "x"));
  };
  const json message = router.request({{"@type", "getMessage"}}, "a message");
  const json chat = router.request({{"@type", "getChat"}}, "a chat");
  EXPECT_EQ(message["@type"], "message");
  EXPECT_EQ(chat["@type"], "chat");
  EXPECT_TRUE(router.session().connected);
  // The order expected here is the order the updates were taken in, not the order the requests
  // were made.
  EXPECT_EQ(updates, (std::vector<std::string>{"updateNewChat", "record 1 first"}));
}

// With a taker of new messages, a new message of this instance reaches it as its record in its
// place among the other updates; one of another instance is dropped, as any of its events; one
// the quick way leaves alone (a fractional id) goes on as JSON, read in full.
TEST(TdlibRouter, NewMessagesReachTheirTakerInTheirPlaceAndAnotherInstancesAreDropped) {
  FakeTdlib td;
  Heard heard;
  const std::vector<std::string>& seen = heard.updates;
  ClientObserver nobody;
  TdlibRouter router(td.json_interface(), RouterSettings{}, td.clocks, nobody, heard, [](const std::string&) {}, true);
  router.create_instance();
  td.update(FakeTdlib::new_chat(-1, {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", 1}}, "x"));
  // With quick_messages on, this message is read the quick way and reaches the receiver as record
  // 7 without being parsed as full JSON.
  td.update(FakeTdlib::new_message(FakeTdlib::message(-1, 7, 1700000000, FakeTdlib::text("EURUSD BUY @ 1.1"))));
  json elsewhere = FakeTdlib::new_message(FakeTdlib::message(-1, 8, 1700000001, FakeTdlib::text("old instance")));
  // Client id 99 is not this router's, so take_in drops the event whichever way it is read.
  elsewhere["@client_id"] = 99;
  td.later(elsewhere, 1s);
  json fractional = FakeTdlib::new_message(FakeTdlib::message(-1, 9, 1700000002, FakeTdlib::text("id 9.5")));
  fractional["message"]["id"] = 9.5;
  td.later(fractional, 1s);
  td.later(FakeTdlib::connection("connectionStateReady"), 1s);
  td.later(FakeTdlib::new_message(FakeTdlib::message(-1, 10, 1700000003, FakeTdlib::text("after"))), 1s);
  // Four heard events are expected; the dropped one and the connection update are not among them,
  // and 10 seconds leaves room for the 1 second delays.
  router.wait_until([&seen] { return seen.size() >= 4; }, td.clocks.now() + 10s);
  EXPECT_EQ(seen, (std::vector<std::string>{"updateNewChat", "record 7 EURUSD BUY @ 1.1", "record 0 id 9.5", "record 10 after"}));
  EXPECT_TRUE(router.session().connected);
}

}  // namespace
