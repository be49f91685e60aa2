// signal-reader: logs in to Telegram, watches the signal channel and writes each trade signal
// into the signal file that the MetaTrader 4 expert reads.
#include <exception>
#include <iostream>

#include "app/exit_status.h"
#include "platform/service_manager.h"
#include "app/service_status.h"
#include "app/settings_file.h"
#include "app/signal_files_folder.h"
#include "platform/stop_signal.h"
#include "app/supervision.h"
#include "app/telegram_start.h"
#include "intake/event_handler.h"
#include "intake/time_stamp.h"
#include "platform/console.h"
#include "platform/console_title.h"
#include "platform/own_console.h"
#include "platform/program_folder.h"
#include "settings.h"

namespace {

int run() {
  catch_stop_signals();
  std::vector<std::string> names;
  for (const WatchedChannel& channel : built_in_channels()) names.push_back(channel.name);
  // Under a service manager: readiness, a status line, liveness from every wait, the stop.
  ServiceStatus service(service_manager(), std::move(names), [] { return std::chrono::steady_clock::now(); }, time_stamp,
                        [] { return stop_signal() != 0; });
  service.show_title_with(show_console_title);  // Windows: the same facts in the console window's title
  try {
    work_in_program_folder();  // Windows: the folder of signal-reader.exe, wherever it was started
    // The operator's settings (the environment, then signal-reader.env), and the watched
    // channels, built once, with their signal files' folder checked before any question.
    const EnvironmentLookup settings = operator_settings();
    const WatchedChannels channels = built_in_channels(read_signal_files_folder(settings));
    // The service's status observes the handling, the client and supervision; the pause between
    // attempts tells it of its wait itself, as it sleeps. The handler that the client calls with
    // each message writes to the console and the slots' signal files, by the local clock.
    const EventHandler my_event_handler{{std::cout, std::cerr, channels, time_stamp}, {&service}};
    SupervisionIo io{std::cout, std::cerr, [&service] { pause_unless_stopped(reconnect_pause, [&service] { service.waiting(); }); },
                     time_stamp, stop_signal, &service};
    // Settings, the phone number and the client; then the start (login, channels) and the run.
    TelegramStart telegram = open_telegram(channels, std::cout, settings, {}, &service);
    const int status = run_reader(*telegram.client, telegram.phone_number, my_event_handler, io);
    service.waiting();  // a stop's STOPPING=1, if nothing waited since it came
    telegram.client->close();  // the grace for what was received, then TDLib closed cleanly
    return status;
  } catch (const std::exception& failure) {
    return end_after(failure, std::cout, std::cerr, stop_signal());
  }
}

}  // namespace

int main() {
  set_up_standard_streams();
  const int status = run();
  // Windows: a window of its own would close with the reason of the failure in it.
  if (is_failure(status)) wait_for_enter_in_own_console(std::cout);
  end_program(status);
}
