#include "messaging/gap_fill.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messaging/client.h"

namespace {

using json = nlohmann::json;
using ::testing::ElementsAreArray;

// The chat id also appears spelled out in the expected error prefix of the bad-answer test, so the
// two must change together.
constexpr std::int64_t chat = -1001385294675;

// TDLib numbers a chat's server messages 2^20 apart.
constexpr std::int64_t nth(std::int64_t n) { return n << 20; }

// Inclusive range of message numbers, mapped to ids; ids(1, 3) gives nth(1), nth(2), nth(3).
std::vector<std::int64_t> ids(std::int64_t first, std::int64_t last) {
  std::vector<std::int64_t> all;
  for (std::int64_t n = first; n <= last; ++n) all.push_back(nth(n));
  return all;
}

// A chat's history as getChatHistory serves it: the messages below from_message_id (all of them
// from 0), newest first, `limit` at most, or as many as the next of `answer_sizes` says (TDLib
// answers with the locally known messages first).
struct FakeHistory {
  std::vector<std::int64_t> messages;  // the chat's message ids, oldest first
  std::vector<std::size_t> answer_sizes;
  std::vector<json> asked;

  // The date is derived from the message number (id / nth(1)), so each message object is distinct
  // and whole-object comparisons can tell them apart.
  static json message(std::int64_t id) {
    return {{"@type", "message"}, {"id", id}, {"chat_id", chat}, {"date", 1700000000 + id / nth(1)},
            {"content", {{"@type", "messageText"}, {"text", {{"@type", "formattedText"}, {"text", "post " + std::to_string(id)}}}}}};
  }

  json operator()(const json& query, const std::string&) {
    asked.push_back(query);
    const std::int64_t from = query.at("from_message_id");
    std::size_t size = query.at("limit");
    // The k-th query is capped by answer_sizes[k-1] while entries remain; after that only the
    // query's limit applies.
    if (asked.size() <= answer_sizes.size()) size = std::min(size, answer_sizes[asked.size() - 1]);
    json page = json::array();
    // Walks newest to oldest and keeps only ids strictly below from_message_id, so the boundary
    // message itself is never repeated.
    for (auto it = messages.rbegin(); it != messages.rend() && page.size() < size; ++it)
      if (from == 0 || *it < from) page.push_back(message(*it));
    return {{"@type", "messages"}, {"total_count", messages.size()}, {"messages", page}};
  }

  // The lambda captures this, so the FakeHistory must outlive the returned TdRequest.
  TdRequest ask() {
    return [this](const json& query, const std::string& what) { return (*this)(query, what); };
  }
};

std::vector<std::int64_t> ids_of(const FilledGap& gap) {
  std::vector<std::int64_t> found;
  for (const json& message : gap.messages) found.push_back(message.at("id"));
  return found;
}

std::vector<std::int64_t> froms(const FakeHistory& history) {
  std::vector<std::int64_t> found;
  for (const json& query : history.asked) found.push_back(query.at("from_message_id"));
  return found;
}

TEST(GapFill, PagesTheHistoryNewestFirstFromTheOldestIdReceived) {
  FakeHistory history{ids(1, 250), {}, {}};
  const FilledGap gap = fill_gap(history.ask(), chat, nth(30));
  EXPECT_EQ(gap.error, "");
  EXPECT_THAT(ids_of(gap), ElementsAreArray(ids(31, 250))) << "oldest first, the mark's own message not among them";
  // With limit 100 over 250 messages, the pages are 250..151, then 150..51, then 50..1; the third
  // holds the mark, so there is no fourth query.
  EXPECT_THAT(froms(history), ElementsAreArray({std::int64_t{0}, nth(151), nth(51)}));
  for (const json& query : history.asked)
    EXPECT_EQ(query, (json{{"@type", "getChatHistory"}, {"chat_id", chat}, {"from_message_id", query.at("from_message_id")},
                           {"offset", 0}, {"limit", 100}, {"only_local", false}}));
  EXPECT_EQ(gap.messages.front(), FakeHistory::message(nth(31))) << "TDLib's message objects, whole";
}

TEST(GapFill, StopsAtTheMarkAndAtTheChatsStart) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> messages;
    std::vector<std::size_t> answer_sizes;
    std::int64_t mark;
    std::vector<std::int64_t> filled;
    std::size_t requests;
  };
  std::vector<std::int64_t> without_mark = ids(1, 120);
  // Index 9 is nth(10); removing it leaves nth(9) as the first id below the mark.
  without_mark.erase(without_mark.begin() + 9);  // message 10, the mark's, was deleted
  const std::vector<Case> cases = {
      {"nothing since the mark", ids(1, 40), {}, nth(40), {}, 1},
      {"the mark on a page's last message", ids(1, 200), {}, nth(100), ids(101, 200), 2},
      {"the mark's message deleted: the next older one bounds the fill", without_mark, {}, nth(10), ids(11, 120), 2},
      {"ids jumping past the mark within a page", {nth(3), nth(9), nth(40), nth(41)}, {}, nth(20), {nth(40), nth(41)}, 1},
      {"the locally known first, then the rest", ids(1, 150), {3, 20}, nth(5), ids(6, 150), 4},
      {"pages of one", ids(1, 6), {1, 1, 1, 1, 1, 1}, nth(2), ids(3, 6), 5},
      {"an empty page before the mark: the chat's start", ids(50, 80), {}, nth(10), ids(50, 80), 2},
      {"an empty chat", {}, {}, nth(10), {}, 1},
      {"the mark at the chat's start", ids(1, 30), {}, 0, ids(1, 30), 2},
  };
  // A short page does not end the fill; only reaching the mark or an empty page does. With mark 0,
  // no id is below the mark, so the empty second page is what stops the fill.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHistory history{c.messages, c.answer_sizes, {}};
    const FilledGap gap = fill_gap(history.ask(), chat, c.mark);
    EXPECT_EQ(gap.error, "");
    EXPECT_THAT(ids_of(gap), ElementsAreArray(c.filled));
    EXPECT_EQ(history.asked.size(), c.requests);
  }
}

