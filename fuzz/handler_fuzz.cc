// Fuzzes the handler: the input is a flags byte, then the post text, a NUL byte and the reply
// text. Every line written must be well formed, and the signal file must hold exactly it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "intake/event_handler.h"
#include "settings.h"
#include "signals/signal_line_check.h"
#include "signals/unicode.h"
#include "testing/fake_clocks.h"

namespace {

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (next_code_point(text, i) < 0) return false;
  return true;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "invariant violated: %s\n", what.c_str());
  std::abort();
}

const std::string& signal_file() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / "handler-fuzz";
    std::filesystem::create_directories(dir);
    return (dir / "CHANNEL_01.txt").string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t separator = rest.find('\0');
  const std::string post_text(rest.substr(0, separator));
  const std::string reply_text(separator == std::string_view::npos ? "" : rest.substr(separator + 1));
  // The clients hand over valid UTF-8 only (TDLib guarantees it, the replay checks it).
  if (!valid_utf8(post_text) || !valid_utf8(reply_text)) return 0;

  static constexpr PeerKind kinds[] = {PeerKind::peerChannel, PeerKind::peerChat, PeerKind::peerUser, PeerKind::other};
  IncomingMessage message;
  message.destination = {kinds[(flags >> 1) & 3], (flags & 8) ? idChannel1 + 1 : idChannel1};
  message.date = 1700000000 + (flags >> 4);
  const bool is_reply = flags & 1;
  if (is_reply) {
    message.text = reply_text;
    const bool post_found = !(flags & 0x80);
    message.fetch_replied = [&post_text, post_found]() -> std::optional<IncomingMessage> {
      if (!post_found) return std::nullopt;
      IncomingMessage post;
      post.text = post_text;
      post.date = 1600000000;
      return post;
    };
  } else {
    message.text = post_text;
  }

  // Hangs are caught by libFuzzer's -timeout; slow messages by the corpus timing in the bench.
  std::ostringstream out, err;
  bool file_touched = false;
  const auto write = [&](const std::string& path, std::string_view line) {
    file_touched = true;
    write_signal_file(path, line);
  };
  // The slot as a client finds it when it takes the message in.
  static const Slots slots{{idChannel1, std::string(nameChannel1), signal_file()}};
  if (const Slot* slot = slots.slot_of(message.destination)) message.slot = slot->number;
  static FakeClocks clocks;
  clocks.stamp = "2026.01.01 00:00:00";
  const HandlingOutcome outcome = handle_message(message, HandlerOutput{out, err, slots, clocks, write});

  if (!outcome.write_failure.empty() && (outcome.write_failure != outcome.failure || !file_touched))
    fail("a failed write is not the handling's failure, or no write was tried");
  if (outcome.written.empty()) {
    if (file_touched && outcome.failure.empty()) fail("the signal file was written but no line reported");
  } else {
    const std::string after = read_file(signal_file());
    if (const std::string violation = signal_line_violation(outcome.written); !violation.empty())
      fail(violation + " in: " + outcome.written);
    if (after != outcome.written) fail("the signal file does not hold exactly the line written");
    if (out.str().find("     MT4 signal: " + outcome.written + " (Sent: ") == std::string::npos)
      fail("the line written was not reported on the console");
  }
  return 0;
}
