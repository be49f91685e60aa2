// The kept marks: for each watched slot, the last message of its chat that the reader has
// handled, kept in the session folder so that the next start knows where the gap begins.
//
// One small file per slot ("mark_01" for slot 1), so that a write touches one slot only and a
// damaged file costs one slot's mark. Its text, three lines each ending in a line feed:
//   signal-reader mark 1
//   chat -1001385294675
//   message 58720256
// the format and its version, the chat the mark names (TDLib's chat id), and the message's id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One slot's mark: a chat, and the last message of it that the reader handled (or judged).
struct Mark {
  std::int64_t chat_id = 0;
  std::int64_t message_id = 0;
  bool operator==(const Mark&) const = default;
};

/// The file of the mark of `slot` (numbered from 1, as everywhere) in `folder`: "mark_01" for
/// slot 1, named like the slot's signal file.
std::string mark_path(const std::string& folder, std::size_t slot);

/// The mark's text, as the file holds it.
std::string mark_text(const Mark& mark);

/// Reads a mark's text; nothing when it is none, with `why` saying what is wrong with it
/// ("is damaged (line 2 is not ...)", "is of another format ...").
std::optional<Mark> parse_mark(std::string_view text, std::string& why);

/// The marks of the watched slots, as read from their files and as the run moves them.
class KeptMarks {
 public:
  /// The marks of `slot_count` slots (numbered from 1) kept in `folder`, the session folder, which exists. Nothing
  /// is read before load; what cannot be read is named on `err`.
  KeptMarks(std::string folder, std::size_t slot_count, std::ostream& err);

  /// Reads the mark of `slot` from its file and keeps it. `slot_chats` are the chats the slot
  /// speaks for: its channel or basic group (the first), and the supergroup that the group
  /// became; `channel` names the slot's channel in the lines ("Gold Room (1234567890)"; empty:
  /// its id). Returns nothing when the slot has no mark: quietly when its file is missing; with
  /// one line on the error stream when the file cannot be read, is damaged or is of another
  /// format; with one line saying that the slot's channel changed when the mark names another
  /// chat (the operator chose another channel for the slot, which starts as at a first start).
  /// Without a mark the next record replaces the file. Never throws.
  std::optional<Mark> load(std::size_t slot, const std::vector<std::int64_t>& slot_chats, const std::string& channel = "");

  /// The mark of `slot` as last loaded, recorded or moved; nothing while it has none.
  std::optional<Mark> get(std::size_t slot) const;

  /// True when this message of the slot was handled already: it is of the mark's chat and at
  /// or below the mark's message.
  bool handled(std::size_t slot, std::int64_t chat_id, std::int64_t message_id) const;

  /// After the handling of a message of `slot`: its mark moves to that message and is written.
  /// Within the mark's chat a mark never moves back (nothing is written then); a message of
  /// another chat replaces it. Throws std::runtime_error naming the slot and the file when the
  /// mark cannot be written; the mark kept here has moved even so, so that this run does not
  /// handle the message again, and the file holds the mark before.
  void record(std::size_t slot, std::int64_t chat_id, std::int64_t message_id);

  /// At the upgrade of the slot's basic group: the mark moves to the supergroup `new_chat_id`,
  /// at its message `from_message_id` (the messageChatUpgradeFrom, where the supergroup's ids
  /// begin), and is written. Throws as record does.
  void move_to(std::size_t slot, std::int64_t new_chat_id, std::int64_t from_message_id);

 private:
  void keep(std::size_t slot, const Mark& mark);

  std::string folder_;
  std::vector<std::string> paths_;  // each slot's file
  std::vector<std::optional<Mark>> marks_;
  std::ostream& err_;
};
