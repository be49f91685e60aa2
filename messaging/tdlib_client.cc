#include "messaging/tdlib_client.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "messaging/os_support.h"
#include "messaging/td_objects.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// TDLib chat ids of supergroups and channels are this minus the supergroup id ("-100" + id).
constexpr std::int64_t supergroup_chat_id_base = -1000000000000;
// Longest single wait inside TDLib, so that a stop request is noticed soon.
constexpr double poll_seconds = 0.5;
// TDLib's log levels: 0 fatal, 1 error, 2 warning.
constexpr int tdlib_log_level = 2;

// TDLib logs from its own threads; the sink is a standard stream there, whose writes are safe.
std::ostream* tdlib_log = &std::cerr;

void log_tdlib_message(int verbosity_level, const char* message) {
  const char* level = verbosity_level <= 0 ? "CRITICAL" : verbosity_level == 1 ? "ERROR" : "WARNING";
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::string line = std::string(level) + ":tdlib:" + text + "\n";
  *tdlib_log << line << std::flush;
}

// The text of a text message, or the caption of a media message; empty when there is none.
std::string message_text(const json& content) {
  if (type_of(content) == "messageText") return text_field(content.value("text", json::object()), "text");
  const auto caption = content.find("caption");
  if (caption != content.end() && caption->is_object()) return text_field(*caption, "text");
  return "";
}

Destination destination_of(const json& chat_type) {
  const std::string type = type_of(chat_type);
  if (type == "chatTypeSupergroup") return {PeerKind::peerChannel, integer(chat_type, "supergroup_id")};
  if (type == "chatTypeBasicGroup") return {PeerKind::peerChat, integer(chat_type, "basic_group_id")};
  if (type == "chatTypePrivate") return {PeerKind::peerUser, integer(chat_type, "user_id")};
  if (type == "chatTypeSecret") return {PeerKind::other, integer(chat_type, "secret_chat_id")};
  return {};
}

std::string describe_connection(const std::string& state) {
  if (state == "connectionStateWaitingForNetwork") return "waiting for the network";
  if (state == "connectionStateConnectingToProxy") return "connecting to the proxy";
  if (state == "connectionStateConnecting") return "connecting";
  if (state == "connectionStateUpdating") return "updating";
  if (state == "connectionStateReady") return "ready";
  return "not connected yet";
}

std::string where_the_code_went(const json& code_info) {
  const std::string type = type_of(code_info.value("type", json::object()));
  if (type == "authenticationCodeTypeTelegramMessage") return " (sent to your Telegram app)";
  if (type == "authenticationCodeTypeSms" || type == "authenticationCodeTypeSmsWord" ||
      type == "authenticationCodeTypeSmsPhrase")
    return " (sent by SMS)";
  if (type == "authenticationCodeTypeCall") return " (told in a phone call)";
  if (type == "authenticationCodeTypeMissedCall" || type == "authenticationCodeTypeFlashCall")
    return " (the last digits of the number that calls you)";
  if (type == "authenticationCodeTypeFragment") return " (shown on fragment.com)";
  return "";
}

// What the failure report says when TDLib closed without being asked: the session was ended
// (from the phone's Settings → Devices, or by the service), and TDLib has deleted its database.
constexpr const char* session_ended_text =
    "the Telegram session was ended (logged out, for example from Settings > Devices on the phone); "
    "log in again: run the reader once in a terminal and answer its questions";

// Where a login prompt found no answer, typically under a service manager with no console.
constexpr const char* log_in_at_a_terminal = "; log in once in a terminal (run the reader there and answer its questions), then start the service";

// TDLib's chat id of a supergroup or channel, and of a basic group.
std::int64_t supergroup_chat_id(std::int64_t supergroup_id) { return supergroup_chat_id_base - supergroup_id; }
std::int64_t basic_group_chat_id(std::int64_t basic_group_id) { return -basic_group_id; }

// A duration as the warnings say it: "10 minutes", "30 seconds".
std::string duration_text(std::chrono::seconds duration) {
  const auto seconds = duration.count();
  if (seconds >= 60 && seconds % 60 == 0) return std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes");
  return std::to_string(seconds) + " seconds";
}

constexpr std::int64_t a_day = 24 * 60 * 60;

// A chat as TDLib announced it.
struct KnownChat {
  Destination where;
  std::string title;
};

// A basic group as TDLib last described it.
struct BasicGroup {
  json status;
  bool is_active = true;
  std::int64_t upgraded_to = 0;  // the supergroup Telegram made of it; 0 while none
};

enum class Membership { unknown, member, absent };

// What the client knows of one watched slot beyond its id.
struct SlotState {
  std::int64_t followed = 0;  // the supergroup that the slot's basic group became
  Membership membership = Membership::unknown;
  std::int64_t member_until = 0;  // end of a paid membership, 0 for none
  bool warned_soon = false;       // the last day of that membership was named
};

// One request and the retries it may need, for the patience and its one warning.
struct Operation {
  std::string what;
  Clock::time_point first;
  bool warned = false;
};

class TdlibClient final : public TelegramClient {
 public:
  TdlibClient(TdlibSettings settings, TdlibConsole console, TdJson td)
      : settings_(std::move(settings)), console_(std::move(console)), td_(std::move(td)),
        slots_(settings_.watched_channel_ids.size()) {}

  ~TdlibClient() override { close(); }
  TdlibClient(const TdlibClient&) = delete;
  TdlibClient& operator=(const TdlibClient&) = delete;

