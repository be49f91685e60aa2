#include "messaging/tdlib_client.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "messaging/chats.h"
#include "messaging/os_support.h"
#include "messaging/td_objects.h"
#include "messaging/tdlib_router.h"
#include "messaging/translation.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Longest wait of the run between two looks at a stop and the link.
constexpr std::chrono::milliseconds run_poll{500};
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

class TdlibClient final : public TelegramClient {
 public:
  TdlibClient(TdlibSettings settings, LoginQuestions& questions, std::ostream& err, TdJson td, ClientObserver* observer)
      : settings_(std::move(settings)),
        questions_(questions),
        err_(err),
        observer_(observer != nullptr ? *observer : nobody_),
        router_(std::move(td), settings_.router, observer_, [this](json update) { take(std::move(update)); },
                [this](const std::string& text) { warn(text); }),
        watched_{settings_.watched_channel_ids, std::vector<SlotState>(settings_.watched_channel_ids.size())} {}

  // Releases: closes TDLib if the program did not, handing nothing over.
  ~TdlibClient() override { shut_down(); }
  TdlibClient(const TdlibClient&) = delete;
  TdlibClient& operator=(const TdlibClient&) = delete;

  void start(const std::string& phone_number) override {
    // A closed instance is never replaced: a new one would ask for a login nobody is there to give.
    if (router_.session().closed) throw session_ended();
    if (!router_.has_instance()) router_.create_instance();
    log_in(phone_number);
    wait_until_connected();
    watch_channels();
  }

  void register_message_handler(MessageHandler handler) override { handler_ = std::move(handler); }

  bool is_connected() override { return router_.session().connected; }

  json call(json query, const std::string& what) override {
    if (!router_.has_instance()) throw ClientError(FailureKind::other, "the Telegram client is not started");
    return router_.ask(query, what);
  }

  void run_until_disconnected() override {
    if (!router_.has_instance()) return;
    while (true) {
      if (router_.stopping()) return finish_after_stop();
      if (router_.session().closed) throw session_ended();
      if (!to_open_.empty()) {
        open_pending();
        continue;
      }
      tell(memberships_ending(watched_, chats_, settings_.wall_clock(), settings_.date_text));
      if (handler_ && !kept_.empty()) {
        hand_over_next();
        continue;
      }
      if (!router_.session().connected && !is_closing(router_.session()))
        throw ClientError(FailureKind::connection,
                          "the connection to Telegram was lost (" + describe_connection(router_.session().connection) + ")");
      router_.take_in(router_.now() + run_poll);
    }
  }

  void close() override {
    try {
      if (router_.has_instance() && !router_.session().closed && router_.stopping()) finish_after_stop();
    } catch (...) {
      // The grace ended with a failure; what is left is reported when TDLib is closed.
    }
    shut_down();
  }

 private:
  void warn(const std::string& text) { err_ << "WARNING:messaging:" + text + "\n" << std::flush; }

  void tell(const WatchNews& news) {
    for (const std::string& warning : news.warnings) warn(warning);
    to_open_.insert(to_open_.end(), news.to_open.begin(), news.to_open.end());
    if (!news.warnings.empty()) report_membership();
  }

  // The first slot whose chat the account is not in, for the service's status.
  void report_membership() {
    std::string trouble;
    for (std::size_t slot = 0; slot < watched_.slots.size() && trouble.empty(); ++slot)
      if (watched_.slots[slot].membership == Membership::absent)
        trouble = "the account is not in " + slot_name(watched_, chats_, slot);
    if (trouble != membership_trouble_) observer_.trouble(ClientTrouble::membership, trouble);
    membership_trouble_ = trouble;
  }

  // Every update that is neither an answer nor the session's: the chats and the messages.
  void take(json update) {
    try {
      if (apply_chat_update(chats_, update)) {
        tell(watched_chat_changed(watched_, chats_, update, settings_.wall_clock(), settings_.date_text));
        return;
      }
      const std::string type = type_of(update);
      if (type == "updateNewMessage") {
        json& message = update.at("message");
        if (is_scheduled(message)) return;
        tell(upgrade_message(watched_, chats_, message));
        kept_.push_back(std::move(message));
      } else if (type == "updateDeleteMessages") {
        // from_cache only means that TDLib let go of its copy; the post itself still stands.
        if (update.value("is_permanent", false) && !update.value("from_cache", false))
          forget_deleted(integer(update, "chat_id"), update.value("message_ids", json::array()));
      }
    } catch (const json::exception& e) {
      warn("an update from TDLib had an unexpected shape and was ignored: " + std::string(e.what()));
    }
  }

