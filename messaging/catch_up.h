// The client's catch-up: nothing of a watched chat lost in a long absence or a hard stop, and
// nothing handled twice. Per watched slot it keeps the mark (the last message handled there,
// messaging/kept_marks.h), owes a fill of the gap (messaging/gap_fill.h) after each connection
// and whenever TDLib no longer knows the chat's last message, holds the slot's messages back
// while it owes one, and, at the close, leaves the mark behind what could not be handled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "messaging/chats.h"
#include "messaging/gap_fill.h"
#include "messaging/kept_marks.h"
#include "messaging/td_message.h"
#include "messaging/watch.h"

/// Why messages received were left unhandled at the close.
enum class Ending { stopped, session_ended, reader_ended };

/// One slot's gap as a fill found it: the slot (numbered from 1), and its messages, oldest first.
struct FilledSlot {
  std::size_t slot = 0;
  std::vector<nlohmann::json> messages;
};

/// A message of a watched slot (numbered from 1) that was not handled.
struct LeftMessage {
  std::size_t slot = 0;
  std::int64_t chat_id = 0;
  std::int64_t message_id = 0;
  std::int64_t date = 0;
};

class CatchUp {
 public:
  /// The catch-up of the slots of `watch`, over the chats TDLib announced, with the marks kept
  /// in `folder` (the session folder, which exists). Both must outlive it. Its errors go to `err`.
  CatchUp(std::string folder, const Watch& watch, const ChatTable& chats, std::ostream& err);

  /// At the end of each start, once the watch has judged the slots: the first time, reads the
  /// slots' marks; then every slot with a mark owes a fill (what TDLib delivers after a
  /// connection may leave a gap).
  void connected();

  /// updateChatLastMessage without a last message came for `chat_id`: TDLib skipped what came
  /// before the newest message it hands over next, so the chat's slot owes a fill if it has a mark.
  void last_message_unknown(std::int64_t chat_id);

  /// True while some slot owes a fill.
  bool owes_any() const;

  /// True when the messages of slot `slot` (numbered from 1, as every slot below) must wait:
  /// it owes a fill.
  bool holds(std::size_t slot) const;

  /// Fills the gap of the next slot that owes one and returns the slot and its messages, oldest
  /// first, to be handed over before anything the slot received. The gap reaches from the mark to the chat's
  /// newest message; a mark of the basic group that the slot no longer follows is filled up to the
  /// group's end, then the supergroup it became from its start. A history TDLib refuses is named
  /// in one line, and the slot's messages go on without it. The failures of `ask` pass through,
  /// and the slot owes the fill still.
  FilledSlot fill_next(const TdRequest& ask);

  /// True when this message of the slot was handled already (it is at or below the mark): it
  /// came both through a fill and as an update, or again after a restart.
  bool handled_before(std::size_t slot, std::int64_t chat_id, std::int64_t message_id);

  /// After the handler returned from a message of the slot (one that wrote nothing counts): the
  /// mark moves to it, or to the supergroup at its messageChatUpgradeFrom. A mark that cannot be
  /// written is named once until a write succeeds again; the reader goes on.
  void handled(std::size_t slot, const TdMessage& message);

  /// A stop or the session's end cut the handling of this message of the slot: the mark stays
  /// behind it, so that the next start handles it, and no later message moves it this run.
  void cut(std::size_t slot, const TdMessage& message);

  /// At the close: names each message of a watched slot left unhandled (those cut first, then
  /// those `received` and not handed over, in order). A slot without a mark gets one just below
  /// its first such message, so that the next start handles them; those it will are said so,
  /// the rest dropped.
  void report_left(const std::vector<LeftMessage>& received, Ending ending);

 private:
  KeptMarks& marks();
  std::vector<std::int64_t> slot_chats(std::size_t slot) const;
  std::int64_t followed_chat(std::size_t slot) const;
  std::string channel_name(std::size_t slot) const;
  void fill_chat(std::size_t slot, std::int64_t chat_id, std::int64_t mark, const TdRequest& ask, std::vector<nlohmann::json>& gap);
  void keep(std::size_t slot, const std::function<void()>& write, const char* meanwhile);
  bool left_for_next_start(const LeftMessage& left);

  const Watch& watch_;
  const ChatTable& chats_;
  std::ostream& err_;
  KeptMarks marks_;
  bool loaded_ = false;
  // By the slot's index:
  std::vector<bool> owed_;     // a fill
  std::vector<bool> in_file_;  // the slot's mark is in its file (read, or written since)
  std::vector<bool> failing_;  // the last write of the slot's mark failed, and was named
  std::vector<bool> frozen_;   // a handling of the slot was cut: its mark stays this run
  std::vector<LeftMessage> cut_;
};
