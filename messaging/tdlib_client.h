// The live messaging client: Telegram through TDLib's JSON interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "channels/slot_chats.h"
#include "messaging/client.h"
#include "messaging/client_observer.h"
#include "messaging/login.h"
#include "messaging/outbox.h"
#include "messaging/td_json.h"
#include "messaging/tdlib_router.h"
#include "platform/clocks.h"
#include "settings.h"

/// What the client is opened with.
struct TdlibSettings {
  std::string database_directory;  ///< where TDLib keeps the login and its message cache
  std::int32_t api_id = 0;
  std::string api_hash;              ///< passed to TDLib only; never printed
  /// TDLib's addProxy request for the proxy to connect through, nothing for none; its password
  /// or secret is never printed. `proxy_name` is how failures name the proxy.
  std::optional<nlohmann::json> proxy_request;
  std::string proxy_name;
  /// the watched slots' chats, slot 1 first, kept open after each connection
  SlotChats watched;
  /// The waits: a request's budgets (outside a handling without the link, a fetch's connected
  /// time), the patience with flood control, the stop's grace.
  RouterSettings router;
  /// A message of the watched channel handed over later than this after its date is warned about.
  std::chrono::seconds late_after = ::late_after;
  /// What to do when Telegram no longer accepts the TDLib found (where a newer one goes).
  std::string newer_tdlib_advice = "use a newer TDLib";
  /// Holds a watched slot's next message back until its expert took the previous command out of
  /// the signal file; none: every message is handed over as soon as it is its turn.
  HandOverGate* hand_over_gate = nullptr;
  /// Where notify() sends; none: nothing is sent.
  NotifyTarget notify{};
  /// The edits of a watched slot's messages are handed over too (as IncomingMessage::edited),
  /// in their turn; false: they are ignored.
  bool follow_edits = false;
};

/// The live client. Beside the reader's operations it lets the tools that share the reader's
/// session (the chat list) ask TDLib directly.
///
/// Messages are handed to the registered handler only from the run, or from the grace of
/// close(), one handling at a time; what arrives meanwhile waits, in order. With a hand-over
/// gate, a watched slot's message also waits while the gate holds the slot (its expert has not
/// taken the previous command out yet): the run goes on receiving meanwhile, later messages of
/// the slot wait behind it, those of other slots go ahead, and a stop leaves it for the next start. It follows what
/// Telegram changes under a watched chat: a basic group upgraded to a supergroup keeps its slot,
/// and losing or regaining membership, or a membership that ends, is warned about. Each watched
/// slot keeps a mark in the database directory, the last message handled there: a message at or
/// below it is not handed over again, and after each start (and whenever TDLib no longer knows
/// the chat's last message) the run first fills the gap since the mark from the chat's history,
/// holding the slot's messages back until it has (messaging/catch_up.h).
class TelegramClient : public MessagingClient {
 public:
  /// Sends one TDLib request (a td_api.tl function object) and returns its answer, which may be
  /// an "error" object; a 429 "retry after N" is asked again after N seconds while the patience
  /// lasts. New messages that come meanwhile wait for the run. Throws ClientError when no
  /// answer comes in time, Stopped on a stop, LoginNeeded when the session ended.
  virtual nlohmann::json call(nlohmann::json query, const std::string& what) = 0;

  /// Sends `text` to the trader (TdlibSettings::notify), in its turn, waiting for nothing; what
  /// the reader sends there never reaches the handler. Does nothing without a target.
  virtual void notify(std::string text) = 0;

  /// Sends `text` at once, after what waits, and waits for TDLib to have sent it, at most
  /// last_notification_wait: a last word before the reader ends with a failure.
  virtual void notify_before_end(std::string text) = 0;

  /// The address of `message` on Telegram: https://t.me/USERNAME/N for a public channel or
  /// supergroup, https://t.me/c/ID/N for another (N is the message's number on Telegram); "" for
  /// a basic group's or a private chat's, which have none.
  virtual std::string message_link(const IncomingMessage& message) const = 0;

  /// Closes TDLib cleanly. After a stop (wherever it came: the run, the pause, a start) it first
  /// hands over what was received, for the grace; every message of a watched channel left then
  /// is named on the error stream, and left behind the slot's mark for the next start. The
  /// destructor closes TDLib too, but hands nothing over.
  virtual void close() = 0;
};

/// Opens the client: creates the database directory private to the user, routes TDLib's log
/// from warnings up to the process's standard error ("WARNING:tdlib:..."), the same for every
/// client, with nothing else logged, and returns the client. `clocks` time its waits, date its
/// warnings, keep Telegram's time as TDLib tells it, and tell a stop. Its login asks
/// `questions`; its warnings go to `err`; `observer`, when given, hears each wait for TDLib and
/// the troubles that the service's status shows (a watched chat the account is not in, a fetch
/// waiting for flood control). Nothing is sent to TDLib before start. Throws ClientError when the
/// directory cannot be made. `td` is real_td_json() except in tests.
std::unique_ptr<TelegramClient> open_tdlib_client(TdlibSettings settings, Clocks& clocks, LoginQuestions& questions,
                                                  std::ostream& err, TdJson td, ClientObserver* observer = nullptr);
