/*
 * Tests open_replay_client on JSON lines from read_json_lines. replay runs one input through a
 * client whose handler records each message as a Seen, fetches the replied message whenever the
 * message offers a fetch, and checks that is_connected turns from true to false across
 * run_until_disconnected. error_of returns the ReplayError text, or "no error". The cases cover
 * delivery with replies, error texts naming file and line, delivery before a bad line, and reply
 * lookup with rising, falling, shuffled and almost rising ids.
 */
#include "replay/replay_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

#include "replay/json_lines.h"

namespace {

struct Seen {
  std::int64_t id;
  std::string text;
  Destination destination;
  std::int64_t date;
  // The found message as "text@date", or nullopt when there was no fetch or it found nothing.
  // replied_id stays 0 in those cases.
  std::optional<std::string> replied_text;
  std::int64_t replied_id = 0;
};

std::vector<Seen> replay(const std::string& input) {
  std::istringstream in(input);
  // slots is declared before the client, so it outlives the client as open_replay_client requires.
  const Slots slots = built_in_slots();
  auto client = open_replay_client(read_json_lines(in, "test.jsonl"), slots);
  std::vector<Seen> seen;
  client->register_message_handler([&](const IncomingMessage& m) {
    std::optional<std::string> replied;
    std::int64_t replied_id = 0;
    if (m.fetch_replied)
      if (auto r = m.fetch_replied()) replied = r->text + "@" + std::to_string(r->date), replied_id = r->id;
    seen.push_back({m.id, m.text, m.destination, m.date, replied, replied_id});
  });
  client->start("");
  EXPECT_TRUE(client->is_connected());
  client->run_until_disconnected();
  EXPECT_FALSE(client->is_connected());
  return seen;
}

std::string error_of(const std::string& input) {
  try {
    replay(input);
  } catch (const ReplayError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(ReplayClient, DeliversMessagesInOrderWithTheirReplies) {
  // The blank line is skipped but still counted. A date of 1700000001.6 becomes 1700000002. Record
  // 3 has no text and gets "". Record 4 answers itself and finds nothing, because the client keeps
  // a message only after it has been handled. "secret" maps to PeerKind::other, and the CRLF
  // ending is accepted.
  const auto seen = replay(
      R"({"id": 1, "date": 1700000000, "peer": {"type": "channel", "id": 5}, "text": "post"})" "\n"
      "\n"
      R"({"id": 2, "date": 1700000001.6, "peer": {"type": "chat", "id": 6}, "text": "reply", "reply_to": 1})" "\n"
      R"({"id": 3, "date": 2, "peer": {"type": "user", "id": 7}, "reply_to": 99})" "\n"
      R"({"id": 4, "date": 3, "peer": {"type": "secret", "id": 8}, "text": null, "reply_to": 4})" "\r\n");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].text, "post");
  EXPECT_EQ(seen[0].destination.kind, PeerKind::peerChannel);
  EXPECT_EQ(seen[0].destination.id, 5);
  EXPECT_FALSE(seen[0].replied_text);
  EXPECT_EQ(seen[1].date, 1700000002);  // rounded to the nearest second
  EXPECT_EQ(seen[1].destination.kind, PeerKind::peerChat);
  EXPECT_EQ(seen[1].replied_text, "post@1700000000");
  EXPECT_EQ(seen[1].replied_id, 1);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].id, static_cast<std::int64_t>(i + 1)) << "the record's id";
  EXPECT_EQ(seen[2].destination.kind, PeerKind::peerUser);
  EXPECT_EQ(seen[2].text, "");
  EXPECT_FALSE(seen[2].replied_text) << "a reply to a message the file lacks finds nothing";
  EXPECT_EQ(seen[3].destination.kind, PeerKind::other);
  EXPECT_FALSE(seen[3].replied_text) << "only earlier lines are found";
}

