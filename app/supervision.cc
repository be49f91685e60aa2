#include "app/supervision.h"

#include <exception>
#include <iostream>
#include <utility>

#include "app/exit_status.h"

namespace {

constexpr const char* reconnect_line = "Connection error, trying to reconnect...\n";
constexpr const char* connected_line = "Connected to Telegram.\n";

bool is_reconnectable(FailureKind kind) { return kind == FailureKind::timeout || kind == FailureKind::connection; }

void tell_link(const SupervisionIo& io, bool connected) {
  if (io.observer != nullptr) io.observer->link(connected);
}

// Ends with the failure's report; a failure (no stop, no login needed) is told first.
int ended_by(const std::exception& failure, const SupervisionIo& io) {
  const int stop = io.clocks.stop_signal();
  const auto* client_failure = dynamic_cast<const ClientError*>(&failure);
  const bool login_needed = client_failure != nullptr && client_failure->kind() == FailureKind::login_needed;
  if (io.observer != nullptr && stop == 0 && dynamic_cast<const Stopped*>(&failure) == nullptr && !login_needed)
    io.observer->failed(failure.what());
  return end_after(failure, io.out, io.err, stop);
}

int stopped(const SupervisionIo& io) {
  io.out.flush();
  return stopped_status(io.clocks.stop_signal());
}

// One supervised attempt: start again, then run while connected. Nothing is printed when it
// returns normally.
void attempt(MessagingClient& client, const std::string& phone_number, const SupervisionIo& io) {
  client.start(phone_number);
  if (!client.is_connected()) return;
  io.out << connected_line << std::flush;
  tell_link(io, true);
  client.run_until_disconnected();
}

// Reconnects for as long as the program lives: only a stop or a failure that no new attempt can
// mend ends it, never a client that merely looks connected.
int supervise(MessagingClient& client, const std::string& phone_number, const SupervisionIo& io) {
  while (true) {
    if (io.clocks.stop_signal() != 0) return stopped(io);
    io.out << reconnect_line << std::flush;
    tell_link(io, false);
    try {
      attempt(client, phone_number, io);
    } catch (const Stopped&) {
      return stopped(io);
    } catch (const ClientError& failure) {
      if (is_reconnectable(failure.kind())) {
        io.out << reconnect_line << std::flush;
      } else if (failure.kind() == FailureKind::os_error) {
        io.out << failure.what() << " " << io.clocks.time_stamp() << "\n" << std::flush;
      } else {
        return ended_by(failure, io);
      }
    } catch (const std::exception& failure) {
      return ended_by(failure, io);
    }
    if (io.clocks.stop_signal() != 0) return stopped(io);
    io.pause();
  }
}

int run_supervised(MessagingClient& client, const std::string& phone_number, MessageHandler handler, const SupervisionIo& io) {
  // Registered before the first start: a stop that comes during it still hands over, in its
  // grace, what TDLib already received.
  client.register_message_handler(std::move(handler));
  try {
    client.start(phone_number);
  } catch (const std::exception& failure) {
    return ended_by(failure, io);
  }
  io.out << "Telegram signal reader, waiting for message...\n" << std::flush;
  if (io.observer != nullptr) io.observer->started();

  // Not connected after the start (a blip while the channel was opened) is a connection failure
  // like any other, and so is a run that returns without a stop.
  if (client.is_connected()) {
    io.out << connected_line << std::flush;
    tell_link(io, true);
    try {
      client.run_until_disconnected();
    } catch (const Stopped&) {
      return stopped(io);
    } catch (const ClientError& failure) {
      if (!is_reconnectable(failure.kind())) return ended_by(failure, io);
    } catch (const std::exception& failure) {
      return ended_by(failure, io);
    }
  }
  return supervise(client, phone_number, io);
}

}  // namespace

int run_reader(MessagingClient& client, const std::string& phone_number, MessageHandler handler,
               const SupervisionIo& io) {
  const int status = run_supervised(client, phone_number, std::move(handler), io);
  if (io.observer != nullptr) io.observer->ended(status);
  return status;
}
