// Filling a gap of N messages (1,000 and 10,000) against a stand-in for TDLib's history: pages
// of 100, each answered as the JSON text TDLib writes and parsed as the client parses an answer,
// so the figure holds the parsing, the paging and the ordering, and no network.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "messaging/gap_fill.h"

namespace {

using nlohmann::json;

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

void BM_FillGap(benchmark::State& state) {
  const std::int64_t gap = state.range(0);
  const History history(gap + 50);  // the mark 50 messages into the chat
  for (auto _ : state) {
    std::size_t asked = 0;
    const TdRequest ask = [&](const json&, const std::string&) { return json::parse(history.pages.at(asked++)); };
    const FilledGap filled = fill_gap(ask, chat, std::int64_t{50} << 20);
    if (filled.messages.size() != static_cast<std::size_t>(gap)) state.SkipWithError("the fill lost messages");
    benchmark::DoNotOptimize(filled);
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
    const TdRequest ask = [&](const json&, const std::string&) { return pages.at(asked++); };
    const FilledGap filled = fill_gap(ask, chat, std::int64_t{50} << 20);
    if (filled.messages.size() != static_cast<std::size_t>(gap)) state.SkipWithError("the fill lost messages");
    benchmark::DoNotOptimize(filled);
  }
  state.SetItemsProcessed(state.iterations() * gap);
}

}  // namespace

BENCHMARK(BM_FillGap)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillGapParsedPages)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
