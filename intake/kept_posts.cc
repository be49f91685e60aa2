/*
 * Keeps, per numbered slot, a list of recent posts (id, date, reply flag, open line) in a text
 * file under one folder, so that edits to them can still be followed after a restart. KeptPosts
 * loads a slot's file lazily on first use through posts(), and every other method goes through it.
 * keep and replied change the list in memory and then rewrite the whole file with write. Posts
 * older than the window are dropped by prune, but only after catch_up_over has been called. Read
 * and write failures are reported on the error stream, and the reader carries on with an empty or
 * unsaved list.
 */
#include "intake/kept_posts.h"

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

// The first line of every written file; parsing rejects any file whose first line differs.
constexpr std::string_view format_line = "signal-reader posts 1";

// Accepts only a whole, non-empty decimal integer with an optional minus sign, so "12x", "" or a
// value outside int64 give nullopt.
std::optional<std::int64_t> number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// Slot numbers below 10 get a leading zero: slot 3 gives folder/posts_03 and slot 12 gives
// folder/posts_12.
std::string kept_posts_path(const std::string& folder, std::size_t slot) {
  const std::string n = std::to_string(slot);
  return (std::filesystem::path(folder) / ("posts_" + std::string(n.size() < 2 ? "0" : "") + n)).string();
}

// Writes one line per post as "id date replied open", with an empty open line written as "-" so
// that every line keeps four fields.
std::string kept_posts_text(const std::vector<KeptPost>& posts) {
  std::string text = std::string(format_line) + "\n";
  for (const KeptPost& post : posts)
    text += std::to_string(post.id) + " " + std::to_string(post.date) + " " + (post.replied ? "1" : "0") + " " +
            (post.open_line.empty() ? "-" : post.open_line) + "\n";
  return text;
}

// One bad line discards the whole file, returning nullopt with why set. For example, "42 90 1
// hello there" gives id 42, date 90, replied true and the open line "hello there".
std::optional<std::vector<KeptPost>> parse_kept_posts(std::string_view text, std::string& why) {
  std::vector<KeptPost> posts;
  std::size_t number_of_line = 0;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A final line feed is required, so a file cut off mid-write is caught here.
    if (end == std::string_view::npos) {
      why = "is damaged (its last line has no line end)";
      return std::nullopt;
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++number_of_line;
    if (first) {
      first = false;
      if (line != format_line) {
        why = "is of another format (its first line is not \"" + std::string(format_line) + "\")";
        return std::nullopt;
      }
      continue;
    }
    // ID DATE REPLIED LINE: the line, the rest, may hold anything but a line feed.
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    const std::size_t c = b == std::string_view::npos ? b : line.find(' ', b + 1);
    // Without a third space the line has fewer than four fields, and it is rejected; the open line
    // after that space may itself contain spaces.
    const auto id = c == std::string_view::npos ? std::nullopt : number(line.substr(0, a));
    const auto date = id ? number(line.substr(a + 1, b - a - 1)) : std::nullopt;
    const std::string_view replied = c == std::string_view::npos ? "" : line.substr(b + 1, c - b - 1);
    if (!id || !date || (replied != "0" && replied != "1")) {
      why = "is damaged (line " + std::to_string(number_of_line) + " is not a post's id, date, reply and /open)";
      return std::nullopt;
    }
    const std::string_view open = line.substr(c + 1);
    posts.push_back({*id, *date, open == "-" ? "" : std::string(open), replied == "1"});
  }
  // Text with no lines at all never showed the format line.
  if (first) {
    why = "is empty";
    return std::nullopt;
  }
  return posts;
}

// Slots are numbered from 1, and each has one optional list and one failure flag, so slot 0 or a
// slot above slot_count makes .at throw.
KeptPosts::KeptPosts(std::string folder, std::size_t slot_count, std::chrono::seconds window, std::ostream& err)
    : folder_(std::move(folder)), window_(window), err_(err), posts_(slot_count), failing_(slot_count) {}

