// What the reader tells the trader through Telegram (messaging/outbox.h: where and how it is
// sent), as NOTIFY_ABOUT asks: that it started and what it watches; trouble (the link down for
// minutes, a command the expert did not take, a channel it can no longer read, an end with a
// failure); a message a rule held on whose command was not written; every command written. Each
// says the machine and the local time of the event, so that two readers are told apart and a
// late delivery is not taken for new. Never a secret.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/operator_settings.h"
#include "app/supervision.h"
#include "channels/slots.h"
#include "intake/event_handler.h"
#include "messaging/client_observer.h"
#include "messaging/tdlib_client.h"
#include "platform/clocks.h"

/// Hears the client, supervision and the handling, and sends what the trader asked to hear of.
class Notifier final : public ClientObserver, public SupervisionObserver, public HandlingObserver {
 public:
  /// Notifications of `kinds` about `slots` (which must outlive it), each stamped with `host`
  /// and the local time of `clocks`.
  Notifier(NotifyKinds kinds, const Slots& slots, const Clocks& clocks, std::string host);

  /// From now on what is told goes through `client`, which must outlive it.
  void send_through(TelegramClient& client) { client_ = &client; }

  void trouble(ClientTrouble kind, const std::string& text) override;
  void caught_up(std::size_t filled) override;
  void started() override;
  void link(bool connected) override;
  void failed(const std::string& reason) override;
  void handled(const IncomingMessage& message, const HandlingOutcome& outcome) override;

 private:
  std::string stamped(const std::string& what) const;
  void send(const std::string& what);
  std::string where(const IncomingMessage& message, const Slot& slot) const;
  std::string watched() const;

  NotifyKinds kinds_;
  const Slots& slots_;
  const Clocks& clocks_;
  std::string host_;
  TelegramClient* client_ = nullptr;
  bool start_due_ = false;            // the start is told once its fills are handled
  std::optional<Clocks::Steady::time_point> down_since_;
  std::string down_at_;               // the time stamp of the link's loss
  std::string outage_;                // an outage to tell once its gap is filled
  std::size_t commands_ = 0;          // commands written since the last connection
  std::string membership_trouble_;    // as last told
};
