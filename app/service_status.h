// What the reader tells about itself while it runs: to the service manager, that it is ready,
// one status line kept current, that it is alive (from the places where it waits), and that it
// stops; and the same facts in the console window's title, where there is one (Windows).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/status_parts.h"
#include "app/supervision.h"
#include "intake/event_handler.h"
#include "intake/signal_file_handoff.h"
#include "messaging/client_observer.h"
#include "platform/clocks.h"
#include "platform/service_manager.h"

/// The status line, in its one format: "LINK; watching A, B; last command: ...[; waiting for the
/// expert ...][; trouble: ...]".
std::string status_line(const StatusParts& parts);

/// Keeps the service manager and the console window's title informed. Without either every call
/// does nothing. It observes the client (its waits and troubles), supervision (the start, the
/// link, the end), the handling (each command written, a signal file that could not be
/// written) and the hand-over (a slot that waits for its expert).
class ServiceStatus final : public ClientObserver,
                            public SupervisionObserver,
                            public HandlingObserver,
                            public HandoffObserver {
 public:
  using Clock = std::chrono::steady_clock;

  /// `clocks` time the watchdog, give the console's local time stamp and tell when a stop began.
  ServiceStatus(ServiceManager manager, std::vector<std::string> channels, const Clocks& clocks);

  /// From now on `show` gets the console window's title (window_title) each time it changes,
  /// the first one at once.
  void show_title_with(std::function<void(const std::string& title)> show);

  /// READY=1: the first start has returned.
  void started() override;
  /// The link came (true) or went (false), now.
  void link(bool connected) override;
  /// The run ended with `status`: a person must log in, when it is login_needed_status.
  void ended(int status) override;
  /// A command was written into slot `slot`'s signal file (counted from 1).
  void command(const std::string& line, std::size_t slot);
  /// A trouble of `kind` began (`text` says it) or, with an empty text, is over.
  void trouble(Trouble kind, const std::string& text);
  /// The client's trouble, as trouble does: a watched chat the account is not in, a fetch
  /// waiting for flood control.
  void trouble(ClientTrouble kind, const std::string& text) override;
  /// The handling's command, as command does; a signal file that could not be written, as a
  /// trouble until the next command is written.
  void handled(const IncomingMessage& message, const HandlingOutcome& outcome) override;
  /// A slot holds a message back for its expert since `since`, or no more: shown, with how long
  /// the expert has left the command in the file, until it is over.
  void expert_wait(std::size_t slot, std::optional<Clock::time_point> since) override;
  /// Called from every place where the reader waits: WATCHDOG=1 when a third of the interval is
  /// near, and STOPPING=1 once, when a stop has begun; a new local day starts the count of the
  /// day's commands again; the expert's wait kept current.
  void waiting() override;

 private:
  bool heard() const { return static_cast<bool>(manager_.notify) || static_cast<bool>(show_title_); }
  void send_status();
  std::string expert_wait_text() const;

  ServiceManager manager_;
  std::function<void(const std::string&)> show_title_;
  const Clocks& clocks_;
  StatusParts parts_;
  std::string troubles_[3];
  std::vector<std::pair<std::size_t, Clock::time_point>> expert_waits_;  // by slot, in the order they began
  std::string counted_day_;  // the local day of commands_today
  std::string sent_;
  std::string shown_title_;
  Clock::time_point day_looked_at_when_{};
  bool day_looked_at_ = false;
  Clock::time_point last_ping_{};
  bool pinged_ = false;
  bool stopping_sent_ = false;
};
