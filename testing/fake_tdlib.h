// Test support: a stand-in for TDLib behind the JSON interface. It records every request,
// answers the ones a test gives a reaction for, and hands out the updates a test queues, all
// in TDLib's own object shapes. It keeps the test's clocks (testing/fake_clocks.h), whose steady
// clock moves only when the client waits and nothing comes, so time-outs take no real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "messaging/td_json.h"
#include "testing/fake_clocks.h"
#include "testing/fake_history.h"

class FakeTdlib {
 public:
  using json = nlohmann::json;
  using Clock = std::chrono::steady_clock;

  /// Requests the client sent, in order.
  std::vector<json> sent;
  /// Synchronous requests (log settings).
  std::vector<std::string> executed;
  /// What receive hands out next, in order.
  std::deque<json> inbox;
  /// How to react to a request of a given @type; requests without a reaction stay unanswered,
  /// but for getChatHistory, which `history` answers unless a reaction is given.
  std::map<std::string, std::function<void(const json& request)>> on;
  /// The chats' histories, on Telegram's side.
  FakeHistory history;
  /// TDLib instances created so far; the newest one's id is this number.
  int instances = 0;
  td_log_message_callback_ptr log_callback = nullptr;
  int log_level = -1;
  /// The TDLib release this stand-in plays, as getOption "version" answers it.
  std::string version = "1.8.67";
  /// The clocks and the stop of the test, for the client and everything beside it. With
  /// `clocks.real_time` the stand-in runs on the real clock: a receive with nothing to hand out
  /// waits its time-out for real. For tests beside a thread of their own (an expert at its
  /// signal file).
  FakeClocks clocks;
  /// Called whenever a receive finds nothing to hand out, before the time passes: what happens
  /// outside TDLib meanwhile (an expert taking its command out of the signal file), in fake time.
  std::function<void()> on_idle;

  /// The JSON interface backed by this stand-in.
  TdJson json_interface() {
    return TdJson{
        [this] { return ++instances; },
        [this](int client_id, const char* request) {
          json parsed = json::parse(request);
          parsed["@client_id"] = client_id;
          sent.push_back(parsed);
          const auto reaction = on.find(parsed.value("@type", ""));
          if (reaction != on.end())
            reaction->second(parsed);
          else if (parsed.value("@type", "") == "getChatHistory")
            answer(parsed, history.history(parsed));
        },
        [this](double timeout) -> const char* {
          if (clocks.real_time) clocks.steady = Clock::now();
          if (inbox.empty() && !later_.empty() && later_.front().first <= clocks.steady) {
            inbox.push_back(std::move(later_.front().second));
            later_.pop_front();
          }
          if (inbox.empty()) {
            if (on_idle) on_idle();
            const auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
            if (clocks.real_time) {
              std::this_thread::sleep_for(wait);
              clocks.steady = Clock::now();
            } else {
              clocks.steady += wait;
            }
            return nullptr;
          }
          last_ = tdlib_text(inbox.front());
          inbox.pop_front();
          return last_.c_str();
        },
        [this](const char* request) -> const char* {
          executed.emplace_back(request);
          if (json::parse(request).value("@type", "") == "getOption") {
            last_executed_ = json{{"@type", "optionValueString"}, {"value", version}}.dump();
            return last_executed_.c_str();
          }
          return R"({"@type":"ok"})";
        },
        [this](int level, td_log_message_callback_ptr callback) {
          log_level = level;
          log_callback = callback;
        }};
  }

  /// `value` as TDLib writes it: an object's "@type" first, and "@extra" and "@client_id" last.
  static std::string tdlib_text(const json& value) {
    if (value.is_array()) {
      std::string out = "[";
      for (const json& item : value) out.append(out.size() > 1 ? "," : "").append(tdlib_text(item));
      return out + "]";
    }
    if (!value.is_object()) return value.dump();
    std::string out = "{";
    const auto put = [&out](const std::string& key, const json& field) {
      out.append(out.size() > 1 ? "," : "").append(json(key).dump()).append(":").append(tdlib_text(field));
    };
    if (const auto type = value.find("@type"); type != value.end()) put("@type", *type);
    for (const auto& [key, field] : value.items())
      if (key != "@type" && key != "@extra" && key != "@client_id") put(key, field);
    for (const char* key : {"@extra", "@client_id"})
      if (const auto field = value.find(key); field != value.end()) put(key, *field);
    return out + "}";
  }