TEST(GapFill, FillsAGapOfAThousandMessagesInOrder) {
  FakeHistory history{ids(1, 1500), {}, {}};
  const FilledGap gap = fill_gap(history.ask(), chat, nth(500));
  EXPECT_THAT(ids_of(gap), ElementsAreArray(ids(501, 1500)));
  // Pages 1500..1401 through 600..501 reach down to but not past nth(501). The 11th query, from
  // nth(501), returns 500..401 and so reaches the mark.
  EXPECT_EQ(history.asked.size(), 11u) << "ten full pages, and the one that reaches the mark";
}

TEST(GapFill, AnAnswerThatIsNoPageOfHistoryEndsTheFillWithNothing) {
  struct Case {
    const char* name;
    std::size_t bad_answer;  // counted from 1
    json answer;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"refused at once", 1, {{"@type", "error"}, {"code", 400}, {"message", "CHAT_NOT_FOUND"}}, "400 CHAT_NOT_FOUND"},
      {"refused halfway", 3, {{"@type", "error"}, {"code", 500}, {"message", "Internal"}}, "500 Internal"},
      {"another object", 2, {{"@type", "ok"}}, "TDLib answered with \"ok\" instead of messages"},
      {"no list", 1, {{"@type", "messages"}, {"total_count", 0}}, "instead of messages"},
      {"a message without an id", 2, {{"@type", "messages"}, {"messages", json::array({json{{"@type", "message"}}})}}, "a message without an id"},
      // TDLib answering the same page again must not page for ever.
      {"a page that does not go back", 2, {{"@type", "messages"}, {"messages", json::array({FakeHistory::message(nth(400))})}},
       "messages that are not older than message " + std::to_string(nth(301))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHistory history{ids(1, 400), {}, {}};
    // The fake runs first so that asked counts this query, then its page is swapped for the bad
    // answer on the chosen call.
    const TdRequest ask = [&](const json& query, const std::string& what) {
      const json page = history(query, what);
      return history.asked.size() == c.bad_answer ? c.answer : page;
    };
    // Mark nth(1) means 400 messages need four pages, so any bad_answer up to 4 is reached.
    const FilledGap gap = fill_gap(ask, chat, nth(1));
    EXPECT_EQ(gap.error.rfind("the history of chat -1001385294675 could not be read: ", 0), 0u) << gap.error;
    EXPECT_NE(gap.error.find(c.error), std::string::npos) << gap.error;
    EXPECT_TRUE(gap.messages.empty()) << "a gap is handed over whole or not at all";
    // No query follows a bad answer.
    EXPECT_EQ(history.asked.size(), c.bad_answer);
  }
}

TEST(GapFill, TheRequestsOwnFailuresPassThrough) {
  FakeHistory history{ids(1, 400), {}, {}};
  const TdRequest ask = [&](const json& query, const std::string& what) {
    // Throws on the third query, after two pages were answered.
    if (history.asked.size() == 2) throw Stopped("stopped");
    return history(query, what);
  };
  EXPECT_THROW(fill_gap(ask, chat, nth(1)), Stopped);
  // Every call throws, so the first query already fails.
  const TdRequest lost = [](const json&, const std::string& what) -> json {
    throw ClientError(FailureKind::timeout, "no answer to " + what);
  };
  try {
    fill_gap(lost, chat, nth(1));
    FAIL() << "the time-out was swallowed";
  } catch (const ClientError& e) {
    EXPECT_EQ(e.kind(), FailureKind::timeout);
    // The exception text is built from the request's description argument, so this pins the
    // description fill_gap passes for its queries.
    EXPECT_STREQ(e.what(), "no answer to the history of a watched chat");
  }
}

}  // namespace
