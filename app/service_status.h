// What the reader tells the service manager while it runs: that it is ready, one status line
// kept current, that it is alive (from the places where it waits), and that it stops.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/service_manager.h"
#include "app/supervision.h"
#include "intake/event_handler.h"
#include "intake/signal_file_handoff.h"
#include "messaging/client_observer.h"

/// Kinds of trouble, heaviest first: the status line shows the heaviest one there is.
enum class Trouble { signal_file, membership, flood_wait };

/// The parts of the status line.
struct StatusParts {
  std::string link = "starting";           ///< "connected since T", "reconnecting since T"
  std::vector<std::string> channels;       ///< the watched channels' names, slot 1 first
  std::string last_command;                ///< "LINE at T in slot N", "" before the first
  /// "waiting for the expert to take slot 1's command (12 s)", "" while no slot waits
  std::string expert_wait;
  std::string trouble;                     ///< the heaviest trouble's text, "" for none
};

/// The status line, in its one format: "LINK; watching A, B; last command: ...[; waiting for the
/// expert ...][; trouble: ...]".
std::string status_line(const StatusParts& parts);

/// Keeps the service manager informed. Without a service manager every call does nothing. It
/// observes the client (its waits and troubles), supervision (the start, the link) and the
/// handling (each command written, a signal file that could not be written).
class ServiceStatus final : public ClientObserver, public SupervisionObserver, public HandlingObserver, public HandoffObserver {
 public:
  using Clock = std::chrono::steady_clock;

  /// `now` times the watchdog (the client's clock); `time_stamp` gives the console's local time
  /// stamp; `stop_requested` tells when a stop began.
  ServiceStatus(ServiceManager manager, std::vector<std::string> channels, std::function<Clock::time_point()> now,
                std::function<std::string()> time_stamp, std::function<bool()> stop_requested);

  /// READY=1: the first start has returned.
  void started() override;
  /// The link came (true) or went (false), now.
  void link(bool connected) override;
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
  /// near, and STOPPING=1 once, when a stop has begun; the expert's wait kept current.
  void waiting() override;

 private:
  void send_status();
  std::string expert_wait_text() const;

  ServiceManager manager_;
  std::function<Clock::time_point()> now_;
  std::function<std::string()> time_stamp_;
  std::function<bool()> stop_requested_;
  StatusParts parts_;
  std::string troubles_[3];
  std::vector<std::pair<std::size_t, Clock::time_point>> expert_waits_;  // by slot, in the order they began
  std::string sent_;
  Clock::time_point last_ping_{};
  bool pinged_ = false;
  bool stopping_sent_ = false;
};

