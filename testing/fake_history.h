// Test support: the chats' histories on Telegram's side, for the stand-in for TDLib. It answers
// getChatHistory as TDLib does (newest first, from the newest message for from_message_id 0,
// otherwise starting just below from_message_id; at most `limit`; an empty answer at the chat's
// start) and getRepliedMessage from the same messages. It can answer first with only what TDLib
// knows locally (the messages it handed out as updates), as TDLib does before it asks the server.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

class FakeHistory {
 public:
  using json = nlohmann::json;

  /// When set, a page whose first message TDLib knows locally holds only the locally known
  /// messages from there on, up to the first one it does not know; the next page asks "the
  /// server", and what it served is known locally from then on.
  bool local_first = false;

  /// Adds `message` (a td_api message) to its chat, as posted while nobody looked.
  void add(const json& message) {
    messages_[message.at("chat_id").get<std::int64_t>()][message.at("id").get<std::int64_t>()] = message;
  }

  /// Adds `message` as one TDLib also handed out (so knows locally), and returns its update.
  json deliver(const json& message) {
    add(message);
    local_[message.at("chat_id").get<std::int64_t>()].insert(message.at("id").get<std::int64_t>());
    return {{"@type", "updateNewMessage"}, {"message", message}};
  }

  /// The message deleted in its chat.
  void remove(std::int64_t chat_id, std::int64_t message_id) {
    messages_[chat_id].erase(message_id);
    local_[chat_id].erase(message_id);
  }

  /// The message of this chat and id; null when there is none.
  json find(std::int64_t chat_id, std::int64_t message_id) const {
    const auto chat = messages_.find(chat_id);
    if (chat == messages_.end()) return nullptr;
    const auto message = chat->second.find(message_id);
    return message == chat->second.end() ? json(nullptr) : message->second;
  }

  /// The chat's newest message; null for an empty chat.
  json newest(std::int64_t chat_id) const {
    const auto chat = messages_.find(chat_id);
    return chat == messages_.end() || chat->second.empty() ? json(nullptr) : chat->second.rbegin()->second;
  }

  /// The answer to a getChatHistory request (offset 0, as the reader asks).
  json history(const json& request) {
    const std::int64_t chat_id = request.at("chat_id");
    const std::int64_t from = request.at("from_message_id");
    const std::size_t limit = request.at("limit");
    std::map<std::int64_t, json>& chat = messages_[chat_id];
    std::set<std::int64_t>& local = local_[chat_id];
    ++pages[chat_id];
    json page = json::array();
    auto it = from == 0 ? chat.end() : chat.lower_bound(from);  // just below from_message_id
    const bool from_local = it != chat.begin() && local.count(std::prev(it)->first) > 0;
    while (it != chat.begin() && page.size() < limit) {
      --it;
      if (local_first && from_local && local.count(it->first) == 0) break;
      page.push_back(it->second);
      local.insert(it->first);
    }
    return {{"@type", "messages"}, {"total_count", chat.size()}, {"messages", page}};
  }

  /// The answer to a getRepliedMessage request: the message that the named one replies to, or
  /// TDLib's 404 when either is gone.
  json replied(const json& request) const {
    const json reply = find(request.at("chat_id"), request.at("message_id"));
    if (reply.is_null() || !reply.at("reply_to").is_object()) return not_found();
    const json& to = reply.at("reply_to");
    const json answered = find(to.at("chat_id"), to.at("message_id"));
    return answered.is_null() ? not_found() : answered;
  }

  /// The number of getChatHistory answers given for each chat.
  std::map<std::int64_t, int> pages;

 private:
  static json not_found() { return {{"@type", "error"}, {"code", 404}, {"message", "Not Found"}}; }

  std::map<std::int64_t, std::map<std::int64_t, json>> messages_;  // by chat, by id
  std::map<std::int64_t, std::set<std::int64_t>> local_;           // what TDLib knows locally
};
