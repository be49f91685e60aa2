// Filling a gap of N messages (1,000 and 10,000) against a stand-in for TDLib's history: pages
// of 100, each answered as the JSON text TDLib writes and parsed as the client parses an answer,
// so the figure holds the parsing, the paging and the ordering, and no network. Then the same
// gap of 1,000 through the whole client, to the last post handed over and its mark kept.
//   gap_fill_bench [--gap N] [google-benchmark flags]
//   --gap N fills gaps of N posts instead (a few, for a quick check that the bench still runs).
//   GAP_BENCH_TMPFS (default /dev/shm) and GAP_BENCH_DISK (default the working directory) name
//   the folders of the client's session, where it keeps the marks; a folder of its own (named
//   with a random part, so that two runs never share one) is made in each and removed afterwards.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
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
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/benchmark_run.h"
#include "messaging/gap_fill.h"
#include "messaging/kept_marks.h"
#include "messaging/tdlib_client.h"
#include "testing/fake_tdlib.h"
#include "testing/scripted_login.h"
#include "testing/test_folder.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::int64_t chat = -1001385294675;

// A channel post as TDLib writes it, the fields of a real one.
std::string message_text(std::int64_t id) {
  return R"({"@type":"message","id":)" + std::to_string(id << 20) +
         R"(,"sender_id":{"@type":"messageSenderChat","chat_id":-1001385294675},"chat_id":-1001385294675,)"
         R"("sending_state":null,"scheduling_state":null,"is_outgoing":false,"is_pinned":false,"is_from_offline":false,)"
         R"("can_be_saved":true,"has_timestamped_media":true,"is_channel_post":true,"contains_unread_mention":false,"date":)" +
         std::to_string(1700000000 + id * 60) +
         R"(,"edit_date":0,"forward_info":null,"import_info":null,"interaction_info":{"@type":"messageInteractionInfo",)"
         R"("view_count":1,"forward_count":0,"reply_info":null,"reactions":null},"unread_reactions":[],"fact_check":null,)"
         R"("reply_to":null,"self_destruct_type":null,"self_destruct_in":0.0,"auto_delete_in":0.0,"via_bot_user_id":0,)"
         R"("author_signature":"Signals Desk","media_album_id":"0","effect_id":"0","restriction_info":null,)"
         R"("content":{"@type":"messageText","text":{"@type":"formattedText",)"
         R"("text":"EURUSD | SELL LIMIT @ 1.0900\nSL 1.0950\nTP1 1.0850\nTP2 1.0800\nTP3 1.0750\n\nRisk 1% per trade",)"
         R"("entities":[{"@type":"textEntity","offset":0,"length":6,"type":{"@type":"textEntityTypeBold"}}]},)"
         R"("link_preview":null,"link_preview_options":null},"reply_markup":null})";
}

// The history's pages as text, each newest first, in the order the fill asks for them.
struct History {
  std::vector<std::string> pages;  // pages[k] answers the k-th request
  explicit History(std::int64_t newest) {
    for (std::int64_t top = newest; top >= 0; top -= 100) {
      std::string page = R"({"@type":"messages","total_count":)" + std::to_string(newest) + R"(,"messages":[)";
      for (std::int64_t id = top; id > top - 100 && id >= 1; --id)
        page.append(id == top ? "" : ",").append(message_text(id));
      pages.push_back(page + "]}");
    }
  }
};

// One fill of the gap of `gap` posts below the mark, 50 posts into the chat, the pages asked of
// `ask`; false, with the run marked as measuring nothing, when the fill failed or lost a post.
bool filled_whole_gap(benchmark::State& state, const TdRequest& ask, std::int64_t gap) {
  // An ask past the last page throws; so does a page the fill cannot read.
  std::optional<FilledGap> filled;
  try {
    filled = fill_gap(ask, chat, std::int64_t{50} << 20);
  } catch (const std::exception& failure) {
    measured_nothing(state, failure.what());
    return false;
  }
  if (filled->messages.size() != static_cast<std::size_t>(gap)) {
    measured_nothing(state, "the fill lost messages: " + std::to_string(filled->messages.size()) + " of " + std::to_string(gap) +
                                (filled->error.empty() ? "" : " (" + filled->error + ")"));
    return false;
  }
  benchmark::DoNotOptimize(filled);
  return true;
}

void BM_FillGap(benchmark::State& state) {
  const std::int64_t gap = state.range(0);
  const History history(gap + 50);  // the mark 50 messages into the chat
  for (auto _ : state) {
    std::size_t asked = 0;
    if (!filled_whole_gap(state, [&](const json&, const std::string&) { return json::parse(history.pages.at(asked++)); }, gap))
      break;
  }
  state.SetItemsProcessed(state.iterations() * gap);
}

// The same without the parsing: the pages handed over as parsed objects (a copy each time),
// so that what the fill itself costs shows apart from what reading TDLib's text costs.
void BM_FillGapParsedPages(benchmark::State& state) {
  const std::int64_t gap = state.range(0);
  std::vector<json> pages;
  for (const std::string& page : History(gap + 50).pages) pages.push_back(json::parse(page));
  for (auto _ : state) {
    std::size_t asked = 0;
    if (!filled_whole_gap(state, [&](const json&, const std::string&) { return pages.at(asked++); }, gap)) break;
  }
  state.SetItemsProcessed(state.iterations() * gap);
}