  void start(const std::string& phone_number) override {
    // A closed instance is never replaced: a new one would ask for a login nobody is there to give.
    if (closed_) throw session_ended();
    if (!instance_) create_instance();
    log_in(phone_number);
    wait_until_connected();
    watch_channels();
  }

  void register_message_handler(MessageHandler handler) override { handler_ = std::move(handler); }

  bool is_connected() override { return connected_; }

  nlohmann::json call(nlohmann::json query, const std::string& what) override {
    if (!instance_) throw ClientError(FailureKind::other, "the Telegram client is not started");
    return ask(query, what);
  }

  void run_until_disconnected() override {
    if (!instance_) return;
    while (true) {
      if (stopping()) return finish_after_stop();
      if (closed_) throw session_ended();
      if (!to_open_.empty()) {
        open_pending();
        continue;
      }
      warn_of_memberships_ending();
      if (handler_ && !kept_.empty()) {
        hand_over_next();
        continue;
      }
      if (!connected_ && !closing())
        throw ClientError(FailureKind::connection,
                          "the connection to Telegram was lost (" + describe_connection(connection_state_) + ")");
      pump(settings_.now() + std::chrono::milliseconds(static_cast<int>(poll_seconds * 1000)));
    }
  }

 private:
  // ---- talking to TDLib ----
  //
  // Every event goes through accept(): an answer is stored under its request's @extra for the
  // request that waits for it (however requests nest), an answer nobody waits for any more is
  // dropped, state updates take effect at once, and new messages are kept in order until the run
  // hands them over, one handling at a time.

  Clock::time_point deadline() const { return settings_.now() + settings_.service_timeout; }

  // Logging out or closing: no answer will come any more but errors, and Closed follows.
  bool closing() const {
    const std::string state = type_of(authorization_);
    return state == "authorizationStateLoggingOut" || state == "authorizationStateClosing";
  }

  std::string timeout_text() const { return duration_text(settings_.service_timeout); }

  static ClientError session_ended() { return ClientError(FailureKind::login_needed, session_ended_text); }

  // True once a stop was asked; the first time, the grace for finishing what was received begins.
  bool stopping() {
    if (!stop_deadline_ && settings_.stop_requested()) stop_deadline_ = settings_.now() + settings_.stop_grace;
    return stop_deadline_.has_value();
  }

  void check_stop() {
    if (stopping()) throw ClientError(FailureKind::other, "stopped");
  }