TEST(ReplayClient, MalformedLinesSayWhere) {
  const std::string good = R"({"id": 1, "date": 1, "peer": {"type": "channel", "id": 5}})" "\n";
  struct Case { std::string input; std::string error; };
  const Case cases[] = {
      {good + "not json\n", "test.jsonl:2: not a valid JSON message"},
      {good + "[1]\n", "test.jsonl:2: expected a JSON object"},
      {good + R"({"date": 1, "peer": {"type": "channel", "id": 5}})", "test.jsonl:2: missing \"id\""},
      {good + R"({"id": "2", "date": 1, "peer": {"type": "channel", "id": 5}})", "test.jsonl:2: expected an integer for \"id\""},
      {good + R"({"id": 2, "date": "1", "peer": {"type": "channel", "id": 5}})", "test.jsonl:2: expected a number of seconds for \"date\""},
      {good + R"({"id": 2, "date": -1, "peer": {"type": "channel", "id": 5}})", "test.jsonl:2: \"date\" is before the Unix epoch"},
      {good + R"({"id": 2, "date": 1e300, "peer": {"type": "channel", "id": 5}})", "test.jsonl:2: \"date\" is out of range"},
      {good + R"({"id": 2, "date": 1, "peer": "channel"})", "test.jsonl:2: expected an object for \"peer\""},
      {good + R"({"id": 2, "date": 1, "peer": {"id": 5}})", "test.jsonl:2: expected a string for \"peer.type\""},
      {good + R"({"id": 2, "date": 1, "peer": {"type": "channel"}})", "test.jsonl:2: missing \"peer.id\""},
      {good + R"({"id": 2, "date": 1, "peer": {"type": "channel", "id": 5}, "text": 3})", "test.jsonl:2: expected a string for \"text\""},
      {good + R"({"id": 2, "date": 1, "peer": {"type": "channel", "id": 5}, "reply_to": "1"})", "test.jsonl:2: expected an integer for \"reply_to\""},
      {good + "{\"id\": 2, \"date\": 1, \"peer\": {\"type\": \"channel\", \"id\": 5}, \"text\": \"\xff\"}", "test.jsonl:2: not a valid JSON message"},
      {good + good, "test.jsonl:2: message id 1 is repeated"},
      {good + R"({"id": 18446744073709551615, "date": 1, "peer": {"type": "channel", "id": 5}})", "test.jsonl:2: \"id\" is out of range"},
  };
  for (const auto& c : cases) {
    const std::string error = error_of(c.input);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// Records are read one at a time, so message 1 is handled before "bad" is read and the throw ends
// the run.
TEST(ReplayClient, MessagesBeforeABadLineAreDelivered) {
  std::istringstream in(R"({"id": 1, "date": 1, "peer": {"type": "channel", "id": 5}, "text": "a"})" "\nbad\n");
  const Slots slots = built_in_slots();
  auto client = open_replay_client(read_json_lines(in, "f"), slots);
  int delivered = 0;
  client->register_message_handler([&](const IncomingMessage&) { ++delivered; });
  EXPECT_THROW(client->run_until_disconnected(), ReplayError);
  EXPECT_EQ(delivered, 1);
}

// Replies find the earlier message of their id however the ids come: rising (the usual case, and
// the quick one), falling, or shuffled, with gaps, negative ids, replies to ids not (yet) there,
// and a repeated id that comes long after the ids stopped rising.
TEST(ReplayClient, RepliesFindTheirMessageWhateverTheOrderOfIds) {
  // A fixed seed makes the shuffle and the choice of replies the same on every run.
  std::mt19937 random(3);
  for (const char* order : {"rising", "falling", "shuffled", "rising then one back"}) {
    std::vector<std::int64_t> ids;
    // The ids run from -600 to 8397 in steps of three, so every id is a multiple of three.
    for (std::int64_t i = 0; i < 3000; ++i) ids.push_back(i * 3 - 600);  // gaps, and negative ids too
    if (std::string_view(order) == "falling") std::reverse(ids.begin(), ids.end());
    if (std::string_view(order) == "shuffled") std::shuffle(ids.begin(), ids.end(), random);
    // The ids rise for 2001 messages and then fall once, so the client stops using its in-order
    // search only late in the run.
    if (std::string_view(order) == "rising then one back") std::swap(ids[2000], ids[2001]);
    std::string input;
    std::map<std::int64_t, std::string> expected;  // what each reply must find, by its id
    std::vector<std::int64_t> seen_ids;
    for (std::size_t n = 0; n < ids.size(); ++n) {
      const std::int64_t id = ids[n];
      // An earlier id (most often a recent one), an id to come, or one that is never there.
      std::int64_t answered = id + 1;
      // After the first message, about three in four replies answer an earlier id. Half of those
      // pick one of the last eight, and the rest pick any earlier id.
      if (n > 0 && random() % 4 != 0) {
        const std::size_t back = random() % 2 ? random() % std::min<std::size_t>(n, 8) : random() % n;
        answered = seen_ids[n - 1 - back];
        // Each record's text is "m" plus its id and its date is its id plus 1000, so id 3 is
        // expected as "m3@1003".
        expected[id] = "m" + std::to_string(answered) + "@" + std::to_string(answered + 1000);
      }
      input += R"({"id": )" + std::to_string(id) + R"(, "date": )" + std::to_string(id + 1000) +
               R"(, "peer": {"type": "channel", "id": 5}, "text": "m)" + std::to_string(id) + R"(", "reply_to": )" +
               std::to_string(answered) + "}\n";
      seen_ids.push_back(id);
    }
    const std::vector<Seen> seen = replay(input);
    ASSERT_EQ(seen.size(), ids.size()) << order;
    for (const Seen& s : seen) {
      const auto it = expected.find(s.id);
      if (it == expected.end()) EXPECT_FALSE(s.replied_text) << order << ": " << s.id;
      else EXPECT_EQ(s.replied_text, it->second) << order << ": " << s.id;
    }
    // A repeat of an early id, once the ids are out of order, is still caught.
    const std::string repeat = R"({"id": )" + std::to_string(ids[5]) + R"(, "date": 1, "peer": {"type": "channel", "id": 5}})" "\n";
    EXPECT_EQ(error_of(input + repeat), "test.jsonl:" + std::to_string(ids.size() + 1) + ": message id " +
                                            std::to_string(ids[5]) + " is repeated") << order;
  }
}