  /// True when nothing is queued to come, now or later.
  bool idle() const { return inbox.empty() && later_.empty(); }

  /// Queues an update of the newest instance.
  void update(json object) {
    object["@client_id"] = instances;
    inbox.push_back(std::move(object));
  }

  /// Queues the answer to `request`.
  void answer(const json& request, json result) { inbox.push_back(answer_object(request, std::move(result))); }

  /// Queues `object` to come `after` from now on the fake clock, once nothing else is waiting.
  /// Objects queued this way come in the order they were queued.
  void later(json object, Clock::duration after) {
    if (!object.contains("@client_id")) object["@client_id"] = instances;
    later_.emplace_back(clocks.steady + after, std::move(object));
  }

  /// `result` as the answer to `request`.
  static json answer_object(const json& request, json result) {
    result["@extra"] = request.at("@extra");
    result["@client_id"] = request.at("@client_id");
    return result;
  }

  /// Queues an ok as the answer to `request`.
  void answer_ok(const json& request) { answer(request, {{"@type", "ok"}}); }

  /// Queues a TDLib error as the answer to `request`.
  void answer_error(const json& request, int code, const std::string& message) {
    answer(request, {{"@type", "error"}, {"code", code}, {"message", message}});
  }

  /// Requests of the given @type, in order.
  std::vector<json> requests(const std::string& type) const {
    std::vector<json> found;
    for (const json& request : sent)
      if (request.value("@type", "") == type) found.push_back(request);
    return found;
  }

  /// The @types of all requests, in order.
  std::vector<std::string> request_types() const {
    std::vector<std::string> types;
    for (const json& request : sent) types.push_back(request.value("@type", ""));
    return types;
  }

  // ---- TDLib objects, in td_api.tl's shapes ----

  /// updateAuthorizationState with the given state and its fields.
  static json authorization(const std::string& state, json fields = json::object()) {
    fields["@type"] = state;
    return {{"@type", "updateAuthorizationState"}, {"authorization_state", fields}};
  }

  /// updateConnectionState with the given state.
  static json connection(const std::string& state) {
    return {{"@type", "updateConnectionState"}, {"state", {{"@type", state}}}};
  }

  /// updateNewChat for a chat of the given type.
  static json new_chat(std::int64_t chat_id, json type, const std::string& title) {
    return {{"@type", "updateNewChat"}, {"chat", {{"@type", "chat"}, {"id", chat_id}, {"type", type}, {"title", title}}}};
  }

  /// chatMemberStatusMember; `until` is the end of a paid subscription, 0 for none.
  static json member(std::int64_t until = 0) {
    return {{"@type", "chatMemberStatusMember"}, {"member_until_date", until}};
  }

  /// updateSupergroup: the account's `status` in the supergroup or channel. TDLib sends it
  /// before the first updateNewChat of the chat.
  static json supergroup(std::int64_t supergroup_id, json status = member(), bool is_channel = true) {
    return {{"@type", "updateSupergroup"},
            {"supergroup",
             {{"@type", "supergroup"}, {"id", supergroup_id}, {"date", 1600000000}, {"status", status},
              {"member_count", 0}, {"is_channel", is_channel}}}};
  }

  /// updateBasicGroup; `upgraded_to` is the supergroup Telegram made of it, 0 for none.
  static json basic_group(std::int64_t basic_group_id, json status = member(), bool is_active = true,
                          std::int64_t upgraded_to = 0) {
    return {{"@type", "updateBasicGroup"},
            {"basic_group",
             {{"@type", "basicGroup"}, {"id", basic_group_id}, {"member_count", 3}, {"status", status},
              {"is_active", is_active}, {"upgraded_to_supergroup_id", upgraded_to}}}};
  }