std::vector<KeptPost>& KeptPosts::posts(std::size_t slot) {
  std::optional<std::vector<KeptPost>>& kept = posts_.at(slot - 1);
  if (kept) return *kept;
  // The list is set before reading, so a missing, unreadable or damaged file is tried only once
  // and the slot then starts empty.
  kept.emplace();
  const std::string path = kept_posts_path(folder_, slot);
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    // A missing file is the normal state on a first start and is not reported.
    if (errno != ENOENT)
      err_ << "ERROR:intake:the kept posts \"" + path + "\" of slot " + std::to_string(slot) + " cannot be read: " +
                  std::strerror(errno) + "; edits of posts before now are not followed\n"
           << std::flush;
    return *kept;
  }
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  std::string why;
  if (std::optional<std::vector<KeptPost>> read = parse_kept_posts(text, why)) {
    *kept = std::move(*read);
  } else {
    err_ << "ERROR:intake:the kept posts \"" + path + "\" of slot " + std::to_string(slot) + " " + why +
                "; edits of posts before now are not followed\n"
         << std::flush;
  }
  return *kept;
}

// Returns a copy, so changing it leaves the kept list untouched.
std::optional<KeptPost> KeptPosts::find(std::size_t slot, std::int64_t id) {
  const std::vector<KeptPost>& kept = posts(slot);
  const auto it = std::find_if(kept.begin(), kept.end(), [id](const KeptPost& post) { return post.id == id; });
  if (it == kept.end()) return std::nullopt;
  return *it;
}

void KeptPosts::keep(std::size_t slot, const KeptPost& post, std::int64_t now) {
  // For example, with a window of 3600 s, a post dated 1000 is not kept at now 4601, since 3601 >
  // 3600.
  if (now - post.date > window_.count()) return;  // no edit of it is followed any more
  std::vector<KeptPost>& kept = posts(slot);
  const auto it = std::find_if(kept.begin(), kept.end(), [&post](const KeptPost& k) { return k.id == post.id; });
  if (it != kept.end()) {
    // An identical post leaves the file unwritten.
    if (*it == post) return;
    *it = post;
  } else {
    kept.push_back(post);
  }
  prune(slot, now);
  write(slot);
}

void KeptPosts::replied(std::size_t slot, std::int64_t id) {
  std::vector<KeptPost>& kept = posts(slot);
  const auto it = std::find_if(kept.begin(), kept.end(), [id](const KeptPost& post) { return post.id == id; });
  // Only kept posts are marked; an unknown id, or one already marked, causes no write.
  if (it == kept.end() || it->replied) return;
  it->replied = true;
  write(slot);
}

void KeptPosts::catch_up_over(std::int64_t now) {
  catch_up_over_ = true;
  // Loads the file of every slot, then rewrites only those whose list got shorter.
  for (std::size_t slot = 1; slot <= posts_.size(); ++slot) {
    const std::size_t before = posts(slot).size();
    prune(slot, now);
    if (posts(slot).size() != before) write(slot);
  }
}

// Only once the start's catch-up is over: an edit that TDLib delivers late is still judged.
void KeptPosts::prune(std::size_t slot, std::int64_t now) {
  if (!catch_up_over_) return;
  std::erase_if(posts(slot), [&](const KeptPost& post) { return now - post.date > window_.count(); });
}

// After the signal file, as a mark: a kill in between repeats the message, never loses it.
void KeptPosts::write(std::size_t slot) {
  const std::string path = kept_posts_path(folder_, slot);
  try {
    write_file_durably(path, kept_posts_text(posts(slot)));
    // A success clears the flag, so a later failure is reported again.
    failing_.at(slot - 1) = false;
  } catch (const std::runtime_error& e) {
    // Only the first failure in a row is reported for each slot; the list stays in memory and the
    // next change tries the write again.
    if (failing_.at(slot - 1)) return;
    failing_.at(slot - 1) = true;
    err_ << "ERROR:intake:the kept posts of slot " + std::to_string(slot) + " could not be written: " + e.what() +
                "; the reader goes on, but after a restart it would not follow the edits of the posts since\n"
         << std::flush;
  }
}
