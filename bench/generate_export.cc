// generate_export: writes a large Telegram Desktop chat export (result.json) of a signal channel,
// for measuring how fast signal-replay reads one. The same arguments give the same file.
//   generate_export FILE [MEGABYTES] [--messages N] [--one-line] [--json-lines TWIN]
// MEGABYTES (default 100) sets the size; --messages N stops after N messages instead; --one-line
// writes the same export without line breaks, as tools that squeeze JSON leave it; --json-lines
// also writes TWIN, the export's messages as JSON lines (service entries left out), whose replay
// prints the same console lines, so that the two readers can be compared on the same content.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr std::int64_t first_date = 1672567200;  // 2023-01-01

// A fixed linear congruential generator: the same file on every platform.
std::uint64_t state = 0x2545F4914F6CDD1DULL;
std::uint64_t random_below(std::uint64_t bound) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return (state >> 33) % bound;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.append(1, '\\').push_back(c);
    else if (c == '\n') out.append("\\n");
    else out.push_back(c);
  }
  return out + "\"";
}

std::string price(std::uint64_t base, std::uint64_t spread) {
  const std::uint64_t value = base + random_below(spread);
  return std::to_string(value / 10000) + "." + std::to_string(10000 + value % 10000).substr(1);
}

/// One "text" part: a plain string, or a formatted part as Telegram Desktop writes it.
struct Part {
  std::string_view type;  // "plain" for a bare string
  std::string text;
};

void write_text(std::ostream& out, const std::vector<Part>& parts) {
  if (parts.size() == 1 && parts[0].type == "plain") {
    out << "   \"text\": " << quoted(parts[0].text) << ",\n";
  } else {
    out << "   \"text\": [\n";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const Part& p = parts[i];
      if (p.type == "plain") out << "    " << quoted(p.text);
      else out << "    {\n     \"type\": \"" << p.type << "\",\n     \"text\": " << quoted(p.text) << "\n    }";
      out << (i + 1 < parts.size() ? ",\n" : "\n");
    }
    out << "   ],\n";
  }
  out << "   \"text_entities\": [";
  for (std::size_t i = 0; i < parts.size(); ++i)
    out << (i ? "," : "") << "\n    {\n     \"type\": \"" << parts[i].type << "\",\n     \"text\": " << quoted(parts[i].text)
        << "\n    }";
  out << (parts.empty() ? "]\n" : "\n   ]\n");
}

void write_head(std::ostream& out, std::int64_t id, std::string_view type, std::int64_t date, bool first) {
  out << (first ? "" : ",\n") << "  {\n   \"id\": " << id << ",\n   \"type\": \"" << type << "\",\n   \"date\": \"2023-01-01T00:00:00\",\n"
      << "   \"date_unixtime\": \"" << date << "\",\n";
}

// Where the JSON-lines twin goes, when asked for.
std::ofstream* twin = nullptr;
constexpr std::int64_t channel_id = 1385294675;

void write_twin(std::int64_t id, std::int64_t date, std::int64_t reply_to, const std::vector<Part>& parts) {
  std::string text;
  for (const Part& p : parts) text += p.text;
  *twin << "{\"id\": " << id << ", \"date\": " << date << ", \"peer\": {\"type\": \"channel\", \"id\": " << channel_id
        << "}, \"text\": " << quoted(text);
  if (reply_to) *twin << ", \"reply_to\": " << reply_to;
  *twin << "}\n";
}

void write_message(std::ostream& out, std::int64_t id, std::int64_t date, bool first, std::int64_t reply_to,
                   std::string_view extra, const std::vector<Part>& parts) {
  if (twin) write_twin(id, date, reply_to, parts);
  write_head(out, id, "message", date, first);
  out << "   \"from\": \"Kestrave VIP\",\n   \"from_id\": \"channel1385294675\",\n";
  if (reply_to) out << "   \"reply_to_message_id\": " << reply_to << ",\n";
  out << extra;
  write_text(out, parts);
  out << "  }";
}

const char* const symbols[] = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "AUDUSD", "US30", "BTCUSD", "GBPJPY"};
const char* const replies[] = {"close half now", "Move SL to entry", "TP1 hit, close", "set sl 1.0850",
                               "delete the order", "close partial and move sl to break even", "nice one guys"};

/// Copies `from` to `to` without its line breaks and the indentation after each. The export's
/// texts hold no raw line break (they are escaped), so only its layout changes.
bool squeeze(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  std::vector<char> chunk(1 << 16);
  std::string kept;
  bool after_break = false;
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    kept.clear();
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      const char c = chunk[static_cast<std::size_t>(i)];
      if (c == '\n') after_break = true;
      else if (c != ' ' || !after_break) after_break = false, kept.push_back(c);
    }
    out << kept;
  }
  return static_cast<bool>(out);
}