  // ---- handing messages over ----

  void hand_over_next() {
    json message = std::move(kept_.front());
    kept_.pop_front();
    const TdlibRouter::Handling handling(router_);
    try {
      const std::int64_t chat_id = integer(message, "chat_id");
      Translated translated = translate_message(message, destination(chat_id), watched_);
      IncomingMessage& incoming = translated.message;
      if (translated.reply) {
        const auto [reply_chat, reply_id] = *translated.reply;
        const std::int64_t date = incoming.date;
        incoming.fetch_replied = [this, reply_chat = reply_chat, reply_id = reply_id, date] {
          return fetch_replied(reply_chat, reply_id, date);
        };
      }
      warn_if_late(incoming);
      handler_(incoming);
    } catch (const json::exception& e) {
      warn("a message from TDLib had an unexpected shape and was ignored: " + std::string(e.what()));
    }
  }

  // A command that reaches the expert late must not pass unseen; its trade id still carries the date.
  void warn_if_late(const IncomingMessage& message) {
    if (!slot_of(watched_, message.destination)) return;
    const std::int64_t age = settings_.wall_clock() - message.date;
    if (age > settings_.late_after.count())
      warn("message dated " + std::to_string(message.date) + " handed over " + std::to_string(age) +
           " seconds after it was posted");
  }

