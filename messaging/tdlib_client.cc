#include "messaging/tdlib_client.h"

#include <map>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "messaging/catch_up.h"
#include "messaging/chats.h"
#include "messaging/hand_over_queue.h"
#include "messaging/td_objects.h"
#include "messaging/tdlib_log.h"
#include "messaging/translation.h"
#include "messaging/updates.h"
#include "messaging/watch.h"
#include "platform/private_folder.h"

namespace {

using nlohmann::json;

class TdlibClient final : public TelegramClient, private UpdateReceiver {
 public:
  TdlibClient(TdlibSettings settings, Clocks& clocks, LoginQuestions& questions, std::ostream& err, TdJson td,
              ClientObserver* observer, std::string tdlib_version)
      : settings_(std::move(settings)),
        tdlib_version_(std::move(tdlib_version)),
        clocks_(clocks),
        questions_(questions),
        err_(err),
        observer_(observer != nullptr ? *observer : nobody_),
        router_(std::move(td), settings_.router, clocks_, observer_, *this, [this](const std::string& text) { warn(text); },
                true),
        watch_(settings_.watched, chats_,
               {[this](const json& query, const std::string& what) { return router_.ask(query, what); },
                [this](const std::string& text) { warn(text); },
                [this](const std::string& trouble) { observer_.trouble(ClientTrouble::membership, trouble); },
                [this](std::size_t slot, std::int64_t chat_id) { queue_.follow(chat_id, slot); }, clocks_}),
        catch_up_(settings_.database_directory, watch_, chats_, err_),
        queue_([this](std::size_t slot) { return catch_up_.holds(slot); }, settings_.hand_over_gate),
        outbox_(settings_.notify, clocks_,
                {[this](json query, std::function<void(json)> on_answer) { return router_.send_with(std::move(query), std::move(on_answer)); },
                 [this](std::int64_t id) { return chat_of(chats_, id); }, [this](const std::string& text) { warn(text); }}) {}

  // Releases: closes TDLib if the program did not, handing nothing over.
  ~TdlibClient() override { shut_down(); }
  TdlibClient(const TdlibClient&) = delete;
  TdlibClient& operator=(const TdlibClient&) = delete;

  void start(const std::string& phone_number) override {
    // A closed instance is never replaced: a new one would ask for a login nobody is there to give.
    if (router_.session().closed) throw session_ended();
    if (!router_.has_instance()) router_.create_instance();
    try {
      std::optional<LoginProxy> proxy;
      if (settings_.proxy_request) proxy = LoginProxy{request_for_version(*settings_.proxy_request, tdlib_version_), settings_.proxy_name};
      log_in(router_, {settings_.database_directory, settings_.api_id, settings_.api_hash, phone_number}, questions_, proxy,
             settings_.router.service_timeout);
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
    if (!router_.wait_until([this] { return router_.session().connected; }, router_.now() + settings_.router.service_timeout))
      throw unreachable();
    watch_.start();
    catch_up_.connected();
    catching_up_ = true;
    filled_ = 0;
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
      outbox_.pump();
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
      // What the start's fills handed over is told once the last of it is handled.
      if (handler_ && catching_up_ && !catch_up_.owes_any()) {
        catching_up_ = false;
        observer_.caught_up(filled_);
      }
      if (!router_.session().connected && !is_closing(router_.session()))
        throw ClientError(FailureKind::connection,
                          "the connection to Telegram was lost (" + describe_connection(router_.session().connection) + ")");
      router_.take_in(router_.now() + (queue_.held_by_expert() ? expert_poll : run_poll));
    }
  }

  void notify(std::string text) override { outbox_.tell(std::move(text)); }

  void notify_before_end(std::string text) override {
    // Only a session that works can still send.
    if (!router_.has_instance() || !router_.session().connected || !outbox_.on()) return;
    outbox_.tell(std::move(text));
    const Clocks::Steady::time_point until = router_.now() + last_notification_wait;
    while (router_.now() < until && !router_.session().closed) {
      outbox_.flush();
      if (!outbox_.sending() && !outbox_.waiting()) return;
      router_.take_in(until);
    }
  }

