// The live path in one process: from TDLib handing out a full updateNewMessage (as JSON text,
// every field that TDLib 1.8.67 writes) to the signal file closed, through the real client and
// handler, against the bare write of the same file. Prints the median and the 99th percentile of
// what ours adds, with warm caches (messages back to back) and with a pause between messages.
//   live_path_bench [MESSAGES [PAUSE_MS]]    (defaults: 20000 and 50; 1000 messages after a pause)
// It works in a folder of its own (named with a random part) in LIVE_BENCH_TMPFS (default
// /dev/shm, for the disk's time not to drown ours), each run of the client in a fresh session
// folder: a kept mark left by an earlier run would make the client fill the gap from the history
// instead of handing the posts over. A run in which a post does not reach the signal file ends
// the bench with one line saying so and status 1; a bad argument, with status 2.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/tdlib_post.h"
#include "intake/event_handler.h"
#include "intake/signal_file.h"
#include "messaging/tdlib_client.h"
#include "testing/fake_clocks.h"
#include "testing/scripted_login.h"
#include "testing/test_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t channel_id = 1385294675;

struct Figures {
  double median_us, p99_us;
};

// Of a list that is not empty.
Figures percentiles(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 99 / 100)]};
}

// Runs `count` posts through the client, in a fresh session in `folder`; returns, per message, the
// microseconds from TDLib's hand-out to the signal file closed. Throws std::runtime_error when a
// post did not reach the signal file.
std::vector<double> live_path(const std::filesystem::path& folder, int count, std::chrono::milliseconds pause) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<std::string> queue = {
      R"({"@type":"updateAuthorizationState","authorization_state":{"@type":"authorizationStateReady"},"@client_id":1})",
      R"({"@type":"updateSupergroup","supergroup":{"@type":"supergroup","id":1385294675,"status":{"@type":"chatMemberStatusMember","member_until_date":0},"is_channel":true},"@client_id":1})",
      R"({"@type":"updateNewChat","chat":{"@type":"chat","id":-1001385294675,"type":{"@type":"chatTypeSupergroup","supergroup_id":1385294675,"is_channel":true},"title":"Kestrave VIP"},"@client_id":1})",
      R"({"@type":"updateConnectionState","state":{"@type":"connectionStateReady"},"@client_id":1})"};
  std::size_t next = 0;
  int posted = 0;
  Clock::time_point handed_out{};
  std::vector<double> added;
  std::string open_answer;
  TdJson td;
  td.create_client_id = [] { return 1; };
  td.send = [&](int, const char* request) {
    const std::string text(request);
    if (text.find("\"openChat\"") != std::string::npos) {
      const auto at = text.find("\"@extra\":");
      open_answer = R"({"@type":"ok","@client_id":1,"@extra":)" + text.substr(at + 9, text.find_first_of(",}", at + 9) - at - 9) + "}";
      queue.push_back(open_answer);
    }
    if (text.find("\"close\"") != std::string::npos)
      queue.push_back(R"({"@type":"updateAuthorizationState","authorization_state":{"@type":"authorizationStateClosed"},"@client_id":1})");
  };
  std::string current;
  td.receive = [&](double) -> const char* {
    if (next < queue.size()) return queue[next++].c_str();
    if (posted == count) return nullptr;
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    ++posted;
    current = tdlib_post_update(-1000000000000 - channel_id, std::int64_t{posted} << 20, 1700000000 + posted, 1);
    handed_out = Clock::now();
    return current.c_str();
  };
  td.execute = [](const char*) { return R"({"@type":"ok"})"; };
  td.set_log_message_callback = [](int, td_log_message_callback_ptr) {};

  std::ofstream console(folder / "console.txt");
  std::ostringstream complaints;  // the handler's reports of failed handlings, and the client's warnings
  const std::string file = (folder / "CHANNEL_01.txt").string();
  // The real steady clock and time stamps; a wall clock on which each post is handed out as it is posted.
  FakeClocks clocks;
  clocks.real_time = true;
  clocks.stamp_from = [] { return system_clocks().time_stamp(); };
  clocks.wall_from = [&] { return std::int64_t{1700000000} + posted; };
  clocks.stop_from = [&] { return posted == count && next >= queue.size() ? 15 : 0; };
  const Slots slots{{channel_id, "Kestrave VIP", file}};
  const HandlerOutput output{console, complaints, slots, clocks,
                             [&](const std::string& path, std::string_view line) {
                               write_signal_file(path, line);
                               added.push_back(std::chrono::duration<double, std::micro>(Clock::now() - handed_out).count());
                             }};
  TdlibSettings settings;
  settings.database_directory = (folder / "Telegram").string();
  settings.watched = SlotChats(slots);
  ScriptedLogin login;
  auto client = open_tdlib_client(settings, clocks, login, complaints, td);
  client->register_message_handler(EventHandler{output, {}});
  client->start("+1");
  client->run_until_disconnected();
  client.reset();
  if (added.size() != static_cast<std::size_t>(count)) {
    const std::string said = complaints.str();
    throw std::runtime_error(std::to_string(count - static_cast<int>(added.size())) + " of " + std::to_string(count) +
                             " posts did not reach the signal file" +
                             (said.empty() ? "" : " (the first complaint: " + said.substr(0, said.find('\n')) + ")"));
  }
  return added;
}

