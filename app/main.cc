// signal-reader: logs in to Telegram, watches the signal channel and writes each trade signal
// into the signal file that the MetaTrader 4 expert reads.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "app/account_file.h"
#include "app/credentials.h"
#include "app/stop_signal.h"
#include "app/supervision.h"
#include "intake/event_handler.h"
#include "intake/time_stamp.h"
#include "messaging/os_support.h"
#include "messaging/td_json.h"
#include "messaging/tdlib_client.h"
#include "settings.h"

namespace {

int failure_report(const std::exception& failure) {
  std::cout.flush();
  if (stop_signal() != 0) return 128 + stop_signal();  // interrupted, not failed
  std::cerr << failure.what() << std::endl;
  return failure_status(failure);
}

int run() {
  catch_stop_signals();
  Credentials credentials;
  std::string phone_number;
  std::unique_ptr<MessagingClient> client;
  try {
    credentials = read_credentials(process_environment);
    phone_number = establish_phone_number(std::string(phone_number_file), std::cin, std::cout);
    TdlibSettings settings;
    settings.database_directory = std::string(session_name);
    settings.api_id = credentials.api_id;
    settings.api_hash = std::move(credentials.api_hash);
    for (const ChannelSlot& slot : channel_slots) settings.watched_channel_ids.push_back(slot.id);
    settings.service_timeout = service_timeout;
    settings.stop_requested = [] { return stop_signal() != 0; };
    client = open_tdlib_client(
        std::move(settings),
        {std::cin, std::cout, std::cerr, [](std::string& line) { return read_hidden_line(std::cin, std::cout, line); }},
        real_td_json());
  } catch (const std::exception& failure) {
    return failure_report(failure);
  }
  const SupervisionIo io{std::cout, std::cerr, [] { pause_unless_stopped(reconnect_pause); }, time_stamp, stop_signal};
  const int status = run_reader(*client, phone_number, my_event_handler, io);
  client.reset();  // closes TDLib cleanly
  return status;
}

}  // namespace

int main() {
  const int status = run();
  std::cout.flush();
  std::cerr.flush();
  // TDLib's threads outlive main; an ordinary exit would tear its crypto library down under
  // them (a crash at exit), so the program ends without running the exit handlers.
  std::quick_exit(status);
}
