// Test support: everything the client reads of a TDLib event that may be a new message, in a form
// to compare, so that the quick way (messaging/quick_update.h) can be held to a full parse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "messaging/chats.h"
#include "messaging/watch.h"
#include "messaging/quick_update.h"
#include "messaging/td_objects.h"
#include "messaging/translation.h"

namespace update_reading {

inline constexpr std::int64_t channel_id = 1385294675;
inline constexpr std::int64_t channel_chat = -1001385294675;
inline constexpr std::int64_t group_id = 4242;
inline constexpr std::int64_t group_chat = -4242;

/// What the client takes from a new message's record: whether it is kept, what an upgrade's
/// service message does, and what is translated and handed over. Slot 1 watches a channel, slot 2
/// a basic group.
inline std::string reading(const TdMessage& message) {
  std::string out = message.scheduled ? " scheduled" : " published";
  ChatTable table;
  table.chats[channel_chat] = {{PeerKind::peerChannel, channel_id}, "Signals"};
  table.chats[group_chat] = {{PeerKind::peerChat, group_id}, "Group"};
  SlotChats chats(Slots{{channel_id, "Signals", ""}, {group_id, "Group", ""}});
  WatchedSlots watched{chats, {SlotState{}, SlotState{}}};
  const auto known = table.chats.find(message.chat_id);
  const Destination where = known != table.chats.end() ? known->second.where : Destination{PeerKind::peerUser, message.chat_id};
  const WatchNews news = upgrade_message(watched, table, message);
  for (const std::string& warning : news.warnings) out += " [" + warning + "]";
  for (const std::int64_t chat : news.to_open) out += " open " + std::to_string(chat);
  out += " followed " + std::to_string(chats.slot(2).followed);
  const Translated translated = translate_message(message, where, chats.slot_of(where));
  const IncomingMessage& incoming = translated.message;
  out += " id " + std::to_string(incoming.id) + " date " + std::to_string(incoming.date) + " to " +
         std::to_string(static_cast<int>(incoming.destination.kind)) + "/" + std::to_string(incoming.destination.id) +
         " text [" + incoming.text + "]";
  if (translated.reply)
    out += " fetch " + std::to_string(translated.reply->first) + "/" + std::to_string(translated.reply->second);
  return out;
}

/// What the router and the client take from `event`: its kind, instance and @extra, and of a new
/// message what the client takes from it.
inline std::string reading(const nlohmann::json& event) {
  using nlohmann::json;
  std::string out = type_of(event) + " client " + std::to_string(integer(event, "@client_id")) + " extra ";
  out += event.is_object() && event.contains("@extra") ? event["@extra"].dump() : "-";
  if (type_of(event) != "updateNewMessage") return out;
  try {
    out += reading(td_message(event.at("message")));
  } catch (const json::exception& e) {
    out += std::string(" unexpected shape: ") + e.what();
  }
  return out;
}

/// The same of a new message read the quick way.
inline std::string reading(const QuickMessage& quick) {
  return "updateNewMessage client " + std::to_string(quick.client_id) + " extra -" + reading(quick.message);
}

/// `raw` read the quick way where it goes that way, and in full otherwise; and in full.
struct BothWays {
  std::string quick, full;
  bool went_quick = false;
};

inline BothWays both_ways(const std::string& raw) {
  using nlohmann::json;
  const json full = json::parse(raw.c_str(), nullptr, false);  // as TDLib hands it out: up to its end
  const auto describe = [](const json& event) {
    return event.is_discarded() || !event.is_object() ? std::string("not a JSON object") : reading(event);
  };
  BothWays result;
  result.full = describe(full);
  const std::optional<QuickMessage> taken = quick_new_message(raw.c_str());
  result.went_quick = taken.has_value();
  result.quick = taken ? reading(*taken) : result.full;
  return result;
}

}  // namespace update_reading