// The same writes and nothing else.
std::vector<double> bare_writes(const std::filesystem::path& folder, int count, std::chrono::milliseconds pause) {
  const std::string file = (folder / "CHANNEL_01.txt").string();
  std::vector<double> spent;
  for (int i = 1; i <= count; ++i) {
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    const std::string line = "/open EURUSD,SELL,1.0900,1.0950,1.0850,1.0800,1.0750," + std::to_string(1700000000 + i);
    const Clock::time_point start = Clock::now();
    write_signal_file(file, line);
    spent.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return spent;
}

void report(const std::string& name, const std::string& tag, const std::filesystem::path& folder, int count,
            std::chrono::milliseconds pause) {
  // Alternate the two, so that both see the same machine; each run of the client in a session of its own.
  std::vector<double> ours, bare;
  for (int round = 0; round < 4; ++round) {
    const int share = count * (round + 1) / 4 - count * round / 4;
    if (share == 0) continue;
    const std::filesystem::path run = folder / (tag + "_run_" + std::to_string(round + 1));
    for (double v : live_path(run, share, pause)) ours.push_back(v);
    for (double v : bare_writes(run, share, pause)) bare.push_back(v);
  }
  const Figures o = percentiles(ours), b = percentiles(bare);
  std::printf("%-24s %6zu msgs  ours: median %7.2f us  p99 %7.2f us | bare write: median %7.2f us  p99 %7.2f us | added: median %7.2f us  p99 %7.2f us\n",
              name.c_str(), ours.size(), o.median_us, o.p99_us, b.median_us, b.p99_us, o.median_us - b.median_us, o.p99_us - b.p99_us);
}

// A count from the command line: a whole number of at least `least`, or nothing.
std::optional<int> count_argument(std::string_view text, int least) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least) return std::nullopt;
  return value;
}

constexpr const char* usage = "usage: live_path_bench [MESSAGES [PAUSE_MS]]";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << usage << "\n  MESSAGES (default 20000) back to back, then at most 1000 of them PAUSE_MS (default 50) apart;"
                          "\n  LIVE_BENCH_TMPFS names the folder to work in (default /dev/shm)\n";
    return 0;
  }
  if (args.size() > 2) {
    std::cerr << "live_path_bench: too many arguments (" << usage << ")\n";
    return 2;
  }
  const std::optional<int> count = args.empty() ? 20000 : count_argument(args[0], 1);
  if (!count) {
    std::cerr << "live_path_bench: MESSAGES is a number of messages above 0, got '" << args[0] << "' (" << usage << ")\n";
    return 2;
  }
  const std::optional<int> pause_ms = args.size() < 2 ? 50 : count_argument(args[1], 0);
  if (!pause_ms) {
    std::cerr << "live_path_bench: PAUSE_MS is a whole number of milliseconds, got '" << args[1] << "' (" << usage << ")\n";
    return 2;
  }
  const char* given = std::getenv("LIVE_BENCH_TMPFS");
  const std::filesystem::path base = given != nullptr && *given != '\0'           ? std::filesystem::path(given)
                                     : std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                                 : std::filesystem::temp_directory_path();
  std::filesystem::path folder;
  try {
    folder = fresh_test_folder("live_path_bench", base);
  } catch (const std::filesystem::filesystem_error& failure) {
    std::cerr << "live_path_bench: cannot make a folder in " << base << " (LIVE_BENCH_TMPFS): " << failure.code().message() << "\n";
    return 1;
  }
  int status = 0;
  try {
    report("warm (back to back)", "warm", folder, *count, std::chrono::milliseconds(0));
    report(std::to_string(*pause_ms) + " ms between messages", "paused", folder, std::min(*count, 1000),
           std::chrono::milliseconds(*pause_ms));
  } catch (const std::exception& failure) {
    std::cout.flush();
    std::cerr << "live_path_bench: measured nothing: " << failure.what() << "\n";
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
