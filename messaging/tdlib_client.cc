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

std::string type_of(const json& object) {
  if (!object.is_object()) return "";
  const auto it = object.find("@type");
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

std::int64_t integer(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::string text_field(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

bool is_error(const json& answer) { return type_of(answer) == "error"; }

std::string error_text(const json& error) {
  return std::to_string(integer(error, "code")) + " " + text_field(error, "message");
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

class TdlibClient final : public TelegramClient {
 public:
  TdlibClient(TdlibSettings settings, TdlibConsole console, TdJson td)
      : settings_(std::move(settings)), console_(std::move(console)), td_(std::move(td)) {}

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
    return request(std::move(query), what);
  }

  void run_until_disconnected() override {
    if (!instance_) return;
    while (true) {
      if (stopping()) return finish_after_stop();
      if (closed_) throw session_ended();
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

  std::string timeout_text() const { return std::to_string(settings_.service_timeout.count()) + " seconds"; }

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
        chats_[integer(chat, "id")] = destination_of(chat.value("type", json::object()));
      } else if (type == "updateNewMessage") {
        const json& message = event.at("message");
        // A scheduled post is no post yet; once published it comes again as an ordinary one.
        const auto scheduling = message.find("scheduling_state");
        if (scheduling != message.end() && !scheduling->is_null()) return;
        kept_.push_back(message);
      }
    } catch (const json::exception& e) {
      warn("an update from TDLib had an unexpected shape and was ignored: " + std::string(e.what()));
    }
  }

  // Sends `query` and waits for its answer, which may be an error object. Inside a handling (the
  // fetch of a replied-to message) only time while connected counts towards the time-out, and a
  // stop leaves the grace to finish; elsewhere a stop ends the wait at once.
  json request(json query, const std::string& what) {
    if (closed_) throw session_ended();  // nothing is asked of a closed client
    const std::int64_t extra = next_extra_++;
    query["@extra"] = extra;
    waiting_.emplace(extra, std::nullopt);
    send(std::move(query));
    try {
      json answer = wait_for(extra, what);
      waiting_.erase(extra);
      // While the session ends, every request fails; that is the session's end, not the request's.
      if (is_error(answer) && (closing() || closed_)) throw session_ended();
      return answer;
    } catch (...) {
      waiting_.erase(extra);
      throw;
    }
  }

  json wait_for(std::int64_t extra, const std::string& what) {
    const bool in_handling = handling_ > 0;
    Clock::duration counted{0};
    Clock::time_point last = settings_.now();
    while (true) {
      if (std::optional<json>& answer = waiting_.at(extra)) return std::move(*answer);
      if (closed_) throw session_ended();
      if (stopping() && (!in_handling || settings_.now() >= *stop_deadline_))
        throw ClientError(FailureKind::other, "stopped before Telegram answered " + what);
      const bool counts = !in_handling || connected_;
      Clock::time_point until = counts ? last + (settings_.service_timeout - counted) : settings_.now() + std::chrono::seconds(1);
      if (stop_deadline_) until = std::min(until, *stop_deadline_);
      pump(until);
      const Clock::time_point now = settings_.now();
      if (counts) counted += now - last;
      last = now;
      if (counted >= settings_.service_timeout && !waiting_.at(extra))
        throw ClientError(FailureKind::timeout, "no answer from Telegram within " + timeout_text() + " to " + what +
                                                    " (" + describe_connection(connection_state_) + ")");
    }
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
    incoming.destination = destination(chat_id);
    incoming.text = message_text(message.value("content", json::object()));
    incoming.date = integer(message, "date");
    // Only a reply within the same chat answers a post of this chat; one that quotes another chat
    // (or a chat this account cannot see, chat id 0) stands as a post of its own.
    const json reply_to = message.value("reply_to", json());
    if (type_of(reply_to) == "messageReplyToMessage" && integer(reply_to, "chat_id") == chat_id) {
      const std::int64_t message_id = integer(message, "id");
      incoming.fetch_replied = [this, chat_id, message_id] { return fetch_replied(chat_id, message_id); };
    }
    return incoming;
  }

  bool is_watched(const Destination& where) const {
    const auto& watched = settings_.watched_channel_ids;
    return (where.kind == PeerKind::peerChannel || where.kind == PeerKind::peerChat) &&
           std::find(watched.begin(), watched.end(), where.id) != watched.end();
  }

  // A command that reaches the expert late must not pass unseen; its trade id still carries the date.
  void warn_if_late(const IncomingMessage& message) {
    if (!is_watched(message.destination)) return;
    const std::int64_t age = settings_.wall_clock() - message.date;
    if (age > settings_.late_after.count())
      warn("message dated " + std::to_string(message.date) + " handed over " + std::to_string(age) +
           " seconds after it was posted");
  }

  // What was received and could not be handled is named, never lost without a word.
  void report_unhandled(const std::string& why) {
    for (const json& message : kept_) {
      const auto known = chats_.find(integer(message, "chat_id"));
      if (known == chats_.end() || !is_watched(known->second)) continue;
      console_.err << "ERROR:messaging:message dated " + std::to_string(integer(message, "date")) + " dropped: " + why + "\n";
    }
    console_.err.flush();
    kept_.clear();
  }

  // After a stop: take in what TDLib has already received, and hand over what there is, within
  // the grace; what is left is reported when the client closes.
  void finish_after_stop() {
    while (settings_.now() < *stop_deadline_ && !closed_ && pump(settings_.now())) {
    }
    while (handler_ && !kept_.empty() && settings_.now() < *stop_deadline_ && !closed_) hand_over_next();
  }

  // TDLib announces every chat with updateNewChat before using it; getChat covers the rest.
  Destination destination(std::int64_t chat_id) {
    if (const auto known = chats_.find(chat_id); known != chats_.end()) return known->second;
    try {
      const json chat = request({{"@type", "getChat"}, {"chat_id", chat_id}}, "the look-up of a chat");
      if (is_error(chat)) {
        warn("chat " + std::to_string(chat_id) + " is unknown: " + error_text(chat));
        return {};
      }
      return chats_[chat_id] = destination_of(chat.value("type", json::object()));
    } catch (const ClientError& e) {
      if (e.kind() != FailureKind::timeout) throw;
      warn(e.what());
      return {};
    }
  }

  std::optional<IncomingMessage> fetch_replied(std::int64_t chat_id, std::int64_t message_id) {
    const json replied = request({{"@type", "getRepliedMessage"}, {"chat_id", chat_id}, {"message_id", message_id}},
                                 "the fetch of the replied-to message");
    if (is_error(replied)) {
      if (integer(replied, "code") == 404) return std::nullopt;  // the message is gone
      throw ClientError(FailureKind::other, "the replied-to message could not be fetched: " + error_text(replied));
    }
    IncomingMessage found;
    found.text = message_text(replied.value("content", json::object()));
    found.date = integer(replied, "date");
    if (const auto known = chats_.find(integer(replied, "chat_id")); known != chats_.end())
      found.destination = known->second;
    return found;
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
          ask("Enter the login code" + where_the_code_went(state.value("code_info", json::object())) + ": ", "the login code");
      return accepted(request({{"@type", "checkAuthenticationCode"}, {"code", code}}, "the login code"), "login code");
    }
    if (type == "authorizationStateWaitPassword") {
      const std::string hint = text_field(state, "password_hint");
      const std::string password = ask_secret(
          "Enter the two-step verification password" + (hint.empty() ? "" : " (hint: " + hint + ")") + ": ", "the password");
      return accepted(request({{"@type", "checkAuthenticationPassword"}, {"password", password}}, "the password"),
                      "password");
    }
    if (type == "authorizationStateWaitEmailAddress") {
      const std::string address = ask("Enter the e-mail address for logging in to Telegram: ", "the e-mail address");
      return accepted(request({{"@type", "setAuthenticationEmailAddress"}, {"email_address", address}}, "the e-mail address"),
                      "e-mail address");
    }
    if (type == "authorizationStateWaitEmailCode") {
      const std::string pattern = text_field(state.value("code_info", json::object()), "email_address_pattern");
      const std::string code = ask("Enter the code that Telegram sent to " + pattern + ": ", "the e-mail code");
      return accepted(request({{"@type", "checkAuthenticationEmailCode"},
                               {"code", {{"@type", "emailAddressAuthenticationCode"}, {"code", code}}}},
                              "the e-mail code"),
                      "e-mail code");
    }
    if (type == "authorizationStateWaitRegistration") {
      console_.out << "This phone number has no Telegram account yet; registering accepts Telegram's terms of service.\n";
      const std::string first_name = ask("First name: ", "the first name");
      const std::string last_name = ask("Last name: ", "the last name");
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

  std::string ask(const std::string& prompt, const std::string& what) {
    console_.out << prompt << std::flush;
    std::string line;
    if (!std::getline(console_.in, line)) input_ended(what);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  std::string ask_secret(const std::string& prompt, const std::string& what) {
    console_.out << prompt << std::flush;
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

  // Posts of big channels reach a client in real time only while it has the channel open.
  void watch_channels() {
    if (settings_.watched_channel_ids.empty()) return;
    while (true) {
      const json answer =
          request({{"@type", "loadChats"}, {"chat_list", {{"@type", "chatListMain"}}}, {"limit", 100}}, "loading the chat list");
      if (!is_error(answer)) continue;
      if (integer(answer, "code") != 404) warn("the chat list could not be loaded: " + error_text(answer));
      break;  // 404: all chats are loaded
    }
    for (const std::int64_t watched : settings_.watched_channel_ids) {
      std::int64_t chat_id = supergroup_chat_id_base - watched;
      for (const auto& [id, where] : chats_)
        if ((where.kind == PeerKind::peerChannel || where.kind == PeerKind::peerChat) && where.id == watched) chat_id = id;
      const json answer = request({{"@type", "openChat"}, {"chat_id", chat_id}}, "opening the watched channel");
      if (is_error(answer))
        warn("the watched channel " + std::to_string(watched) +
             " is not among the account's chats; has the account joined it? signal-chats lists the channels it is in (" +
             error_text(answer) + ")");
    }
  }

  // Closes TDLib cleanly, so that its database is left consistent; what was received and not
  // handled is reported.
  void close() noexcept {
    try {
      // A stop that came while no run was going (during the pause, or in a start) still gets
      // its grace for what was received.
      if (instance_ && !closed_ && handler_ && !kept_.empty() && stopping()) finish_after_stop();
      if (instance_ && !closed_) {
        send({{"@type", "close"}});
        const Clock::time_point until = deadline();
        while (!closed_ && settings_.now() < until) pump(until);
      }
      report_unhandled(stop_deadline_ ? "the reader was stopped before handling it" : "the reader ended before handling it");
    } catch (...) {
      // Nothing more can be done at this point; TDLib recovers its database on the next start.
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
  std::unordered_map<std::int64_t, Destination> chats_;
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
