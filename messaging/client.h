// The seam between the reader and whatever delivers messages to it: the live Telegram client,
// a replay of recorded messages, or a test script.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "messaging/incoming_message.h"

/// How an operation of a client failed; supervision decides by it what to do next.
enum class FailureKind {
  timeout,     ///< the service did not answer in time
  connection,  ///< the connection was refused, reset, aborted or dropped
  os_error,    ///< another error of the operating system (name look-up, unreachable network)
  other,       ///< anything else: not retried
  /// a person must log in at a terminal: the session was ended, or a login prompt got no answer
  login_needed,
};

/// The failure of a client operation; what() is the description shown to the operator.
class ClientError : public std::runtime_error {
 public:
  ClientError(FailureKind kind, const std::string& description)
      : std::runtime_error(description), kind_(kind) {}
  FailureKind kind() const { return kind_; }

 private:
  FailureKind kind_;
};

/// A stop was asked (Ctrl+C, SIGTERM, SIGHUP) while an operation waited: an outcome of its own,
/// not a failure; the program ends with 128 plus the signal's number.
class Stopped : public ClientError {
 public:
  explicit Stopped(const std::string& description) : ClientError(FailureKind::other, description) {}
};

/// A person must log in at a terminal: the session was ended elsewhere, or a login question found
/// no answer.
class LoginNeeded : public ClientError {
 public:
  explicit LoginNeeded(const std::string& description) : ClientError(FailureKind::login_needed, description) {}
};

using MessageHandler = std::function<void(const IncomingMessage&)>;

/// Holds a watched slot's next message back while the slot's expert has not yet taken the
/// previous command out of its signal file, for a bound. The client asks before it hands a
/// message of the slot over, and keeps receiving meanwhile; the handling itself waits on nothing.
class HandOverGate {
 public:
  virtual ~HandOverGate() = default;
  /// Nothing when the next message of slot `slot` (numbered from 1) may be handed over now;
  /// otherwise the moment its wait ends at the latest (the client looks again sooner).
  virtual std::optional<std::chrono::steady_clock::time_point> held_until(std::size_t slot) = 0;
};

/// A user-account messaging client. All operations run on the caller's thread, and messages are
/// delivered to the handler only from inside run_until_disconnected, one after the other; what
/// arrives earlier (during start, before the registration) waits for the run, in order.
class MessagingClient {
 public:
  virtual ~MessagingClient() = default;

  /// Connects and makes sure the account is logged in, asking on the console where needed.
  /// Throws ClientError on failure.
  virtual void start(const std::string& phone_number) = 0;

  /// Hands every new message the account sees to `handler` from now on.
  virtual void register_message_handler(MessageHandler handler) = 0;

  /// True while the connection to the service stands (as of the last update processed).
  virtual bool is_connected() = 0;

  /// Delivers messages until the client is disconnected: returns when a stop was asked (after
  /// finishing what was already received), throws ClientError when the connection breaks or the
  /// session ends.
  virtual void run_until_disconnected() = 0;
};