  void send(json query) {
    td_.send(client_id_, query.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
  }

  // One event of our instance, or nothing if none came by `until` (or a stray one came).
  std::optional<json> receive(Clock::time_point until) {
    const double left = std::chrono::duration<double>(until - settings_.now()).count();
    const char* raw = td_.receive(std::clamp(left, 0.0, poll_seconds));
    if (raw == nullptr) return std::nullopt;
    json event = json::parse(raw, nullptr, false);
    if (event.is_discarded() || !event.is_object()) {
      warn("TDLib sent something that is not a JSON object; ignored");
      return std::nullopt;
    }
    if (integer(event, "@client_id") != client_id_) return std::nullopt;  // an earlier instance's
    return event;
  }

  // Takes in the next event, if one comes by `until`. Returns false when none came.
  bool pump(Clock::time_point until) {
    std::optional<json> event = receive(until);
    if (!event) return false;
    accept(std::move(*event));
    return true;
  }

  void accept(json event) {
    if (const auto answer_to = event.find("@extra"); answer_to != event.end()) {
      if (!answer_to->is_number_integer()) return;
      const auto waiter = waiting_.find(answer_to->get<std::int64_t>());
      if (waiter != waiting_.end()) waiter->second = std::move(event);
      return;  // otherwise a late answer to a request that gave up
    }
    try {
      const std::string type = type_of(event);
      if (type == "updateAuthorizationState") {
        authorization_ = event.value("authorization_state", json::object());
        ++authorization_serial_;
        if (type_of(authorization_) == "authorizationStateClosed") {
          closed_ = true;
          connected_ = false;
        }
      } else if (type == "updateConnectionState") {
        connection_state_ = type_of(event.value("state", json::object()));
        connected_ = connection_state_ == "connectionStateReady" || connection_state_ == "connectionStateUpdating";
      } else if (type == "updateNewChat") {
        const json& chat = event.at("chat");
        chats_[integer(chat, "id")] = {destination_of(chat.value("type", json::object())), text_field(chat, "title")};
      } else if (type == "updateChatTitle") {
        if (const auto known = chats_.find(integer(event, "chat_id")); known != chats_.end())
          known->second.title = text_field(event, "title");
      } else if (type == "updateSupergroup") {
        supergroup_changed(event.at("supergroup"));
      } else if (type == "updateBasicGroup") {
        basic_group_changed(event.at("basic_group"));
      } else if (type == "updateNewMessage") {
        const json& message = event.at("message");
        // A scheduled post is no post yet; once published it comes again as an ordinary one.
        const auto scheduling = message.find("scheduling_state");
        if (scheduling != message.end() && !scheduling->is_null()) return;
        follow_upgrade_message(message);
        kept_.push_back(message);
      } else if (type == "updateDeleteMessages") {
        // from_cache only means that TDLib let go of its copy; the post itself still stands.
        if (event.value("is_permanent", false) && !event.value("from_cache", false))
          forget_deleted(integer(event, "chat_id"), event.value("message_ids", json::array()));
      }
    } catch (const json::exception& e) {
      warn("an update from TDLib had an unexpected shape and was ignored: " + std::string(e.what()));
    }
  }

  // Sends `query` and returns its answer, asking again after each 429 "retry after N" while the
  // patience lasts from the first request. `date` names the message whose handling asks.
  json ask(const json& query, const std::string& what, std::optional<std::int64_t> date = std::nullopt) {
    Operation operation{what, settings_.now()};
    while (true) {
      json answer = request(query, operation);
      const std::optional<std::int64_t> wait = flood_wait_seconds(answer);
      if (!wait) return answer;
      const Clock::time_point retry_at = settings_.now() + std::chrono::seconds(*wait);
      if (retry_at > operation.first + settings_.patience)
        throw ClientError(handling_ > 0 ? FailureKind::other : FailureKind::timeout,
                          "Telegram's flood control asks to wait " + std::to_string(*wait) + " seconds before " + what +
                              " may be asked again, longer than the reader waits (" + duration_text(settings_.patience) +
                              " from the first request)");
      if (date)
        warn("the message dated " + std::to_string(*date) + " waits " + std::to_string(*wait) +
             " seconds for Telegram's flood control before " + what + " is asked again");
      wait_out(retry_at, operation);
    }
  }

  // Sends `query` once and waits for its answer, which may be an error object.
  json request(json query, Operation& operation) {
    if (closed_) throw session_ended();  // nothing is asked of a closed client
    const std::int64_t extra = next_extra_++;
    query["@extra"] = extra;
    waiting_.emplace(extra, std::nullopt);
    send(std::move(query));
    try {
      json answer = wait_for(extra, operation);
      waiting_.erase(extra);
      // While the session ends, every request fails; that is the session's end, not the request's.
      if (is_error(answer) && (closing() || closed_)) throw session_ended();
      return answer;
    } catch (...) {
      waiting_.erase(extra);
      throw;
    }
  }

  json request(json query, const std::string& what) {
    Operation operation{what, settings_.now()};
    return request(std::move(query), operation);
  }

  // Waits for the answer to request `extra`. Inside a handling (the fetch of a replied-to
  // message) only time while connected counts towards the fetch's budget, and a stop leaves the
  // grace to finish. Elsewhere a stop ends the wait at once, only time without the link counts
  // towards the time-out, and a request that Telegram holds back while the link stands (flood
  // control) keeps waiting, up to the patience.
  json wait_for(std::int64_t extra, Operation& operation) {
    const bool in_handling = handling_ > 0;
    const Clock::duration budget = in_handling ? settings_.fetch_budget : settings_.service_timeout;
    Clock::duration counted{0};
    Clock::time_point last = settings_.now();
    while (true) {
      if (std::optional<json>& answer = waiting_.at(extra)) return std::move(*answer);
      if (closed_) throw session_ended();
      if (stopping() && (!in_handling || settings_.now() >= *stop_deadline_))
        throw ClientError(FailureKind::other, "stopped before Telegram answered " + operation.what);
      const bool counts = in_handling == connected_;
      Clock::time_point until = counts ? last + (budget - counted) : settings_.now() + std::chrono::seconds(1);
      if (!in_handling) until = std::min(until, next_patience_mark(operation));
      if (stop_deadline_) until = std::min(until, *stop_deadline_);
      pump(until);
      const Clock::time_point now = settings_.now();
      if (counts) counted += now - last;
      last = now;
      if (waiting_.at(extra)) continue;
      if (counted >= budget)
        throw ClientError(FailureKind::timeout, "no answer from Telegram within " +
                                                    duration_text(std::chrono::duration_cast<std::chrono::seconds>(budget)) +
                                                    " to " + operation.what + " (" + describe_connection(connection_state_) + ")");
      if (in_handling) continue;
      if (connected_) note_held(operation);
      if (now >= operation.first + settings_.patience)
        throw ClientError(FailureKind::timeout, "no answer from Telegram within " + duration_text(settings_.patience) +
                                                    " to " + operation.what + " (" + describe_connection(connection_state_) + ")");
    }
  }

  // Waits out a flood wait until `retry_at`, taking in what comes meanwhile. A stop ends it at
  // once outside a handling, and inside one when the retry would come after the grace.
  void wait_out(Clock::time_point retry_at, Operation& operation) {
    const bool in_handling = handling_ > 0;
    while (settings_.now() < retry_at) {
      if (closed_) throw session_ended();
      if (stopping() && (!in_handling || retry_at > *stop_deadline_))
        throw ClientError(FailureKind::other, "stopped while " + operation.what + " waited for Telegram's flood control");
      if (!in_handling) note_held(operation);
      pump(in_handling ? retry_at : std::min(retry_at, next_patience_mark(operation)));
    }
  }

  // The next moment at which a patient wait must look again: its warning, or its end.
  Clock::time_point next_patience_mark(const Operation& operation) const {
    const Clock::time_point warning = operation.first + settings_.service_timeout;
    return !operation.warned && warning > settings_.now() ? warning : operation.first + settings_.patience;
  }

  // One line once an operation of a start has waited as long as an answer should take.
  void note_held(Operation& operation) {
    if (operation.warned || settings_.now() < operation.first + settings_.service_timeout) return;
    operation.warned = true;
    warn(operation.what + " has waited " + timeout_text() +
         " for Telegram, which holds requests back under its flood control (TDLib's \"Delay\" warnings); the reader "
         "keeps waiting up to " + duration_text(settings_.patience));
  }

  void warn(const std::string& text) { console_.err << "WARNING:messaging:" + text + "\n" << std::flush; }

  // ---- handing messages over ----

  void hand_over_next() {
    json message = std::move(kept_.front());
    kept_.pop_front();
    ++handling_;
    try {
      IncomingMessage incoming = translate(message);
      warn_if_late(incoming);
      handler_(incoming);
    } catch (const json::exception& e) {
      warn("a message from TDLib had an unexpected shape and was ignored: " + std::string(e.what()));
    } catch (...) {
      --handling_;
      throw;
    }
    --handling_;
  }

  IncomingMessage translate(const json& message) {
    IncomingMessage incoming;
    const std::int64_t chat_id = integer(message, "chat_id");
    const Destination where = destination(chat_id);
    const std::optional<std::size_t> slot = slot_of(where);
    incoming.destination = where;
    incoming.text = message_text(message.value("content", json::object()));
    incoming.date = integer(message, "date");
    incoming.id = integer(message, "id");
    // A chat that no slot watches gets no fetch: its messages are dropped unread anyway.
    if (!slot) return incoming;
    const SlotState& state = slots_[*slot];
    const bool upgraded = state.followed != 0 && where.kind == PeerKind::peerChannel && where.id == state.followed;
    // The supergroup a watched basic group became speaks for that group's slot.
    if (upgraded) incoming.destination = {PeerKind::peerChat, watched()[*slot]};
    // Only a reply within the same chat answers a post of this chat; one that quotes another chat
    // (or a chat this account cannot see, chat id 0) stands as a post of its own. After an
    // upgrade, a reply to a post made before it names the old group.
    const json reply_to = message.value("reply_to", json());
    const std::int64_t reply_chat = integer(reply_to, "chat_id");
    if (type_of(reply_to) == "messageReplyToMessage" &&
        (reply_chat == chat_id || (upgraded && reply_chat == basic_group_chat_id(watched()[*slot])))) {
      const std::int64_t message_id = incoming.id;
      const std::int64_t date = incoming.date;
      incoming.fetch_replied = [this, chat_id, message_id, date] { return fetch_replied(chat_id, message_id, date); };
    }
    return incoming;
  }

  const std::vector<std::int64_t>& watched() const { return settings_.watched_channel_ids; }

  // The slot whose chat this is: a watched channel or basic group, or the supergroup that a
  // watched basic group became.
  std::optional<std::size_t> slot_of(const Destination& where) const {
    if (where.kind != PeerKind::peerChannel && where.kind != PeerKind::peerChat) return std::nullopt;
    for (std::size_t i = 0; i < watched().size(); ++i)
      if (watched()[i] == where.id) return i;
    if (where.kind == PeerKind::peerChannel)
      for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].followed == where.id) return i;
    return std::nullopt;
  }

  std::optional<std::size_t> slot_of_chat(std::int64_t chat_id) const {
    const auto known = chats_.find(chat_id);
    return known == chats_.end() ? std::nullopt : slot_of(known->second.where);
  }

  // A command that reaches the expert late must not pass unseen; its trade id still carries the date.
  void warn_if_late(const IncomingMessage& message) {
    if (!slot_of(message.destination)) return;
    const std::int64_t age = settings_.wall_clock() - message.date;
    if (age > settings_.late_after.count())
      warn("message dated " + std::to_string(message.date) + " handed over " + std::to_string(age) +
           " seconds after it was posted");
  }

  // A post deleted while it waited for its turn is not acted on; one already handled stays so.
  void forget_deleted(std::int64_t chat_id, const json& message_ids) {
    const auto deleted = [&message_ids](const json& message) {
      const std::int64_t id = integer(message, "id");
      return std::any_of(message_ids.begin(), message_ids.end(),
                         [id](const json& gone) { return gone.is_number_integer() && gone.get<std::int64_t>() == id; });
    };
    for (auto it = kept_.begin(); it != kept_.end();) {
      if (integer(*it, "chat_id") != chat_id || !deleted(*it)) {
        ++it;
        continue;
      }
      if (slot_of_chat(chat_id))
        warn("message dated " + std::to_string(integer(*it, "date")) +
             " was deleted in the channel before its turn came; it is not acted on");
      it = kept_.erase(it);
    }
  }

  // What was received and could not be handled is named, never lost without a word.
  void report_unhandled(const std::string& why) {
    for (const json& message : kept_) {
      if (!slot_of_chat(integer(message, "chat_id"))) continue;
      console_.err << "ERROR:messaging:message dated " + std::to_string(integer(message, "date")) + " dropped: " + why + "\n";
    }
    console_.err.flush();
    kept_.clear();
  }

  // After a stop: hand over what was received, what TDLib has ready included, within the
  // grace; what is left is reported when the client closes.
  void finish_after_stop() {
    while (!closed_ && settings_.now() < *stop_deadline_) {
      while (!closed_ && settings_.now() < *stop_deadline_ && pump(settings_.now())) {
      }
      if (!handler_ || kept_.empty() || closed_ || settings_.now() >= *stop_deadline_) return;
      hand_over_next();
    }
  }

  // TDLib announces every chat with updateNewChat before using it; getChat covers the rest.
  Destination destination(std::int64_t chat_id) {
    if (const auto known = chats_.find(chat_id); known != chats_.end()) return known->second.where;
    try {
      const json chat = ask({{"@type", "getChat"}, {"chat_id", chat_id}}, "the look-up of a chat");
      if (is_error(chat)) {
        warn("chat " + std::to_string(chat_id) + " is unknown: " + error_text(chat));
        return {};
      }
      KnownChat& known = chats_[chat_id];
      known = {destination_of(chat.value("type", json::object())), text_field(chat, "title")};
      return known.where;
    } catch (const ClientError& e) {
      if (e.kind() != FailureKind::timeout) throw;
      warn(e.what());
      return {};
    }
  }

  std::optional<IncomingMessage> fetch_replied(std::int64_t chat_id, std::int64_t message_id, std::int64_t date) {
    const json replied = ask({{"@type", "getRepliedMessage"}, {"chat_id", chat_id}, {"message_id", message_id}},
                             "the fetch of the replied-to message", date);
    if (is_error(replied)) {
      if (integer(replied, "code") == 404) return std::nullopt;  // the message is gone
      throw ClientError(FailureKind::other, "the replied-to message could not be fetched: " + error_text(replied));
    }
    IncomingMessage found;
    found.text = message_text(replied.value("content", json::object()));
    found.date = integer(replied, "date");
    found.id = integer(replied, "id");
    if (const auto known = chats_.find(integer(replied, "chat_id")); known != chats_.end())
      found.destination = known->second.where;
    return found;
  }

  // ---- the watched chats as Telegram changes them ----

  // "slot 1's channel Kestrave VIP (1385294675)", for the warnings.
  std::string slot_name(std::size_t slot) const {
    const std::int64_t id = watched()[slot];
    std::string title;
    for (const auto& [chat_id, chat] : chats_)
      if (slot_of(chat.where) == slot && !chat.title.empty()) title = chat.title;
    return "slot " + std::to_string(slot + 1) + "'s channel " + (title.empty() ? "" : title + " ") + "(" + std::to_string(id) + ")";
  }

  // The slot a supergroup speaks for: a watched channel, or what a watched basic group became.
  std::optional<std::size_t> slot_of_supergroup(std::int64_t supergroup_id) const {
    return slot_of(Destination{PeerKind::peerChannel, supergroup_id});
  }

  std::optional<std::size_t> slot_of_basic_group(std::int64_t basic_group_id) const {
    return slot_of(Destination{PeerKind::peerChat, basic_group_id});
  }

  void supergroup_changed(const json& supergroup) {
    const std::int64_t id = integer(supergroup, "id");
    supergroups_[id] = supergroup.value("status", json());
    const std::optional<std::size_t> slot = slot_of_supergroup(id);
    // The start judges each slot first; from then on, every change counts.
    if (!slot || slots_[*slot].membership == Membership::unknown) return;
    if (slots_[*slot].followed == 0 && slot_is_basic_group(*slot)) return;
    if (judge(*slot, supergroups_[id]) ) to_open_.push_back(supergroup_chat_id(id));
  }

  void basic_group_changed(const json& group) {
    const std::int64_t id = integer(group, "id");
    BasicGroup& known = basic_groups_[id];
    known = {group.value("status", json()), group.value("is_active", true), integer(group, "upgraded_to_supergroup_id")};
    const std::optional<std::size_t> slot = slot_of_basic_group(id);
    if (!slot || slots_[*slot].membership == Membership::unknown) return;
    // An upgrade leaves the old group inactive and the account banned from it: no removal.
    if (known.upgraded_to != 0) return follow(*slot, known.upgraded_to, true);
    if (judge(*slot, group_member(known) ? json{{"@type", "chatMemberStatusMember"}} : json()))
      to_open_.push_back(basic_group_chat_id(id));
  }

  // The service messages of an upgrade, in the old group and in the new supergroup.
  void follow_upgrade_message(const json& message) {
    const json& content = message.value("content", json::object());
    const std::string type = type_of(content);
    if (type == "messageChatUpgradeTo") {
      const auto group = chats_.find(integer(message, "chat_id"));
      if (group == chats_.end() || group->second.where.kind != PeerKind::peerChat) return;
      if (const auto slot = slot_of_basic_group(group->second.where.id))
        follow(*slot, integer(content, "supergroup_id"), slots_[*slot].membership != Membership::unknown);
    } else if (type == "messageChatUpgradeFrom") {
      const std::int64_t supergroup_id = supergroup_chat_id_base - integer(message, "chat_id");
      if (const auto slot = slot_of_basic_group(integer(content, "basic_group_id")))
        follow(*slot, supergroup_id, slots_[*slot].membership != Membership::unknown);
    }
  }

  bool slot_is_basic_group(std::size_t slot) const {
    for (const auto& [chat_id, chat] : chats_)
      if (chat.where.kind == PeerKind::peerChat && chat.where.id == watched()[slot]) return true;
    return false;
  }

  static bool group_member(const BasicGroup& group) { return group.is_active && is_member_status(group.status); }

  // From now on the supergroup's messages go to the slot of the basic group it was made of.
  void follow(std::size_t slot, std::int64_t supergroup_id, bool open_now) {
    if (supergroup_id == 0 || slots_[slot].followed == supergroup_id) return;
    slots_[slot].followed = supergroup_id;
    warn("the basic group " + std::to_string(watched()[slot]) + " of slot " + std::to_string(slot + 1) +
         " became the supergroup " + std::to_string(supergroup_id) + " (Telegram upgraded it); its posts go to slot " +
         std::to_string(slot + 1) + " as before. Change the slot's channel id from " + std::to_string(watched()[slot]) +
         " to " + std::to_string(supergroup_id) + " in the channel setting (CHANNELS or CHANNEL_ID) at the next build");
    if (open_now) to_open_.push_back(supergroup_chat_id(supergroup_id));
  }

  // Takes the account's status in the slot's chat. Returns true when the account is back in it
  // (the chat is then to be opened again).
  bool judge(std::size_t slot, const json& status) {
    SlotState& state = slots_[slot];
    const Membership now = is_member_status(status) ? Membership::member : Membership::absent;
    const Membership before = state.membership;
    state.membership = now;
    if (now == Membership::absent) {
      if (before == Membership::member)
        warn("the account is no longer in " + slot_name(slot) +
             " (it left, or was removed, for example when a subscription ended); no posts of it will arrive");
      else if (before == Membership::unknown)
        warn("the account is not in " + slot_name(slot) +
             "; no posts of it will arrive. Has the account joined it? signal-chats lists the channels it is in");
      state.member_until = 0;
      state.warned_soon = false;
      return false;
    }
    if (before == Membership::absent) warn("the account is in " + slot_name(slot) + " again; its posts arrive again");
    const std::int64_t until = member_until(status);
    if (until != state.member_until) {
      state.member_until = until;
      state.warned_soon = false;
      if (until != 0) {
        if (until - settings_.wall_clock() < a_day) {
          state.warned_soon = true;
          warn("the account's membership of " + slot_name(slot) + " ends in less than 24 hours, at " +
               settings_.date_text(until) + "; renew it, or no posts of it will arrive after that");
        } else {
          warn("the account's membership of " + slot_name(slot) + " ends at " + settings_.date_text(until) +
               " (a paid subscription); renew it in time, or no posts of it will arrive after that");
        }
      }
    }
    return before == Membership::absent;
  }

  void warn_of_memberships_ending() {
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
      SlotState& state = slots_[slot];
      if (state.membership != Membership::member || state.member_until == 0 || state.warned_soon) continue;
      if (state.member_until - settings_.wall_clock() >= a_day) continue;
      state.warned_soon = true;
      warn("the account's membership of " + slot_name(slot) + " ends in less than 24 hours, at " +
           settings_.date_text(state.member_until) + "; renew it, or no posts of it will arrive after that");
    }
  }

  // Chats to open again while running: a followed upgrade, a chat the account is back in.
  void open_pending() {
    const std::int64_t chat_id = to_open_.front();
    to_open_.erase(to_open_.begin());
    const json answer = ask({{"@type", "openChat"}, {"chat_id", chat_id}}, "opening a watched chat");
    if (is_error(answer)) warn("the watched chat " + std::to_string(chat_id) + " could not be opened: " + error_text(answer));
  }

  // ---- start ----

  void create_instance() {
    client_id_ = td_.create_client_id();
    instance_ = true;
    // The instance comes to life with its first request; any will do.
    send({{"@type", "getOption"}, {"name", "version"}, {"@extra", next_extra_++}});
  }

  void log_in(const std::string& phone_number) {
    std::uint64_t acted_on = 0;
    Clock::time_point until = deadline();
    while (true) {
      check_stop();
      if (closed_) throw session_ended();
      if (type_of(authorization_) == "authorizationStateReady") return;
      if (authorization_serial_ != 0 && authorization_serial_ != acted_on) {
        acted_on = authorization_serial_;
        if (!act_on(json(authorization_), phone_number)) acted_on = 0;  // ask again
        until = deadline();  // the user's typing is not the service's delay
        continue;
      }
      pump(until);
      if (closed_) throw session_ended();
      if (settings_.now() >= until && authorization_serial_ == acted_on)
        throw ClientError(FailureKind::timeout, "no answer from Telegram within " + timeout_text() +
                                                    " while logging in (" + describe_connection(connection_state_) + ")");
    }
  }

  // Answers one authorization state. Returns false when the answer was refused and is asked again.
  bool act_on(const json& state, const std::string& phone_number) {
    const std::string type = type_of(state);
    if (type == "authorizationStateWaitTdlibParameters") {
      // TDLib keeps a proxy sent before the parameters and sets it up before it connects at all,
      // but answers it only after them: it is sent first and its answer waited for last.
      std::optional<std::int64_t> proxy;
      if (settings_.proxy_request) {
        proxy = next_extra_++;
        waiting_.emplace(*proxy, std::nullopt);
        json query = *settings_.proxy_request;
        query["@extra"] = *proxy;
        send(std::move(query));
      }
      struct Forget {
        std::unordered_map<std::int64_t, std::optional<json>>& waiting;
        std::optional<std::int64_t> extra;
        ~Forget() {
          if (extra) waiting.erase(*extra);
        }
      } forget{waiting_, proxy};
      const json answer = request(
          {{"@type", "setTdlibParameters"},
           {"use_test_dc", false},
           {"database_directory", settings_.database_directory},
           {"files_directory", ""},
           {"database_encryption_key", ""},
           {"use_file_database", true},
           {"use_chat_info_database", true},
           {"use_message_database", true},  // replied-to messages are then found locally
           {"use_secret_chats", false},
           {"api_id", settings_.api_id},
           {"api_hash", settings_.api_hash},
           {"system_language_code", "en"},
           {"device_model", "signal-reader"},
           {"system_version", ""},
           {"application_version", "1.0"}},
          "the client parameters");
      if (is_error(answer)) throw ClientError(FailureKind::other, "TDLib refused the client parameters: " + error_text(answer));
      if (proxy) {
        Operation operation{"the proxy", settings_.now()};
        const json added = wait_for(*proxy, operation);
        if (is_error(added)) throw ClientError(FailureKind::other, "TDLib refused " + settings_.proxy_name + ": " + error_text(added));
      }
      return true;
    }
    if (type == "authorizationStateWaitPhoneNumber") {
      const json answer = request(
          {{"@type", "setAuthenticationPhoneNumber"}, {"phone_number", phone_number}, {"settings", nullptr}},
          "the phone number");
      if (is_error(answer))
        throw ClientError(FailureKind::other, "Telegram refused the phone number \"" + phone_number + "\": " + error_text(answer));
      return true;
    }
    if (type == "authorizationStateWaitCode") {
      const std::string code =
          prompt("Enter the login code" + where_the_code_went(state.value("code_info", json::object())) + ": ", "the login code");
      return accepted(request({{"@type", "checkAuthenticationCode"}, {"code", code}}, "the login code"), "login code");
    }
    if (type == "authorizationStateWaitPassword") {
      const std::string hint = text_field(state, "password_hint");
      const std::string password = prompt_secret(
          "Enter the two-step verification password" + (hint.empty() ? "" : " (hint: " + hint + ")") + ": ", "the password");
      return accepted(request({{"@type", "checkAuthenticationPassword"}, {"password", password}}, "the password"),
                      "password");
    }
    if (type == "authorizationStateWaitEmailAddress") {
      const std::string address = prompt("Enter the e-mail address for logging in to Telegram: ", "the e-mail address");
      return accepted(request({{"@type", "setAuthenticationEmailAddress"}, {"email_address", address}}, "the e-mail address"),
                      "e-mail address");
    }
    if (type == "authorizationStateWaitEmailCode") {
      const std::string pattern = text_field(state.value("code_info", json::object()), "email_address_pattern");
      const std::string code = prompt("Enter the code that Telegram sent to " + pattern + ": ", "the e-mail code");
      return accepted(request({{"@type", "checkAuthenticationEmailCode"},
                               {"code", {{"@type", "emailAddressAuthenticationCode"}, {"code", code}}}},
                              "the e-mail code"),
                      "e-mail code");
    }
    if (type == "authorizationStateWaitRegistration") {
      console_.out << "This phone number has no Telegram account yet; registering accepts Telegram's terms of service.\n";
      const std::string first_name = prompt("First name: ", "the first name");
      const std::string last_name = prompt("Last name: ", "the last name");
      return accepted(request({{"@type", "registerUser"},
                               {"first_name", first_name},
                               {"last_name", last_name},
                               {"disable_notification", false}},
                              "the registration"),
                      "registration");
    }
    if (type == "authorizationStateLoggingOut" || type == "authorizationStateClosing") return true;  // wait for Closed
    throw ClientError(FailureKind::other, "Telegram asks for a log-in step that this program does not support (" + type + ")");
  }

  // A refused code or password (400) is asked again; any other error ends the login.
  bool accepted(const json& answer, const std::string& what) {
    if (!is_error(answer)) return true;
    if (integer(answer, "code") != 400)
      throw ClientError(FailureKind::other, "Telegram refused the " + what + ": " + error_text(answer));
    console_.out << "Telegram did not accept the " << what << " (" << text_field(answer, "message") << "); please try again.\n";
    return false;
  }

  std::string prompt(const std::string& text, const std::string& what) {
    console_.out << text << std::flush;
    std::string line;
    if (!std::getline(console_.in, line)) input_ended(what);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  std::string prompt_secret(const std::string& text, const std::string& what) {
    console_.out << text << std::flush;
    std::string line;
    if (!console_.read_secret(line)) input_ended(what);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  [[noreturn]] void input_ended(const std::string& what) {
    check_stop();  // an interrupted read is a stop, not an end of input
    throw ClientError(FailureKind::login_needed,
                      "the console input ended before " + what + " was typed" + log_in_at_a_terminal);
  }

  void wait_until_connected() {
    const Clock::time_point until = deadline();
    while (!connected_) {
      check_stop();
      if (closed_) throw session_ended();
      pump(until);
      if (!connected_ && settings_.now() >= until)
        throw ClientError(FailureKind::timeout, "Telegram could not be reached within " + timeout_text() + " (" +
                                                    describe_connection(connection_state_) + ")");
    }
  }

  // Posts of big channels reach a client in real time only while it has the channel open. The
  // lists are loaded only until every watched chat is known: each load may meet flood control.
  void watch_channels() {
    if (watched().empty()) return;
    load_chat_list("chatListMain", "chat list");
    load_chat_list("chatListArchive", "archived chat list");
    for (std::size_t slot = 0; slot < watched().size(); ++slot) watch(slot);
  }

  // The chat TDLib knows for a watched id (a channel, or a basic group), 0 when none.
  std::int64_t chat_of(std::int64_t watched_id) const {
    for (const auto& [chat_id, chat] : chats_)
      if ((chat.where.kind == PeerKind::peerChannel || chat.where.kind == PeerKind::peerChat) && chat.where.id == watched_id)
        return chat_id;
    return 0;
  }

  bool every_watched_chat_known() const {
    return std::all_of(watched().begin(), watched().end(), [this](std::int64_t id) { return chat_of(id) != 0; });
  }

  void load_chat_list(const char* list, const std::string& name) {
    while (!every_watched_chat_known()) {
      const json answer = ask({{"@type", "loadChats"}, {"chat_list", {{"@type", list}}}, {"limit", 100}}, "loading the " + name);
      if (!is_error(answer)) continue;
      if (integer(answer, "code") != 404) warn("the " + name + " could not be loaded: " + error_text(answer));
      return;  // 404: all chats of the list are loaded
    }
  }

  // The account's status in a supergroup, as TDLib announced it or, failing that, as it answers.
  json supergroup_status(std::int64_t supergroup_id) {
    if (const auto known = supergroups_.find(supergroup_id); known != supergroups_.end()) return known->second;
    const json supergroup = ask({{"@type", "getSupergroup"}, {"supergroup_id", supergroup_id}}, "the look-up of a watched channel");
    if (is_error(supergroup)) return json();
    return supergroups_[supergroup_id] = supergroup.value("status", json());
  }

  BasicGroup basic_group(std::int64_t basic_group_id) {
    if (const auto known = basic_groups_.find(basic_group_id); known != basic_groups_.end()) return known->second;
    const json group = ask({{"@type", "getBasicGroup"}, {"basic_group_id", basic_group_id}}, "the look-up of a watched group");
    if (is_error(group)) return {json(), false, 0};
    return basic_groups_[basic_group_id] = {group.value("status", json()), group.value("is_active", true),
                                            integer(group, "upgraded_to_supergroup_id")};
  }

  // Judges whether the account is in the slot's chat (following an upgrade first, which is no
  // removal), and opens the chat where it is.
  void watch(std::size_t slot) {
    const std::int64_t id = watched()[slot];
    const std::int64_t chat_id = chat_of(id);
    if (chat_id == 0) {
      // Not among the chats TDLib knows: the channel may still be reached by its id.
      const json answer = ask({{"@type", "openChat"}, {"chat_id", supergroup_chat_id(id)}}, "opening the watched channel");
      if (!is_error(answer)) return;
      if (slots_[slot].membership != Membership::absent)
        warn("the watched channel " + std::to_string(id) +
             " is not among the account's chats; has the account joined it? signal-chats lists the channels it is in (" +
             error_text(answer) + ")");
      slots_[slot].membership = Membership::absent;
      return;
    }
    std::int64_t open = chat_id;
    json status;
    if (chats_.at(chat_id).where.kind == PeerKind::peerChat) {
      const BasicGroup group = basic_group(id);
      if (group.upgraded_to != 0) follow(slot, group.upgraded_to, false);
      if (slots_[slot].followed == 0 && group_member(group)) status = {{"@type", "chatMemberStatusMember"}};
    }
    if (slots_[slot].followed != 0) {
      open = supergroup_chat_id(slots_[slot].followed);
      status = supergroup_status(slots_[slot].followed);
    } else if (chats_.at(chat_id).where.kind == PeerKind::peerChannel) {
      status = supergroup_status(id);
    }
    judge(slot, status);
    if (slots_[slot].membership != Membership::member) return;
    const json answer = ask({{"@type", "openChat"}, {"chat_id", open}}, "opening the watched channel");
    if (is_error(answer)) warn("the watched chat " + std::to_string(open) + " could not be opened: " + error_text(answer));
  }

  // Closes TDLib cleanly, so that its database is left consistent. A stop, wherever it came
  // (the pause, a start), first gets its grace for what was received; what is left is reported.
  void close() noexcept {
    try {
      if (instance_ && !closed_ && stopping()) finish_after_stop();
    } catch (...) {
      // The grace ended with a failure; what is left is reported below.
    }
    const bool ended_elsewhere = closed_;
    try {
      if (instance_ && !closed_) {
        send({{"@type", "close"}});
        const Clock::time_point until = deadline();
        while (!closed_ && settings_.now() < until) pump(until);
      }
    } catch (...) {
      // Nothing more can be done at this point; TDLib recovers its database on the next start.
    }
    try {
      report_unhandled(stop_deadline_    ? "the reader was stopped before handling it"
                       : ended_elsewhere ? "the Telegram session was ended before it was handled"
                                         : "the reader ended before handling it");
    } catch (...) {
    }
  }

  TdlibSettings settings_;
  TdlibConsole console_;
  TdJson td_;
  MessageHandler handler_;

  int client_id_ = 0;
  bool instance_ = false;
  bool closed_ = false;
  bool connected_ = false;
  std::string connection_state_;
  json authorization_;
  std::uint64_t authorization_serial_ = 0;
  std::unordered_map<std::int64_t, KnownChat> chats_;
  std::unordered_map<std::int64_t, json> supergroups_;  // the account's status, by supergroup id
  std::unordered_map<std::int64_t, BasicGroup> basic_groups_;
  std::vector<SlotState> slots_;       // by slot, as watched_channel_ids
  std::vector<std::int64_t> to_open_;  // chats to open from the run
  std::int64_t next_extra_ = 1;
  std::unordered_map<std::int64_t, std::optional<json>> waiting_;  // requests waiting, by @extra
  std::deque<json> kept_;  // new messages not handed over yet, in order
  int handling_ = 0;
  std::optional<Clock::time_point> stop_deadline_;
};

}  // namespace

std::unique_ptr<TelegramClient> open_tdlib_client(TdlibSettings settings, TdlibConsole console, TdJson td) {
  try {
    create_private_directory(settings.database_directory);
  } catch (const std::runtime_error& e) {
    throw ClientError(FailureKind::other, std::string("cannot open the Telegram session: ") + e.what());
  }
  tdlib_log = &console.err;
  td.execute(R"({"@type":"setLogStream","log_stream":{"@type":"logStreamEmpty"}})");
  td.execute(
      (R"({"@type":"setLogVerbosityLevel","new_verbosity_level":)" + std::to_string(tdlib_log_level) + "}").c_str());
  td.set_log_message_callback(tdlib_log_level, log_tdlib_message);
  return std::make_unique<TdlibClient>(std::move(settings), std::move(console), std::move(td));
}
