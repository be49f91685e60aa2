// The posts whose edits the reader follows (SIGNAL_EDITS): for each watched slot, every new post
// it handled within the window, with the /open the rules made of it (before the slot's own rules
// renamed its symbol) or none, and whether a reply to it was handled since. Kept in the session
// folder beside the marks, one small file a slot ("posts_01" for slot 1), replaced whole as a
// mark is, so that an edit TDLib delivers after a restart is judged as a live one is.
//
// The file's text: its format and version, then a line a post, each ending in a line feed:
//   signal-reader posts 1
//   58720256 1797413400 0 /open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1797413400
//   59768832 1797413460 1 -
// the post's id, its date, 1 when a reply to it was handled, and its /open ("-" for none).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct KeptPost {
  std::int64_t id = 0;
  std::int64_t date = 0;
  std::string open_line;  ///< "" for none
  bool replied = false;
  bool operator==(const KeptPost&) const = default;
};

/// A slot's kept posts as the file holds them.
std::string kept_posts_text(const std::vector<KeptPost>& posts);

/// Reads a slot's kept posts from the file's text; nothing when it is no such text, with `why`.
std::optional<std::vector<KeptPost>> parse_kept_posts(std::string_view text, std::string& why);

class KeptPosts {
 public:
  /// The posts of `slot_count` slots (numbered from 1) kept in `folder` (which exists, or is made
  /// before the first write), whose edits are followed for `window` after a post's date. What
  /// cannot be read or written is named on `err`, once until it can again.
  KeptPosts(std::string folder, std::size_t slot_count, std::chrono::seconds window, std::ostream& err);

  std::chrono::seconds window() const { return window_; }

  /// The kept post `id` of `slot`; nothing when it is not kept.
  std::optional<KeptPost> find(std::size_t slot, std::int64_t id);

  /// A new post of `slot` was handled, at Telegram's time `now`: it is kept, unless its window
  /// has passed already. Also after an edit: the post's line is replaced.
  void keep(std::size_t slot, const KeptPost& post, std::int64_t now);

  /// A reply to post `id` of `slot` was handled.
  void replied(std::size_t slot, std::int64_t id);

  /// The start's catch-up is over: from now on a post whose window has passed by `now` is let go.
  void catch_up_over(std::int64_t now);

 private:
  std::vector<KeptPost>& posts(std::size_t slot);
  void write(std::size_t slot);
  void prune(std::size_t slot, std::int64_t now);

  std::string folder_;
  std::chrono::seconds window_;
  std::ostream& err_;
  std::vector<std::optional<std::vector<KeptPost>>> posts_;  // by the slot's index, once read
  std::vector<bool> failing_;                                // the last write failed, and was named
  bool catch_up_over_ = false;
};

/// The file of `slot`'s kept posts in `folder`: "posts_01" for slot 1.
std::string kept_posts_path(const std::string& folder, std::size_t slot);