/// The whole number `text` is, or nothing.
template <typename Number>
std::optional<Number> whole_number(const std::string& text) {
  Number value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::uint64_t megabytes = 100;
  std::int64_t messages = -1;  // no limit
  bool one_line = false;
  std::string path;
  std::string twin_path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--one-line") {
      one_line = true;
    } else if (args[i] == "--json-lines" && i + 1 < args.size()) {
      twin_path = args[++i];
    } else if (args[i] == "--messages" && i + 1 < args.size()) {
      const std::optional<std::int64_t> count = whole_number<std::int64_t>(args[++i]);
      if (!count || *count < 0) {
        std::cerr << "generate_export: --messages takes a count of messages, got '" << args[i] << "'\n";
        return 2;
      }
      messages = *count;
    } else if (path.empty()) {
      path = args[i];
    } else {
      const std::optional<std::uint64_t> size = whole_number<std::uint64_t>(args[i]);
      if (!size) {
        std::cerr << "generate_export: MEGABYTES is a whole number, got '" << args[i] << "'\n";
        return 2;
      }
      megabytes = *size;
    }
  }
  if (path.empty()) {
    std::cerr << "usage: generate_export FILE [MEGABYTES] [--messages N] [--one-line] [--json-lines TWIN]\n";
    return 2;
  }
  const std::string pretty = one_line ? path + ".pretty" : path;
  std::ofstream out(pretty, std::ios::binary);
  if (!out) {
    std::cerr << "generate_export: cannot write " << pretty << "\n";
    return 2;
  }
  std::ofstream twin_file;
  if (!twin_path.empty()) {
    twin_file.open(twin_path, std::ios::binary);
    if (!twin_file) {
      std::cerr << "generate_export: cannot write " << twin_path << "\n";
      return 2;
    }
    twin = &twin_file;
  }
  out << "{\n \"name\": \"Kestrave VIP\",\n \"type\": \"public_channel\",\n \"id\": 1385294675,\n \"messages\": [\n";
  std::int64_t id = 0;
  std::int64_t date = first_date;
  std::int64_t last_post = 0;
  std::int64_t written = 0;
  std::streamoff largest = 0;
  while (messages >= 0 ? written < messages : static_cast<std::uint64_t>(out.tellp()) < (megabytes << 20)) {
    const std::streamoff entry_start = out.tellp();
    ++id;
    date += 60 + static_cast<std::int64_t>(random_below(3600));
    const bool first = id == 1;
    const std::string symbol = symbols[random_below(std::size(symbols))];
    const std::string direction = random_below(2) ? "BUY" : "SELL";
    switch (random_below(10)) {
      case 0:  // a pinned post
        --written;  // no message
        write_head(out, id, "service", date, first);
        out << "   \"actor\": \"Kestrave VIP\",\n   \"actor_id\": \"channel1385294675\",\n   \"action\": \"pin_message\",\n"
            << "   \"message_id\": " << (last_post ? last_post : id) << ",\n   \"text\": \"\",\n   \"text_entities\": []\n  }";
        break;
      case 1:
      case 2: {  // a signal in formatted parts, with a chart link
        write_message(out, id, date, first, 0, "",
                      {{"bold", symbol + " | " + direction + " LIMIT @ " + price(10000, 5000)},
                       {"plain", "\nSL: " + price(9000, 900) + "\nTP1 " + price(11000, 900) + "\nTP2 " + price(12000, 900) + "\nChart: "},
                       {"link", "https://www.tradingview.com/x/" + std::to_string(random_below(1000000)) + "/"}});
        last_post = id;
        break;
      }
      case 3: {  // a chart photo with the signal as its caption
        write_message(out, id, date, first, 0,
                      "   \"photo\": \"photos/photo_" + std::to_string(id) + "@01-01-2023_00-00-00.jpg\",\n   \"width\": 1280,\n   \"height\": 853,\n",
                      {{"plain", symbol + " | " + direction + " NOW @ " + price(10000, 5000) + "\nSL " + price(9000, 900) + "\nTP " + price(11000, 900)}});
        last_post = id;
        break;
      }
      case 4:
      case 5:
      case 6:  // a reply managing the last post, or now and then one that the export lacks
        write_message(out, id, date, first, random_below(20) ? (last_post ? last_post : id) : id + 1000000, "",
                      {{"plain", replies[random_below(std::size(replies))]}});
        break;
      case 7:  // a sticker
        write_message(out, id, date, first, 0,
                      "   \"file\": \"(File not included. Change data exporting settings to download.)\",\n   \"media_type\": \"sticker\",\n   \"sticker_emoji\": \"\xF0\x9F\x91\x8D\",\n",
                      {});
        break;
      case 8:  // a forwarded report
        write_message(out, id, date, first, 0, "   \"forwarded_from\": \"Market Wire\",\n",
                      {{"plain", "Weekly report: " + symbol + " " + direction + " bias \xE2\x80\x94 \"see you\" Monday.\nStay safe and manage your risk."}});
        break;
      default:  // a post that is no signal
        write_message(out, id, date, first, 0, "",
                      {{"plain", "Good morning traders! Markets open in an hour, watch " + symbol + " around " + price(10000, 5000) + "."}});
        break;
    }
    ++written;
    largest = std::max(largest, static_cast<std::streamoff>(out.tellp()) - entry_start);
  }
  out << "\n ]\n}\n";
  const std::streamoff size = out.tellp();
  out.close();
  if (!out) {
    std::cerr << "generate_export: writing " << pretty << " failed\n";
    return 1;
  }
  if (twin) {
    twin_file.close();
    if (!twin_file) {
      std::cerr << "generate_export: writing " << twin_path << " failed\n";
      return 1;
    }
  }
  if (one_line) {
    if (!squeeze(pretty, path)) {
      std::cerr << "generate_export: writing " << path << " failed\n";
      return 1;
    }
    std::remove(pretty.c_str());
  }
  std::cerr << "generate_export: " << id << " entries, " << written << " messages, " << size
            << " bytes pretty-printed, the largest entry " << largest << " bytes\n";
  return 0;
}
