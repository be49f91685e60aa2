#include "messaging/tdlib_client.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "messaging/catch_up.h"
#include "messaging/chats.h"
#include "platform/private_folder.h"
#include "messaging/td_objects.h"
#include "messaging/tdlib_router.h"
#include "messaging/translation.h"
#include "messaging/watch.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Longest wait of the run between two looks at a stop and the link.
constexpr std::chrono::milliseconds run_poll{500};
// While a slot waits for its expert, how often the run looks at its signal file again: the
// expert's own look comes every half second or so.
constexpr std::chrono::milliseconds expert_poll{50};
// TDLib's log levels: 0 fatal, 1 error, 2 warning.
constexpr int tdlib_log_level = 2;

// TDLib logs from its own threads, into the process's standard error and nowhere else: each
// line in one write, which the C library keeps whole among the program's own lines there.
void log_tdlib_message(int verbosity_level, const char* message) {
  const char* level = verbosity_level <= 0 ? "CRITICAL" : verbosity_level == 1 ? "ERROR" : "WARNING";
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  const std::string line = std::string(level) + ":tdlib:" + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

class TdlibClient final : public TelegramClient {
  // A new message not handed over yet, with the system clock's seconds when TDLib gave it.
  struct Received {
    TdMessage message;
    std::int64_t received_at;
  };

 public:
  TdlibClient(TdlibSettings settings, LoginQuestions& questions, std::ostream& err, TdJson td, ClientObserver* observer,
              std::string tdlib_version)
      : settings_(std::move(settings)),
        tdlib_version_(std::move(tdlib_version)),
        questions_(questions),
        err_(err),
        observer_(observer != nullptr ? *observer : nobody_),
        router_(std::move(td), settings_.router, observer_, [this](json update) { take(std::move(update)); },
                [this](const std::string& text) { warn(text); }, [this](TdMessage message) { take_message(std::move(message)); }),
        watch_(settings_.watched_channels, chats_,
               {[this](const json& query, const std::string& what) { return router_.ask(query, what); },
                [this](const std::string& text) { warn(text); },
                [this](const std::string& trouble) { observer_.trouble(ClientTrouble::membership, trouble); },
                settings_.wall_clock, settings_.date_text}),
        catch_up_(settings_.database_directory, watch_, chats_, err_) {}

  // Releases: closes TDLib if the program did not, handing nothing over.
  ~TdlibClient() override { shut_down(); }
  TdlibClient(const TdlibClient&) = delete;
  TdlibClient& operator=(const TdlibClient&) = delete;

  void start(const std::string& phone_number) override {
    // A closed instance is never replaced: a new one would ask for a login nobody is there to give.
    if (router_.session().closed) throw session_ended();
    if (!router_.has_instance()) router_.create_instance();
    try {
      log_in(phone_number);
    } catch (const ClientError& failure) {
      // No answer while the link never stood: the way to Telegram is the trouble, not the login.
      if (failure.kind() == FailureKind::timeout && !router_.session().connected) throw unreachable();
      // Telegram stops serving old TDLib releases; the trader can put a newer one in place.
      if (failure.kind() == FailureKind::other && std::string_view(failure.what()).find("UPDATE_APP") != std::string_view::npos)
        throw ClientError(FailureKind::other, "Telegram no longer accepts TDLib " +
                                                  (tdlib_version_.empty() ? std::string("of this reader") : tdlib_version_) +
                                                  " (" + failure.what() + "); " + settings_.newer_tdlib_advice);
      throw;
    }
    wait_until_connected();
    watch_.start();
    catch_up_.connected();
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
      if (watch_.open_next()) continue;
      watch_.name_memberships_ending();
      // A gap is filled before anything more is handed over, and only while the link stands.
      if (handler_ && router_.session().connected && catch_up_.owes_any()) {
        try {
          fill_next();
        } catch (const Stopped&) {
          return finish_after_stop();
        }
        continue;
      }
      if (handler_ && hand_over_next()) continue;
      if (!router_.session().connected && !is_closing(router_.session()))
        throw ClientError(FailureKind::connection,
                          "the connection to Telegram was lost (" + describe_connection(router_.session().connection) + ")");
      router_.take_in(router_.now() + (held_by_expert_ ? expert_poll : run_poll));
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

  // Every update that is neither an answer nor the session's: the chats and the messages.
  void take(json update) {
    try {
      if (watch_.take_chat_update(update)) return;
      const std::string_view type = type_view(update);
      if (type == "updateNewMessage") {
        take_message(td_message(update.at("message")));
      } else if (type == "updateOption") {
        if (update.value("name", "") == "unix_time" && settings_.telegram_clock != nullptr)
          if (const std::optional<std::int64_t> now = option_integer(update.value("value", json()))) settings_.telegram_clock->told(*now);
      } else if (type == "updateChatLastMessage") {
        if (update.value("last_message", json()).is_null()) catch_up_.last_message_unknown(integer(update, "chat_id"));
      } else if (type == "updateDeleteMessages") {
        // from_cache only means that TDLib let go of its copy; the post itself still stands.
        if (update.value("is_permanent", false) && !update.value("from_cache", false))
          forget_deleted(integer(update, "chat_id"), update.value("message_ids", json::array()));
      }
    } catch (const json::exception& e) {
      warn("an update from TDLib had an unexpected shape and was ignored: " + std::string(e.what()));
    }
  }

  // A new message, from its update read either way.
  void take_message(TdMessage message) {
    if (message.scheduled) return;
    watch_.new_message(message);
    received_.push_back({std::move(message), settings_.wall_clock()});
  }

  // ---- handing messages over ----

  // The fill's messages go ahead of everything received, oldest first.
  void fill_next() {
    const std::vector<json> gap =
        catch_up_.fill_next([this](const json& query, const std::string& what) { return router_.ask(query, what); });
    const std::int64_t now = settings_.wall_clock();
    std::vector<Received> filled;
    for (const json& message : gap) {
      TdMessage read = td_message(message);
      watch_.new_message(read);
      filled.push_back({std::move(read), now});
    }
    received_.insert(received_.begin(), std::make_move_iterator(filled.begin()), std::make_move_iterator(filled.end()));
  }

  // True while the gate holds the slot back. Asked once a slot in each look for the next message;
  // after a stop a slot held once stays held, as the stop cuts its wait.
  bool expert_holds(std::size_t slot, std::vector<signed char>& asked) {
    if (asked.size() <= slot) asked.resize(slot + 1, -1);
    if (asked[slot] < 0) {
      bool held = slot < cut_waits_.size() && cut_waits_[slot];
      if (!held) held = settings_.hand_over_gate->held_until(slot).has_value();
      if (held && router_.stopping()) {
        if (cut_waits_.size() <= slot) cut_waits_.resize(slot + 1);
        cut_waits_[slot] = true;
      }
      asked[slot] = held ? 1 : 0;
      held_by_expert_ = held_by_expert_ || held;
    }
    return asked[slot] == 1;
  }

  // The first message received that nothing holds back: a fill owed for its slot, or its slot's
  // expert (then the slot's later messages wait behind it, and other slots' go ahead).
  std::deque<Received>::iterator next_to_hand_over() {
    held_by_expert_ = false;
    if (settings_.hand_over_gate == nullptr && !catch_up_.owes_any()) return received_.begin();
    std::vector<signed char> asked;
    return std::find_if(received_.begin(), received_.end(), [&](const Received& received) {
      const std::int64_t chat_id = received.message.chat_id;
      if (catch_up_.holds(chat_id)) return false;
      if (settings_.hand_over_gate == nullptr) return true;
      const std::optional<std::size_t> slot = watch_.slot_of_chat(chat_id);
      return !slot || !expert_holds(*slot, asked);
    });
  }

  // The one step of a hand-over: the first message received that nothing holds back, its chat
  // and slot, the post it answers fetched, the handler, then the slot's mark. False when no
  // message is ready.
  bool hand_over_next() {
    const auto next = next_to_hand_over();
    if (next == received_.end()) return false;
    Received taken = std::move(*next);
    received_.erase(next);
    const TdMessage& message = taken.message;
    // Its waits (the chat's look-up, the fetch) count only connected time, and a stop leaves them the grace.
    const TdlibRouter::Handling handling(router_);
    bool handed = false;
    try {
      const std::int64_t chat_id = message.chat_id;
      Translated translated = translate_message(message, destination(chat_id), watch_.slots());
      const std::optional<std::size_t> slot = translated.slot;
      if (slot && catch_up_.handled_before(*slot, chat_id, message.id)) return true;
      warn_if_late(translated.message, slot, taken.received_at);
      // A stop or the session's end during the fetch: the message is not handled, and the slot's
      // mark stays behind it for the next start.
      if (translated.reply && !fetch_answered(translated)) {
        catch_up_.cut(*slot, message);
        return true;
      }
      handed = true;
      handler_(translated.message);
      // After the handler, so after its signal file: a kill in between repeats it, never loses it.
      if (slot) catch_up_.handled(*slot, message);
    } catch (const json::exception& e) {
      warn("a message from TDLib had an unexpected shape and was ignored: " + std::string(e.what()));
    } catch (...) {
      if (!handed) received_.push_front(std::move(taken));  // to be named at the close
      throw;
    }
    return true;
  }

  // Fetches the post that a reply answers, before its handling, so that the handler waits on
  // nothing: its record's fetch then gives what came, nothing when the post is gone, or the
  // failure, which the handling reports as its own. False when a stop or the session's end cut it.
  bool fetch_answered(Translated& translated) {
    const auto [chat_id, message_id] = *translated.reply;
    try {
      std::optional<IncomingMessage> replied = fetch_replied(chat_id, message_id, translated.message.date);
      translated.message.fetch_replied = [replied = std::move(replied)] { return replied; };
    } catch (const Stopped&) {
      return false;
    } catch (const LoginNeeded&) {
      return false;
    } catch (const ClientError& failure) {
      translated.message.fetch_replied = [failure]() -> std::optional<IncomingMessage> { throw failure; };
    } catch (const std::exception& failure) {
      // An answer of an unexpected shape: the handling reports it, as any failed fetch.
      translated.message.fetch_replied = [what = std::string(failure.what())]() -> std::optional<IncomingMessage> {
        throw std::runtime_error(what);
      };
    }
    return true;
  }

  // A command that reaches the expert late must not pass unseen; its trade id still carries the
  // date. Judged when TDLib handed the message over: a wait for the expert is none of Telegram's.
  void warn_if_late(const IncomingMessage& message, std::optional<std::size_t> slot, std::int64_t received_at) {
    if (!slot) return;
    const std::int64_t age = received_at - message.date;
    if (age > settings_.late_after.count())
      warn("message dated " + std::to_string(message.date) + " handed over " + std::to_string(age) +
           " seconds after it was posted");
  }

  // A post deleted while it waited for its turn is not acted on; one already handled stays so.
  void forget_deleted(std::int64_t chat_id, const json& message_ids) {
    const auto deleted = [&message_ids](const TdMessage& message) {
      const std::int64_t id = message.id;
      return std::any_of(message_ids.begin(), message_ids.end(),
                         [id](const json& gone) { return gone.is_number_integer() && gone.get<std::int64_t>() == id; });
    };
    for (auto it = received_.begin(); it != received_.end();) {
      if (it->message.chat_id != chat_id || !deleted(it->message)) {
        ++it;
        continue;
      }
      if (watch_.slot_of_chat(chat_id))
        warn("message dated " + std::to_string(it->message.date) +
             " was deleted in the channel before its turn came; it is not acted on");
      it = received_.erase(it);
    }
  }

  // After a stop: hand over what was received, what TDLib has ready included, within the
  // grace; what is left is reported when TDLib is closed.
  void finish_after_stop() {
    while (!router_.session().closed && router_.in_grace()) {
      while (!router_.session().closed && router_.in_grace() && router_.take_in(router_.now())) {
      }
      if (!handler_ || router_.session().closed || !router_.in_grace() || !hand_over_next()) return;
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
          proxy = router_.send_tracked(request_for_version(*settings_.proxy_request, tdlib_version_));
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
      throw unreachable();
  }

  ClientError unreachable() const {
    return ClientError(FailureKind::timeout, "Telegram could not be reached within " + duration_text(settings_.router.service_timeout) +
                                                 " (" + describe_connection(router_.session().connection) + ")");
  }

  // Closes TDLib, so that its database is left consistent, and names what was not handled.
  void shut_down() noexcept {
    if (shut_down_) return;
    shut_down_ = true;
    const bool ended_elsewhere = router_.session().closed;
    try {
      if (router_.has_instance() && !router_.session().closed) {
        router_.send_only({{"@type", "close"}});
        router_.wait_until([this] { return router_.session().closed; }, router_.now() + router_.close_budget(), false);
      }
    } catch (...) {
      // Nothing more can be done at this point; TDLib recovers its database on the next start.
    }
    // What was received and could not be handled is named, never lost without a word.
    try {
      std::vector<TdMessage> left;
      for (Received& received : received_) left.push_back(std::move(received.message));
      received_.clear();
      catch_up_.report_left(left, router_.stopping()  ? Ending::stopped
                                  : ended_elsewhere ? Ending::session_ended
                                                    : Ending::reader_ended);
    } catch (...) {
    }
  }

  TdlibSettings settings_;
  std::string tdlib_version_;  // as the library found answers, for the shapes of its requests
  LoginQuestions& questions_;
  std::ostream& err_;
  ClientObserver nobody_;  // hears nothing, for a client nobody observes
  ClientObserver& observer_;
  TdlibRouter router_;
  MessageHandler handler_;
  ChatTable chats_;  // the chats TDLib announced
  Watch watch_;
  CatchUp catch_up_;  // the marks, and the fills owed
  std::deque<Received> received_;  // in order
  bool held_by_expert_ = false;    // the last look found a slot that waits for its expert
  std::vector<bool> cut_waits_;    // per slot: a stop came while it waited for its expert
  bool shut_down_ = false;
};

}  // namespace

std::unique_ptr<TelegramClient> open_tdlib_client(TdlibSettings settings, LoginQuestions& questions, std::ostream& err,
                                                  TdJson td, ClientObserver* observer) {
  try {
    create_private_folder(settings.database_directory);
  } catch (const std::runtime_error& e) {
    throw ClientError(FailureKind::other, std::string("cannot open the Telegram session: ") + e.what());
  }
  td.execute(R"({"@type":"setLogStream","log_stream":{"@type":"logStreamEmpty"}})");
  td.execute(
      (R"({"@type":"setLogVerbosityLevel","new_verbosity_level":)" + std::to_string(tdlib_log_level) + "}").c_str());
  td.set_log_message_callback(tdlib_log_level, log_tdlib_message);
  // The library found may be another release than the one built with (a newer tdjson.dll beside
  // the program): its version decides the shapes of the requests that differ.
  const char* version = td.execute(R"({"@type":"getOption","name":"version"})");
  const std::string tdlib_version = version != nullptr ? tdlib_version_of(json::parse(version, nullptr, false)) : "";
  return std::make_unique<TdlibClient>(std::move(settings), questions, err, std::move(td), observer, tdlib_version);
}
