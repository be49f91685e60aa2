// A driver for callgrind's count of instructions per message on the live path: COUNT posts of the
// watched channel, each a full updateNewMessage as TDLib writes it, through the real client and
// handler to the signal file and the slot's mark, in a fresh session folder; with `reply`, each
// post is followed by a reply that closes half of it, whose post the client fetches
// (getRepliedMessage, answered at once). bench/instructions_per_message.sh runs it under
// callgrind at two counts and takes the difference, so that the start's cost drops out.
//   client_instructions post|reply COUNT [FOLDER]    (FOLDER: default /dev/shm)
// Ends with status 1 and one line when a message did not reach the signal file, 2 for a bad
// argument.
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/tdlib_post.h"
#include "intake/event_handler.h"
#include "intake/signal_file.h"
#include "messaging/tdlib_client.h"
#include "testing/fake_clocks.h"
#include "testing/scripted_login.h"
#include "testing/test_folder.h"

namespace {

constexpr std::int64_t channel_id = 1385294675;
constexpr std::int64_t channel_chat = -1001385294675;

// A reply of the channel to its post `post_id`, as TDLib writes the fields the client reads.
std::string reply_update(std::int64_t message_id, std::int64_t post_id, std::int64_t date) {
  const std::string chat = std::to_string(channel_chat);
  return R"({"@type":"updateNewMessage","message":{"@type":"message","id":)" + std::to_string(message_id) +
         R"(,"sender_id":{"@type":"messageSenderChat","chat_id":)" + chat + R"(},"chat_id":)" + chat +
         R"(,"sending_state":null,"scheduling_state":null,"is_outgoing":false,"is_channel_post":true,"date":)" +
         std::to_string(date) +
         R"(,"reply_to":{"@type":"messageReplyToMessage","chat_id":)" + chat + R"(,"message_id":)" + std::to_string(post_id) +
         R"(,"quote":null,"origin":null,"origin_send_date":0,"content":null},)"
         R"("content":{"@type":"messageText","text":{"@type":"formattedText","text":"TP1 hit, close half and move SL to entry",)"
         R"("entities":[]},"link_preview":null,"link_preview_options":null},"reply_markup":null},"@client_id":1})";
}

// The answer to getRepliedMessage: the post, as the fetch gets it.
std::string replied_answer(const std::string& extra, std::int64_t post_id, std::int64_t date) {
  return R"({"@type":"message","id":)" + std::to_string(post_id) + R"(,"chat_id":)" + std::to_string(channel_chat) +
         R"(,"is_outgoing":false,"is_channel_post":true,"date":)" + std::to_string(date) +
         R"(,"reply_to":null,"content":{"@type":"messageText","text":{"@type":"formattedText",)"
         R"("text":"EURUSD | SELL LIMIT @ 1.0900\nSL 1.0950\nTP1 1.0850","entities":[]}},"@client_id":1,"@extra":)" + extra + "}";
}

// The @extra of a request, as the client numbers them.
std::string extra_of(const std::string& request) {
  const auto at = request.find("\"@extra\":");
  return request.substr(at + 9, request.find_first_of(",}", at + 9) - at - 9);
}

// Runs the messages through the client; returns how many commands reached the signal file.
int run(const std::filesystem::path& folder, int count, bool replies) {
  std::vector<std::string> queue = {
      R"({"@type":"updateAuthorizationState","authorization_state":{"@type":"authorizationStateReady"},"@client_id":1})",
      R"({"@type":"updateSupergroup","supergroup":{"@type":"supergroup","id":1385294675,"status":{"@type":"chatMemberStatusMember","member_until_date":0},"is_channel":true},"@client_id":1})",
      R"({"@type":"updateNewChat","chat":{"@type":"chat","id":-1001385294675,"type":{"@type":"chatTypeSupergroup","supergroup_id":1385294675,"is_channel":true},"title":"Kestrave VIP"},"@client_id":1})",
      R"({"@type":"updateConnectionState","state":{"@type":"connectionStateReady"},"@client_id":1})"};
  const int messages = replies ? 2 * count : count;
  std::size_t next = 0;
  int handed_out = 0;
  std::string current;
  TdJson td;
  td.create_client_id = [] { return 1; };
  td.send = [&](int, const char* request) {
    const std::string text(request);
    if (text.find("\"openChat\"") != std::string::npos)
      queue.push_back(R"({"@type":"ok","@client_id":1,"@extra":)" + extra_of(text) + "}");
    if (text.find("\"getRepliedMessage\"") != std::string::npos) {
      // Post n has the id 2n-1 (shifted as TDLib numbers them), its reply 2n.
      const std::int64_t reply_id = std::stoll(text.substr(text.find("\"message_id\":") + 13));
      const std::int64_t post_id = reply_id - (std::int64_t{1} << 20);
      queue.push_back(replied_answer(extra_of(text), post_id, 1700000000 + (post_id >> 20)));
    }
    if (text.find("\"close\"") != std::string::npos)
      queue.push_back(R"({"@type":"updateAuthorizationState","authorization_state":{"@type":"authorizationStateClosed"},"@client_id":1})");
  };
  td.receive = [&](double) -> const char* {
    if (next < queue.size()) return queue[next++].c_str();
    if (handed_out == messages) return nullptr;
    ++handed_out;
    const std::int64_t id = std::int64_t{handed_out} << 20;
    const bool reply = replies && handed_out % 2 == 0;
    current = reply ? reply_update(id, id - (std::int64_t{1} << 20), 1700000000 + handed_out)
                    : tdlib_post_update(channel_chat, id, 1700000000 + handed_out, 1);
    return current.c_str();
  };
  td.execute = [](const char*) { return R"({"@type":"ok"})"; };
  td.set_log_message_callback = [](int, td_log_message_callback_ptr) {};

  std::ofstream console(folder / "console.txt");
  std::ostringstream complaints;
  int written = 0;
  FakeClocks clocks;
  clocks.real_time = true;
  clocks.stamp = "2026.12.16 09:30:00";
  clocks.wall_from = [&] { return std::int64_t{1700000000} + handed_out; };
  clocks.stop_from = [&] { return handed_out == messages && next >= queue.size() ? 15 : 0; };
  const Slots slots{{channel_id, "Kestrave VIP", (folder / "CHANNEL_01.txt").string()}};
  const HandlerOutput output{console, complaints, slots, clocks,
                             [&](const std::string& path, std::string_view line) {
                               write_signal_file(path, line);
                               ++written;
                             }};
  TdlibSettings settings;
  settings.database_directory = (folder / "Telegram").string();
  settings.watched = SlotChats(slots);
  ScriptedLogin login;
  auto client = open_tdlib_client(settings, clocks, login, complaints, td);
  client->register_message_handler(EventHandler{output, {}});
  client->start("+1");
  client->run_until_disconnected();
  client->close();
  if (written != messages) {
    const std::string said = complaints.str();
    throw std::runtime_error(std::to_string(messages - written) + " of " + std::to_string(messages) +
                             " messages wrote no command" + (said.empty() ? "" : " (" + said.substr(0, said.find('\n')) + ")"));
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = "usage: client_instructions post|reply COUNT [FOLDER]";
  if (argc < 3 || argc > 4 || (std::string_view(argv[1]) != "post" && std::string_view(argv[1]) != "reply")) {
    std::cerr << "client_instructions: " << usage << "\n";
    return 2;
  }
  int count = 0;
  const std::string_view count_text = argv[2];
  const auto [end, error] = std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
  if (error != std::errc() || end != count_text.data() + count_text.size() || count < 1) {
    std::cerr << "client_instructions: COUNT is a number of messages above 0, got '" << count_text << "'\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = fresh_test_folder("client_instructions", argc == 4 ? argv[3] : "/dev/shm");
    const int written = run(folder, count, std::string_view(argv[1]) == "reply");
    std::filesystem::remove_all(folder);
    std::cout << "client_instructions: " << written << " commands written\n";
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "client_instructions: measured nothing: " << failure.what() << "\n";
    return 1;
  }
}
