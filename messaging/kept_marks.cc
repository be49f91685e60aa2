/*
 * Reads and writes one mark file per slot and keeps each slot's mark in memory. parse_mark checks
 * the text in a fixed order (empty, prefix, length, whole lines, version line, line count, then
 * the two keyed numbers) and stops at the first failure with a reason. KeptMarks builds each
 * slot's path once. load reads and parses the file, drops a mark of a chat the slot no longer
 * speaks for with a warning, and logs any other failure as one error line. record and move_to both
 * go through keep, which moves the mark in memory before it writes the file, so memory has moved
 * even when the write throws.
 */
#include "messaging/kept_marks.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "platform/durable_file.h"

namespace {

// The whole first line of the current version; format_name below lacks the version, so a file of
// another version passes the prefix check and is then told apart as another version.
constexpr std::string_view format_line = "signal-reader mark 1";
constexpr std::string_view format_name = "signal-reader mark ";
// A mark is under a hundred bytes; anything much longer is no mark of ours.
constexpr std::size_t longest_mark = 4096;

// A chat's id as the channel setting takes it: the bare supergroup or basic group number.
std::string setting_id(std::int64_t chat_id) {
  // Ids below this belong to supergroups and channels: -1001385294675 gives -1000000000000 +
  // 1001385294675 = 1385294675. Other negative ids, the basic groups, just lose the sign (-4012345
  // gives 4012345); positive ids stay as they are.
  constexpr std::int64_t supergroups = -1000000000000;
  return std::to_string(chat_id < supergroups ? supergroups - chat_id : chat_id < 0 ? -chat_id : chat_id);
}

// "key NUMBER" as a whole line, the number in plain decimal.
std::optional<std::int64_t> keyed_number(std::string_view line, std::string_view key) {
  // At least one character must follow the key and its space, so "chat" or "chat " alone is
  // rejected.
  if (line.size() <= key.size() + 1 || line.substr(0, key.size()) != key || line[key.size()] != ' ') return std::nullopt;
  const std::string_view digits = line.substr(key.size() + 1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars accepts a leading minus but no plus or spaces; an overflowing value such as
  // 99999999999999999999 gives an error, and trailing characters as in "58720x56" leave end short
  // of the last digit.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

enum class Reading { read, missing, failed };

// The whole file, up to a little more than the longest mark.
Reading read_file(const std::string& path, std::string& text, std::string& why) {
  // errno is cleared first so that a stale value is not mistaken for fopen's reason.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (errno == ENOENT) return Reading::missing;
    why = std::string("cannot be read: ") + std::strerror(errno);
    return Reading::failed;
  }
  // One byte more than longest_mark is read, so a longer file shows up as longer than longest_mark
  // and is rejected, not parsed from a cut-off prefix.
  text.resize(longest_mark + 1);
  errno = 0;
  text.resize(std::fread(text.data(), 1, text.size(), file));
  const bool failed = std::ferror(file) != 0;
  // errno is saved before fclose can change it.
  const int error = errno;
  std::fclose(file);
  if (failed) {
    why = std::string("cannot be read: ") + std::strerror(error);
    return Reading::failed;
  }
  return Reading::read;
}

}  // namespace

std::string mark_path(const std::string& folder, std::size_t slot) {
  const std::string number = std::to_string(slot);
  // Pads to two digits: slot 1 gives "mark_01", 10 gives "mark_10" and 123 gives "mark_123".
  return (std::filesystem::path(folder) / ("mark_" + std::string(number.size() < 2 ? "0" : "") + number)).string();
}

std::string mark_text(const Mark& mark) {
  return std::string(format_line) + "\nchat " + std::to_string(mark.chat_id) + "\nmessage " +
         std::to_string(mark.message_id) + "\n";
}

std::optional<Mark> parse_mark(std::string_view text, std::string& why) {
  if (text.empty()) {
    why = "is empty";
    return std::nullopt;
  }
  if (text.substr(0, format_name.size()) != format_name) {
    why = "is of another format (it does not begin with \"" + std::string(format_line) + "\")";
    return std::nullopt;
  }
  // read_file returns at most longest_mark + 1 bytes, so a size above longest_mark means the file
  // was longer.
  if (text.size() > longest_mark) {
    why = "is of another format (it is far longer than a mark)";
    return std::nullopt;
  }
  std::vector<std::string_view> lines;
  // Every line must end in a line feed; the last one ends the loop without adding an empty line,
  // while "...\n\n" adds an empty fourth line.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      why = "is truncated (its last line has no line end)";
      return std::nullopt;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The first line exists because the text is not empty and the loop has pushed a line or
  // returned. With carriage returns the first line ends in '\r' and fails here.
  if (lines.front() != format_line) {
    why = "is of another version (its first line is not \"" + std::string(format_line) + "\")";
    return std::nullopt;
  }
  // The version is checked before the line count, so a later version with more lines is reported
  // as another version.
  if (lines.size() != 3) {
    why = "is damaged (it has " + std::to_string(lines.size()) + " lines, not 3)";
    return std::nullopt;
  }
  const std::optional<std::int64_t> chat = keyed_number(lines[1], "chat");
  // Chat 0 is refused, while message 0 passes the next check and only a negative message id fails.
  if (!chat || *chat == 0) {
    why = "is damaged (line 2 is not \"chat\" and a chat's id)";
    return std::nullopt;
  }
  const std::optional<std::int64_t> message = keyed_number(lines[2], "message");
  if (!message || *message < 0) {
    why = "is damaged (line 3 is not \"message\" and a message's id)";
    return std::nullopt;
  }
  return Mark{*chat, *message};
}

KeptMarks::KeptMarks(std::string folder, std::size_t slot_count, std::ostream& err)
    : folder_(std::move(folder)), marks_(slot_count), err_(err) {
  // Made once: every handled message writes its slot's mark.
  for (std::size_t slot = 1; slot <= slot_count; ++slot) paths_.push_back(mark_path(folder_, slot));
}

std::optional<Mark> KeptMarks::load(std::size_t slot, const std::vector<std::int64_t>& slot_chats, const std::string& channel) {
  // Slots count from 1.
  std::optional<Mark>& kept = marks_.at(slot - 1);
  // The mark is cleared first, so every path below that returns nothing leaves the slot without a
  // mark in memory too.
  kept.reset();
  const std::string& path = paths_.at(slot - 1);
  std::string why;
  try {
    std::string text;
    const Reading reading = read_file(path, text, why);
    if (reading == Reading::missing) return std::nullopt;
    if (reading == Reading::read) {
      kept = parse_mark(text, why);
      // The mark may name any of the slot's chats; for a group upgraded to a supergroup both ids
      // are listed, so a mark of either is kept.
      if (kept && std::find(slot_chats.begin(), slot_chats.end(), kept->chat_id) == slot_chats.end()) {
        // A good mark of another chat: the operator gave the slot another channel. Its history
        // is none of the old mark's business, so the slot starts as it does the first time.
        const std::string now = !channel.empty() ? channel : slot_chats.empty() ? "another channel" : setting_id(slot_chats[0]);
        err_ << "WARNING:messaging:slot " + std::to_string(slot) + "'s channel changed from " + setting_id(kept->chat_id) + " to " +
                    now + " since the last run; the slot starts afresh, as at a first start: nothing posted before now "
                    "is replayed\n"
             << std::flush;
        // Only memory is cleared; the file stays as it is until the next record replaces it.
        kept.reset();
        return std::nullopt;
      }
    }
    // Reached without a mark when reading failed, with why set by read_file, or when parsing
    // failed, with why set by parse_mark.
    if (kept) return kept;
    err_ << "ERROR:messaging:the kept mark \"" + path + "\" of slot " + std::to_string(slot) + " " + why +
                "; it is taken as none, so messages posted since the last run may have been missed\n"
         << std::flush;
  } catch (const std::exception&) {
    // Any exception while reading, parsing or logging ends here and leaves no mark, with nothing
    // logged.
    kept.reset();  // out of memory at worst; the slot goes on without a mark
  }
  return std::nullopt;
}

std::optional<Mark> KeptMarks::get(std::size_t slot) const { return marks_.at(slot - 1); }

bool KeptMarks::handled(std::size_t slot, std::int64_t chat_id, std::int64_t message_id) const {
  const std::optional<Mark>& mark = marks_.at(slot - 1);
  // Message ids are compared only within the mark's chat; a message of another chat is never
  // handled, whatever its id.
  return mark && mark->chat_id == chat_id && message_id <= mark->message_id;
}

void KeptMarks::record(std::size_t slot, std::int64_t chat_id, std::int64_t message_id) {
  // An id at or below the mark's in its chat returns without writing, so the mark never moves
  // back.
  if (handled(slot, chat_id, message_id)) return;
  keep(slot, {chat_id, message_id});
}

void KeptMarks::move_to(std::size_t slot, std::int64_t new_chat_id, std::int64_t from_message_id) {
  // There is no handled check here, so the mark may move to a lower id in a new chat, as at an
  // upgrade, where the supergroup's ids start below the group's.
  keep(slot, {new_chat_id, from_message_id});
}

void KeptMarks::keep(std::size_t slot, const Mark& mark) {
  // Memory moves before the write, so handled is true for this message even when the write below
  // throws.
  marks_.at(slot - 1) = mark;
  const std::string& path = paths_.at(slot - 1);
  try {
    write_file_durably(path, mark_text(mark));
  } catch (const std::runtime_error& e) {
    // Only std::runtime_error gets the slot and the path added; other exceptions pass through
    // unchanged.
    throw std::runtime_error("the mark of slot " + std::to_string(slot) + " could not be kept in \"" + path + "\": " + e.what());
  }
}