// The gap through the client, as at the start after a week away: the mark 50 posts into the
// channel, TDLib handing over the newest post alone (a channel difference too long), and the run
// paging the history through the router, handing over every post of the gap (translation, the
// late warning) to a handler that counts them, and keeping the mark after each, flushed to the
// disk. From the start to the close; the stand-in's clock makes no wait real.
void BM_FillGapThroughTheClient(benchmark::State& state, const fs::path& folder) {
  const std::int64_t gap = state.range(0);
  const std::int64_t newest = gap + 51;
  std::vector<json> posts;
  for (std::int64_t id = 1; id <= newest; ++id) posts.push_back(json::parse(message_text(id)));
  const fs::path session = folder / "Telegram";
  for (auto _ : state) {
    state.PauseTiming();
    try {
      fs::remove_all(folder);
      fs::create_directories(session);
      std::ofstream mark(mark_path(session.string(), 1), std::ios::binary);
      if (!(mark << mark_text({chat, std::int64_t{50} << 20}) << std::flush))
        throw std::runtime_error("cannot write the mark " + mark_path(session.string(), 1));
      mark.close();
      FakeTdlib td;
      for (std::int64_t id = 1; id < newest; ++id) td.history.add(posts[id - 1]);
      td.on["getOption"] = [&td, &posts, newest](const json&) {
        for (json& update : FakeTdlib::logged_in_session()) td.update(std::move(update));
        td.update(FakeTdlib::chat_last_message(chat));
        td.update(td.history.deliver(posts[newest - 1]));
        td.update(FakeTdlib::chat_last_message(chat, posts[newest - 1]));
      };
      td.on["loadChats"] = [&td](const json& request) { td.answer_error(request, 404, "Not Found"); };
      td.on["openChat"] = [&td](const json& request) { td.answer_ok(request); };
      td.on["close"] = [&td](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };
      std::int64_t handed = 0;
      TdlibSettings settings;
      settings.database_directory = session.string();
      settings.api_id = 1;
      settings.api_hash = "0123456789abcdef0123456789abcdef";
      settings.watched = SlotChats(Slots{{1385294675, "Kestrave VIP", "CHANNEL_01.txt"}});
      td.clocks.stop_from = [&] { return handed > gap && td.idle() ? 15 : 0; };
      td.clocks.wall = 1700000000 + 7 * 86400;  // a week on
      ScriptedLogin login;
      std::ostringstream err;
      auto client = open_tdlib_client(std::move(settings), td.clocks, login, err, td.json_interface());
      client->register_message_handler([&handed](const IncomingMessage&) { ++handed; });
      state.ResumeTiming();
      client->start("+1");
      client->run_until_disconnected();
      client->close();
      state.PauseTiming();
      if (handed != gap + 1) {
        const std::string said = err.str();
        measured_nothing(state, "the client handed over " + std::to_string(handed) + " of the " + std::to_string(gap + 1) +
                                    " posts" + (said.empty() ? "" : " (it said: " + said.substr(0, said.find('\n')) + ")"));
        break;
      }
      client.reset();
    } catch (const std::exception& failure) {
      measured_nothing(state, failure.what());
      break;
    }
    state.ResumeTiming();
  }
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * gap);
  state.SetLabel(folder.string());
}

// Takes --gap N from the command line (before Google Benchmark sees it); nothing when it is
// not given, -1 after a line on stderr when N is no count above 0.
std::optional<std::int64_t> gap_option(int& argc, char** argv) {
  std::optional<std::int64_t> gap;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--gap") continue;
    const std::string_view given = i + 1 < argc ? argv[i + 1] : "";
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), value);
    if (given.empty() || error != std::errc() || end != given.data() + given.size() || value <= 0) {
      std::cerr << "gap_fill_bench: --gap takes a number of posts above 0, got '" << given << "'\n";
      return -1;
    }
    gap = value;
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    --i;
  }
  return gap;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::int64_t> gap = gap_option(argc, argv);
  if (gap == -1) return 2;
  if (!take_benchmark_flags(argc, argv)) return 2;
  const std::vector<std::int64_t> gaps = gap ? std::vector<std::int64_t>{*gap} : std::vector<std::int64_t>{1000, 10000};
  const std::int64_t client_gap = gap.value_or(1000);
  auto* fill = benchmark::RegisterBenchmark("BM_FillGap", BM_FillGap)->Unit(benchmark::kMillisecond);
  for (const std::int64_t size : gaps) fill->Arg(size);
  benchmark::RegisterBenchmark("BM_FillGapParsedPages", BM_FillGapParsedPages)->Arg(client_gap)->Unit(benchmark::kMillisecond);
  // On tmpfs the figure is the client's; on the disk each post's mark waits for two flushes.
  const BenchFolders folders("gap_fill_bench", "GAP_BENCH_TMPFS", "GAP_BENCH_DISK");
  if (!folders.made()) return 1;
  for (const auto& [name, folder] : folders.places()) {
    auto* registered =
        benchmark::RegisterBenchmark(("BM_FillGapThroughTheClient/" + name).c_str(), BM_FillGapThroughTheClient, folder);
    registered->Arg(client_gap)->UseRealTime()->Unit(benchmark::kMillisecond);
    if (name == "disk") registered->Iterations(3);
  }
  return run_benchmarks("gap_fill_bench");
}
