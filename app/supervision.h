// The reader's main run: start, registration, the first run and the supervision that
// reconnects after connection failures.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "messaging/client.h"
#include "platform/clocks.h"

/// Hears what supervision tells beside its console lines. Each call does nothing unless overridden.
class SupervisionObserver {
 public:
  virtual ~SupervisionObserver() = default;
  /// The first start has returned (its greeting is printed).
  virtual void started() {}
  /// "Connected" (true) or a reconnection (false) was printed.
  virtual void link(bool /*connected*/) {}
  /// run_reader is returning `status`.
  virtual void ended(int /*status*/) {}
  /// The run ends with a failure report (status 1, neither a stop nor a login needed): `reason`
  /// is its description, as reported, before the report.
  virtual void failed(const std::string& /*reason*/) {}
};

/// Several observers heard as one, in turn.
class SupervisionObservers final : public SupervisionObserver {
 public:
  explicit SupervisionObservers(std::vector<SupervisionObserver*> observers) : observers_(std::move(observers)) {}
  void started() override {
    for (SupervisionObserver* observer : observers_) observer->started();
  }
  void link(bool connected) override {
    for (SupervisionObserver* observer : observers_) observer->link(connected);
  }
  void ended(int status) override {
    for (SupervisionObserver* observer : observers_) observer->ended(status);
  }
  void failed(const std::string& reason) override {
    for (SupervisionObserver* observer : observers_) observer->failed(reason);
  }

 private:
  std::vector<SupervisionObserver*> observers_;
};

/// Where supervision reports, how it pauses, and the clocks it asks for the time and a stop.
struct SupervisionIo {
  std::ostream& out;                      ///< the reader's console lines
  std::ostream& err;                      ///< failure reports
  std::function<void()> pause;            ///< the pause after each reconnection attempt
  const Clocks& clocks;                   ///< the local time stamp, and the stop asked
  SupervisionObserver* observer = nullptr;  ///< hears the start, the link and the end; none: nobody
};

/// Registers `handler` once, starts `client` with the phone number, prints the greeting and
/// runs the client; when the run breaks with a time-out or connection failure, ends without a
/// stop, or the start left no connection, it keeps reconnecting the same client, pausing after
/// each attempt. Returns the exit status: 128 plus the signal number when a stop was asked,
/// `login_needed_status` after a failure report on `io.err` that asks for a login at a terminal,
/// 1 after any other failure report. It never ends by itself with 0.
int run_reader(MessagingClient& client, const std::string& phone_number, MessageHandler handler,
               const SupervisionIo& io);