  std::optional<std::size_t> slot_of_chat(std::int64_t chat_id) const {
    const auto known = chats_.chats.find(chat_id);
    return known == chats_.chats.end() ? std::nullopt : slot_of(watched_, known->second.where);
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
      err_ << "ERROR:messaging:message dated " + std::to_string(integer(message, "date")) + " dropped: " + why + "\n";
    }
    err_.flush();
    kept_.clear();
  }

  // After a stop: hand over what was received, what TDLib has ready included, within the
  // grace; what is left is reported when TDLib is closed.
  void finish_after_stop() {
    while (!router_.session().closed && router_.in_grace()) {
      while (!router_.session().closed && router_.in_grace() && router_.take_in(router_.now())) {
      }
      if (!handler_ || kept_.empty() || router_.session().closed || !router_.in_grace()) return;
      hand_over_next();
    }
  }

  // TDLib announces every chat with updateNewChat before using it; getChat covers the rest.
  Destination destination(std::int64_t chat_id) {
    if (const auto known = chats_.chats.find(chat_id); known != chats_.chats.end()) return known->second.where;
    try {
      const json chat = router_.ask({{"@type", "getChat"}, {"chat_id", chat_id}}, "the look-up of a chat");
      if (is_error(chat)) {
        warn("chat " + std::to_string(chat_id) + " is unknown: " + error_text(chat));
        return {};
      }
      KnownChat& known = chats_.chats[chat_id];
      known = {destination_of(chat.value("type", json::object())), text_field(chat, "title")};
      return known.where;
    } catch (const ClientError& e) {
      if (e.kind() != FailureKind::timeout) throw;
      warn(e.what());
      return {};
    }
  }

  std::optional<IncomingMessage> fetch_replied(std::int64_t chat_id, std::int64_t message_id, std::int64_t date) {
    const json replied = router_.ask({{"@type", "getRepliedMessage"}, {"chat_id", chat_id}, {"message_id", message_id}},
                                     "the fetch of the replied-to message", date);
    if (is_error(replied)) {
      if (integer(replied, "code") == 404) return std::nullopt;  // the message is gone
      throw ClientError(FailureKind::other, "the replied-to message could not be fetched: " + error_text(replied));
    }
    return replied_message(replied, chats_);
  }

  // ---- start ----

  void log_in(const std::string& phone_number) {
    const LoginParameters parameters{settings_.database_directory, settings_.api_id, settings_.api_hash, phone_number};
    const LoginRequest request = [this](json query, const std::string& what) { return router_.request(std::move(query), what); };
    std::uint64_t acted_on = 0;
    while (true) {
      const SessionState& session = router_.session();
      if (router_.stopping()) throw Stopped("stopped");
      if (session.closed) throw session_ended();
      if (authorization_type(session) == "authorizationStateReady") return;
      if (session.authorization_serial != 0 && session.authorization_serial != acted_on) {
        acted_on = session.authorization_serial;
        const json state = session.authorization;
        // TDLib keeps a proxy sent before the parameters and sets it up before it connects at all,
        // but answers it only after them: it is sent first and its answer waited for last.
        std::optional<std::int64_t> proxy;
        if (settings_.proxy_request && type_of(state) == "authorizationStateWaitTdlibParameters")
          proxy = router_.send_tracked(*settings_.proxy_request);
        try {
          if (!answer_authorization(state, parameters, questions_, request)) acted_on = 0;  // ask again
        } catch (...) {
          if (proxy) router_.forget(*proxy);
          throw;
        }
        if (proxy) {
          const json added = router_.await_answer(*proxy, "the proxy");
          if (is_error(added)) throw ClientError(FailureKind::other, "TDLib refused " + settings_.proxy_name + ": " + error_text(added));
        }
        continue;
      }
      // The user's typing is not the service's delay: the time-out counts from the last answer.
      const std::uint64_t serial = session.authorization_serial;
      if (!router_.wait_until([this, serial] { return router_.session().authorization_serial != serial; },
                              router_.now() + settings_.router.service_timeout))
        throw ClientError(FailureKind::timeout, "no answer from Telegram within " + duration_text(settings_.router.service_timeout) +
                                                    " while logging in (" + describe_connection(router_.session().connection) + ")");
    }
  }

  void wait_until_connected() {
    if (!router_.wait_until([this] { return router_.session().connected; }, router_.now() + settings_.router.service_timeout))
      throw ClientError(FailureKind::timeout, "Telegram could not be reached within " + duration_text(settings_.router.service_timeout) +
                                                  " (" + describe_connection(router_.session().connection) + ")");
  }

  // Posts of big channels reach a client in real time only while it has the channel open. The
  // lists are loaded only until every watched chat is known: each load may meet flood control.
  void watch_channels() {
    if (watched_.ids.empty()) return;
    const auto ask = [this](const json& query, const std::string& what) { return router_.ask(query, what); };
    const auto all_known = [this] {
      return std::all_of(watched_.ids.begin(), watched_.ids.end(), [this](std::int64_t id) { return chat_of(chats_, id) != 0; });
    };
    for (const auto& [list, name] : {std::pair{"chatListMain", "chat list"}, std::pair{"chatListArchive", "archived chat list"}})
      if (const std::optional<json> failure = load_chat_list(ask, list, std::string("loading the ") + name, all_known))
        warn(std::string("the ") + name + " could not be loaded: " + error_text(*failure));
    for (std::size_t slot = 0; slot < watched_.ids.size(); ++slot) watch(slot);
  }

  // The account's status in a supergroup, as TDLib announced it or, failing that, as it answers.
  json supergroup_status(std::int64_t supergroup_id) {
    if (const auto known = chats_.supergroups.find(supergroup_id); known != chats_.supergroups.end()) return known->second;
    const json supergroup =
        router_.ask({{"@type", "getSupergroup"}, {"supergroup_id", supergroup_id}}, "the look-up of a watched channel");
    if (is_error(supergroup)) return json();
    return chats_.supergroups[supergroup_id] = supergroup.value("status", json());
  }

  BasicGroup basic_group(std::int64_t basic_group_id) {
    if (const auto known = chats_.basic_groups.find(basic_group_id); known != chats_.basic_groups.end()) return known->second;
    const json group =
        router_.ask({{"@type", "getBasicGroup"}, {"basic_group_id", basic_group_id}}, "the look-up of a watched group");
    if (is_error(group)) return {json(), false, 0};
    return chats_.basic_groups[basic_group_id] = {group.value("status", json()), group.value("is_active", true),
                                                  integer(group, "upgraded_to_supergroup_id")};
  }

  // Judges whether the account is in the slot's chat (following an upgrade first, which is no
  // removal), and opens the chat where it is.
  void watch(std::size_t slot) {
    const std::int64_t id = watched_.ids[slot];
    const std::int64_t chat_id = chat_of(chats_, id);
    WatchNews news;
    if (chat_id == 0) {
      // Not among the chats TDLib knows: the channel may still be reached by its id.
      const json answer = router_.ask({{"@type", "openChat"}, {"chat_id", supergroup_chat_id(id)}}, "opening the watched channel");
      if (!is_error(answer)) return;
      if (watched_.slots[slot].membership != Membership::absent)
        warn("the watched channel " + std::to_string(id) +
             " is not among the account's chats; has the account joined it? signal-chats lists the channels it is in (" +
             error_text(answer) + ")");
      watched_.slots[slot].membership = Membership::absent;
      report_membership();
      return;
    }
    std::int64_t open = chat_id;
    json status;
    if (chats_.chats.at(chat_id).where.kind == PeerKind::peerChat) {
      const BasicGroup group = basic_group(id);
      if (group.upgraded_to != 0) follow_upgrade(watched_, slot, group.upgraded_to, false, news);
      if (watched_.slots[slot].followed == 0 && is_group_member(group)) status = {{"@type", "chatMemberStatusMember"}};
    }
    if (watched_.slots[slot].followed != 0) {
      open = supergroup_chat_id(watched_.slots[slot].followed);
      status = supergroup_status(watched_.slots[slot].followed);
    } else if (chats_.chats.at(chat_id).where.kind == PeerKind::peerChannel) {
      status = supergroup_status(id);
    }
    judge_membership(watched_, chats_, slot, status, settings_.wall_clock(), settings_.date_text, news);
    tell(news);
    if (watched_.slots[slot].membership != Membership::member) return;
    const json answer = router_.ask({{"@type", "openChat"}, {"chat_id", open}}, "opening the watched channel");
    if (is_error(answer)) warn("the watched chat " + std::to_string(open) + " could not be opened: " + error_text(answer));
  }

  // Chats to open again while running: a followed upgrade, a chat the account is back in.
  void open_pending() {
    const std::int64_t chat_id = to_open_.front();
    to_open_.erase(to_open_.begin());
    const json answer = router_.ask({{"@type", "openChat"}, {"chat_id", chat_id}}, "opening a watched chat");
    if (is_error(answer)) warn("the watched chat " + std::to_string(chat_id) + " could not be opened: " + error_text(answer));
  }

  // Closes TDLib, so that its database is left consistent, and names what was not handled.
  void shut_down() noexcept {
    if (shut_down_) return;
    shut_down_ = true;
    const bool ended_elsewhere = router_.session().closed;
    try {
      if (router_.has_instance() && !router_.session().closed) {
        router_.send_only({{"@type", "close"}});
        router_.wait_until([this] { return router_.session().closed; }, router_.now() + settings_.router.service_timeout, false);
      }
    } catch (...) {
      // Nothing more can be done at this point; TDLib recovers its database on the next start.
    }
    try {
      report_unhandled(router_.stopping()  ? "the reader was stopped before handling it"
                       : ended_elsewhere   ? "the Telegram session was ended before it was handled"
                                           : "the reader ended before handling it");
    } catch (...) {
    }
  }

  TdlibSettings settings_;
  LoginQuestions& questions_;
  std::ostream& err_;
  ClientObserver nobody_;  // hears nothing, for a client nobody observes
  ClientObserver& observer_;
  TdlibRouter router_;
  MessageHandler handler_;
  ChatTable chats_;
  WatchedChats watched_;
  std::vector<std::int64_t> to_open_;  // chats to open from the run
  std::deque<json> kept_;              // new messages not handed over yet, in order
  std::string membership_trouble_;     // as last told
  bool shut_down_ = false;
};

}  // namespace

std::unique_ptr<TelegramClient> open_tdlib_client(TdlibSettings settings, LoginQuestions& questions, std::ostream& err,
                                                  TdJson td, ClientObserver* observer) {
  try {
    create_private_directory(settings.database_directory);
  } catch (const std::runtime_error& e) {
    throw ClientError(FailureKind::other, std::string("cannot open the Telegram session: ") + e.what());
  }
  tdlib_log = &err;
  td.execute(R"({"@type":"setLogStream","log_stream":{"@type":"logStreamEmpty"}})");
  td.execute(
      (R"({"@type":"setLogVerbosityLevel","new_verbosity_level":)" + std::to_string(tdlib_log_level) + "}").c_str());
  td.set_log_message_callback(tdlib_log_level, log_tdlib_message);
  return std::make_unique<TdlibClient>(std::move(settings), questions, err, std::move(td), observer);
}
