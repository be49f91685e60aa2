// TDLib's new messages the quick way. A channel post comes as a large updateNewMessage (sender,
// entities, interaction info, ...) of which the client reads a few fields; nlohmann-json would
// build a node for every one of them. simdjson parses it instead, and only what the client reads
// is kept: the message's id, chat, date, scheduling and reply, and its content's kind, text or
// caption and upgrade ids. Anything that is no updateNewMessage, or where the two libraries could
// read differently, goes the general way.
#pragma once

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

class QuickUpdates {
 public:
  QuickUpdates();
  ~QuickUpdates();
  QuickUpdates(const QuickUpdates&) = delete;
  QuickUpdates& operator=(const QuickUpdates&) = delete;

  /// `raw` (an event as TDLib handed it out) as the client would read it after a full parse,
  /// with the fields it never reads left out; nothing when it must go the general way.
  std::optional<nlohmann::json> new_message(const char* raw);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};