  /// The type of a channel chat.
  static json channel_type(std::int64_t supergroup_id) {
    return {{"@type", "chatTypeSupergroup"}, {"supergroup_id", supergroup_id}, {"is_channel", true}};
  }

  /// messageText content.
  static json text(const std::string& text) {
    return {{"@type", "messageText"},
            {"text", {{"@type", "formattedText"}, {"text", text}, {"entities", json::array()}}}};
  }

  /// messagePhoto content with a caption.
  static json photo(const std::string& caption) {
    return {{"@type", "messagePhoto"},
            {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"sizes", json::array()}}},
            {"caption", {{"@type", "formattedText"}, {"text", caption}, {"entities", json::array()}}},
            {"show_caption_above_media", false},
            {"has_spoiler", false},
            {"is_secret", false}};
  }

  /// A message; `reply_to` null when it answers nothing.
  static json message(std::int64_t chat_id, std::int64_t id, std::int64_t date, json content,
                      json reply_to = nullptr) {
    return {{"@type", "message"}, {"id", id},           {"chat_id", chat_id},
            {"date", date},       {"is_outgoing", false}, {"is_channel_post", chat_id < -1000000000000},
            {"reply_to", reply_to}, {"content", content}};
  }

  /// messageReplyToMessage pointing at a message of the same chat.
  static json reply_to(std::int64_t chat_id, std::int64_t message_id) {
    return {{"@type", "messageReplyToMessage"}, {"chat_id", chat_id},      {"message_id", message_id},
            {"quote", nullptr},                 {"origin", nullptr},       {"origin_send_date", 0},
            {"content", nullptr}};
  }

  /// messageReplyToMessage pointing at a message of another chat (0: a chat this account cannot see).
  static json reply_elsewhere(std::int64_t other_chat_id, std::int64_t message_id) {
    json reply = reply_to(other_chat_id, message_id);
    reply["origin"] = {{"@type", "messageOriginChannel"}, {"date", 1600000000}, {"chat_id", other_chat_id},
                       {"message_id", message_id}, {"author_signature", ""}};
    return reply;
  }

  /// What TDLib says at once for a session that holds a valid login: Ready, the account a
  /// member of the channel (announced with its chat), and the link standing.
  static std::vector<json> logged_in_session(std::int64_t channel_id = 1385294675, const std::string& title = "Kestrave VIP",
                                             const std::string& link = "connectionStateReady") {
    return {authorization("authorizationStateReady"), supergroup(channel_id),
            new_chat(-1000000000000 - channel_id, channel_type(channel_id), title), connection(link)};
  }

  /// Queues the updates of logged_in_session.
  void log_in(std::int64_t channel_id = 1385294675, const std::string& title = "Kestrave VIP",
              const std::string& link = "connectionStateReady") {
    for (json& update : logged_in_session(channel_id, title, link)) this->update(std::move(update));
  }

  /// A session without a login, up to the question of the phone number: TDLib asks for its
  /// parameters (with `link`'s update when given) and takes them.
  void up_to_phone_number(const std::string& link = "") {
    on["getOption"] = [this, link](const json&) {
      update(authorization("authorizationStateWaitTdlibParameters"));
      if (!link.empty()) update(connection(link));
    };
    on["setTdlibParameters"] = [this](const json& request) {
      answer_ok(request);
      update(authorization("authorizationStateWaitPhoneNumber"));
    };
  }

  /// updateChatLastMessage: the chat's last message, null when TDLib does not know it (as after
  /// a channel difference too long, before it hands over the newest message).
  static json chat_last_message(std::int64_t chat_id, json last_message = nullptr) {
    return {{"@type", "updateChatLastMessage"}, {"chat_id", chat_id}, {"last_message", last_message},
            {"positions", json::array()}};
  }

  /// updateNewMessage carrying `message`.
  static json new_message(json message) { return {{"@type", "updateNewMessage"}, {"message", message}}; }

 private:
  std::string last_;
  std::string last_executed_;
  std::deque<std::pair<Clock::time_point, json>> later_;
};