  std::string message_link(const IncomingMessage& message) const override {
    if (message.destination.kind != PeerKind::peerChannel) return "";
    const std::string number = std::to_string(message.id >> 20);  // TDLib numbers a chat's messages 2^20 apart
    const auto username = chats_.usernames.find(message.destination.id);
    if (username != chats_.usernames.end()) return "https://t.me/" + username->second + "/" + number;
    return "https://t.me/c/" + std::to_string(message.destination.id) + "/" + number;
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

  // ---- the updates, as the list in messaging/updates.cc sends them ----

  void chat_update(const json& update) override { watch_.take_chat_update(update); }

  void telegram_time(std::int64_t unix_time) override { clocks_.telegram_time_is(unix_time); }

  void own_user(std::int64_t user_id) override { outbox_.own_user(user_id); }

  void message_sent(std::int64_t old_message_id) override { outbox_.message_sent(old_message_id); }

  void message_send_failed(std::int64_t old_message_id, const SendFailure& failure) override {
    outbox_.message_send_failed(old_message_id, failure);
  }

  // A new message is taken in: its slot found once, here, for everything that is done with it.
  void new_message(TdMessage message) override {
    // What the reader sent the trader comes back as messages of that chat: none is a post.
    if (message.scheduled || outbox_.is_own_chat(message.chat_id)) return;
    watch_.new_message(message);
    // Its age by Telegram's clock: a PC clock that is off must not make a live post look late.
    Received received{std::move(message), clocks_.telegram_seconds()};
    // A chat TDLib has not announced yet is looked up at the message's turn.
    received.slot_known = chats_.chats.contains(received.message.chat_id);
    if (received.slot_known) received.slot = slot_number(watch_.slot_of_chat(received.message.chat_id));
    queue_.take(std::move(received));
  }

  // A post deleted while it waited for its turn is not acted on; one already handled stays so.
  void messages_deleted(std::int64_t chat_id, const std::vector<std::int64_t>& message_ids) override {
    queue_.forget_deleted(chat_id, message_ids, [this](std::int64_t date) {
      warn("message dated " + std::to_string(date) + " was deleted in the channel before its turn came; it is not acted on");
    });
  }

  void last_message_unknown(std::int64_t chat_id) override { catch_up_.last_message_unknown(chat_id); }

  // An edit of a watched slot's message waits for its turn as a message does; its time comes
  // with updateMessageEdited, mostly just after.
  void message_content(std::int64_t chat_id, std::int64_t message_id, const json& content) override {
    if (!settings_.follow_edits || !chats_.chats.contains(chat_id)) return;
    const SlotChat* slot = watch_.slot_of_chat(chat_id);
    if (slot == nullptr) return;  // an unwatched chat's edits are left alone
    Received edit;
    edit.message.id = message_id;
    edit.message.chat_id = chat_id;
    edit.message.content_type = type_view(content);
    edit.message.text = message_text(content);
    edit.received_at = clocks_.telegram_seconds();
    edit.slot = slot->number;
    edit.edit = true;
    if (const auto told = edit_dates_.find({chat_id, message_id}); told != edit_dates_.end()) {
      edit.edit_date = told->second;
      edit_dates_.erase(told);
    }
    queue_.take(std::move(edit));
  }

  void message_edited(std::int64_t chat_id, std::int64_t message_id, std::int64_t edit_date) override {
    if (!settings_.follow_edits || queue_.edited(chat_id, message_id, edit_date)) return;
    if (edit_dates_.size() >= 1000) edit_dates_.clear();  // told of edits whose content never came
    edit_dates_[{chat_id, message_id}] = edit_date;
  }

  void unexpected_shape(const std::string& what) override {
    warn("an update from TDLib had an unexpected shape and was ignored: " + what);
  }

  static std::size_t slot_number(const SlotChat* slot) { return slot != nullptr ? slot->number : 0; }

  // ---- handing messages over ----

  // The fill's messages go ahead of everything received, oldest first.
  void fill_next() {
    FilledSlot gap = catch_up_.fill_next([this](const json& query, const std::string& what) { return router_.ask(query, what); });
    const std::int64_t now = clocks_.telegram_seconds();
    std::vector<Received> filled;
    for (const json& message : gap.messages) {
      TdMessage read = td_message(message);
      watch_.new_message(read);
      filled.push_back({std::move(read), now, gap.slot});
    }
    filled_ += filled.size();
    queue_.take_ahead(std::move(filled));
  }

  // The one step of a hand-over: the first message received that nothing holds back, its chat,
  // the post it answers fetched, the handler, then the slot's mark. False when no message is ready.
  bool hand_over_next() {
    std::optional<Received> next = queue_.next(router_.stopping());
    if (!next) return false;
    Received taken = std::move(*next);
    const TdMessage& message = taken.message;
    // Its waits (the chat's look-up, the fetch) count only connected time, and a stop leaves them the grace.
    const TdlibRouter::Handling handling(router_);
    if (taken.edit) {
      hand_over_edit(taken);
      return true;
    }
    bool handed = false;
    try {
      const Destination where = destination(message.chat_id);
      if (!taken.slot_known) {
        taken.slot = slot_number(settings_.watched.slot_of(where));
        taken.slot_known = true;
      }
      const std::size_t slot = taken.slot;
      Translated translated = translate_message(message, where, slot != 0 ? &settings_.watched.slot(slot) : nullptr);
      if (slot != 0 && catch_up_.handled_before(slot, message.chat_id, message.id)) return true;
      if (slot != 0) warn_if_late(translated.message, taken.received_at);
      // A stop or the session's end during the fetch: the message is not handled, and the slot's
      // mark stays behind it for the next start.
      if (translated.reply && !fetch_answered(translated)) {
        catch_up_.cut(slot, message);
        return true;
      }
      handed = true;
      handler_(translated.message);
      // After the handler, so after its signal file: a kill in between repeats it, never loses it.
      if (slot != 0) catch_up_.handled(slot, message);
    } catch (const json::exception& e) {
      warn("a message from TDLib had an unexpected shape and was ignored: " + std::string(e.what()));
    } catch (...) {
      if (!handed) queue_.put_back(std::move(taken));  // to be named at the close
      throw;
    }
    return true;
  }

  // An edit is no new message: it is judged against its post, and its slot's mark neither
  // drops it nor moves for it.
  void hand_over_edit(const Received& edit) {
    Translated translated = translate_message(edit.message, destination(edit.message.chat_id), &settings_.watched.slot(edit.slot));
    IncomingMessage& message = translated.message;
    message.edited = edit.edit_date != 0 ? edit.edit_date : edit.received_at;
    message.date = *message.edited;
    handler_(message);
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
  void warn_if_late(const IncomingMessage& message, std::int64_t received_at) {
    const std::int64_t age = received_at - message.date;
    if (age > settings_.late_after.count())
      warn("message dated " + std::to_string(message.date) + " handed over " + std::to_string(age) +
           " seconds after it was posted");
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
      std::vector<LeftMessage> left;
      for (const Received& received : queue_.take_all()) {
        const TdMessage& message = received.message;
        if (received.edit) {
          err_ << "WARNING:messaging:an edit of a post of slot " + std::to_string(received.slot) + " made at " +
                      std::to_string(received.edit_date != 0 ? received.edit_date : received.received_at) + " was not followed before "
                      "the reader ended\n";
          continue;
        }
        // A message whose chat was unknown when it came had its look-up still to come.
        const std::size_t slot = received.slot_known ? received.slot : slot_number(watch_.slot_of_chat(message.chat_id));
        left.push_back({slot, message.chat_id, message.id, message.date});
      }
      catch_up_.report_left(left, router_.stopping()  ? Ending::stopped
                                  : ended_elsewhere ? Ending::session_ended
                                                    : Ending::reader_ended);
    } catch (...) {
    }
  }

  TdlibSettings settings_;
  std::string tdlib_version_;  // as the library found answers, for the shapes of its requests
  Clocks& clocks_;
  LoginQuestions& questions_;
  std::ostream& err_;
  ClientObserver nobody_;  // hears nothing, for a client nobody observes
  ClientObserver& observer_;
  TdlibRouter router_;
  MessageHandler handler_;
  ChatTable chats_;  // the chats TDLib announced
  Watch watch_;
  CatchUp catch_up_;  // the marks, and the fills owed
  HandOverQueue queue_;
  Outbox outbox_;  // the notifications to the trader
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> edit_dates_;  // an edit's time told before its content
  bool catching_up_ = false;  // a start's fills are not all handed over yet
  std::size_t filled_ = 0;    // messages the fills since the start handed over
  bool shut_down_ = false;
};

}  // namespace

std::unique_ptr<TelegramClient> open_tdlib_client(TdlibSettings settings, Clocks& clocks, LoginQuestions& questions,
                                                  std::ostream& err, TdJson td, ClientObserver* observer) {
  try {
    create_private_folder(settings.database_directory);
  } catch (const std::runtime_error& e) {
    throw ClientError(FailureKind::other, std::string("cannot open the Telegram session: ") + e.what());
  }
  route_tdlib_log(td);
  // The library found may be another release than the one built with (a newer tdjson.dll beside
  // the program): its version decides the shapes of the requests that differ.
  const char* version = td.execute(R"({"@type":"getOption","name":"version"})");
  const std::string tdlib_version = version != nullptr ? tdlib_version_of(json::parse(version, nullptr, false)) : "";
  return std::make_unique<TdlibClient>(std::move(settings), clocks, questions, err, std::move(td), observer, tdlib_version);
}
