#include "app/supervision.h"

#include <exception>
#include <iostream>
#include <utility>

namespace {

constexpr const char* reconnect_line = "Connection error, trying to reconnect...\n";
constexpr const char* connected_line = "Connected to Telegram.\n";

bool is_reconnectable(FailureKind kind) { return kind == FailureKind::timeout || kind == FailureKind::connection; }

int failure_report(const SupervisionIo& io, const std::exception& failure) {
  io.out.flush();
  io.err << failure.what() << std::endl;
  return failure_status(failure);
}

int stopped(const SupervisionIo& io) {
  io.out.flush();
  return 128 + io.stop_signal();
}

// One supervised attempt: start again, then run while connected. Nothing is printed when it
// returns normally.
void attempt(MessagingClient& client, const std::string& phone_number, const SupervisionIo& io) {
  client.start(phone_number);
  if (!client.is_connected()) return;
  io.out << connected_line << std::flush;
  client.run_until_disconnected();
}

// Reconnects for as long as the program lives: only a stop or a failure that no new attempt can
// mend ends it, never a client that merely looks connected.
int supervise(MessagingClient& client, const std::string& phone_number, const SupervisionIo& io) {
  while (true) {
    if (io.stop_signal() != 0) return stopped(io);
    io.out << reconnect_line << std::flush;
    try {
      attempt(client, phone_number, io);
    } catch (const ClientError& failure) {
      if (io.stop_signal() != 0) return stopped(io);
      if (is_reconnectable(failure.kind())) {
        io.out << reconnect_line << std::flush;
      } else if (failure.kind() == FailureKind::os_error) {
        io.out << failure.what() << " " << io.clock() << "\n" << std::flush;
      } else {
        return failure_report(io, failure);
      }
    } catch (const std::exception& failure) {
      if (io.stop_signal() != 0) return stopped(io);
      return failure_report(io, failure);
    }
    if (io.stop_signal() != 0) return stopped(io);
    io.pause();
  }
}

}  // namespace

int failure_status(const std::exception& failure) {
  const auto* client_failure = dynamic_cast<const ClientError*>(&failure);
  return client_failure != nullptr && client_failure->kind() == FailureKind::login_needed ? login_needed_status : 1;
}

int run_reader(MessagingClient& client, const std::string& phone_number, MessageHandler handler,
               const SupervisionIo& io) {
  // Registered before the first start: a stop that comes during it still hands over, in its
  // grace, what TDLib already received.
  client.register_message_handler(std::move(handler));
  try {
    client.start(phone_number);
  } catch (const std::exception& failure) {
    if (io.stop_signal() != 0) return stopped(io);
    return failure_report(io, failure);
  }
  io.out << "Telegram signal reader, waiting for message...\n" << std::flush;

  // Not connected after the start (a blip while the channel was opened) is a connection failure
  // like any other, and so is a run that returns without a stop.
  if (client.is_connected()) {
    io.out << connected_line << std::flush;
    try {
      client.run_until_disconnected();
    } catch (const ClientError& failure) {
      if (io.stop_signal() != 0) return stopped(io);
      if (!is_reconnectable(failure.kind())) return failure_report(io, failure);
    } catch (const std::exception& failure) {
      if (io.stop_signal() != 0) return stopped(io);
      return failure_report(io, failure);
    }
  }
  return supervise(client, phone_number, io);
}
