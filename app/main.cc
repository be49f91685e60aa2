// signal-reader: logs in to Telegram, watches the signal channel and writes each trade signal
// into the signal file that the MetaTrader 4 expert reads.
#include <chrono>
#include <exception>
#include <iostream>
#include <optional>

#include "app/exit_status.h"
#include "platform/service_manager.h"
#include "app/operator_settings.h"
#include "app/service_status.h"
#include "platform/stop_signal.h"
#include "app/supervision.h"
#include "app/telegram_start.h"
#include "intake/event_handler.h"
#include "intake/time_stamp.h"
#include "platform/console.h"
#include "platform/console_title.h"
#include "platform/own_console.h"
#include "platform/program_folder.h"
#include "platform/tdjson_library.h"
#include "settings.h"

namespace {

int run() {
  catch_stop_signals();
  try {
    work_in_program_folder();  // Windows: the folder of signal-reader.exe, wherever it was started
    tdjson_library();  // Windows: a missing tdjson.dll or runtime is told first, before any setting
    // The operator's settings (the environment, then signal-reader.env), read once and checked
    // before any question: the watched channels with their signal files, the credentials, the proxy.
    const OperatorSettings settings = operator_settings(SettingsUser::reader);
    const WatchedChannels& channels = settings.channels;
    std::vector<std::string> names;
    for (const WatchedChannel& channel : channels) names.push_back(channel.name);
    // Under a service manager: readiness, a status line, liveness from every wait, the stop.
    ServiceStatus service(service_manager(), std::move(names), [] { return std::chrono::steady_clock::now(); }, time_stamp,
                          [] { return stop_signal() != 0; });
    service.show_title_with(show_console_title);  // Windows: the same facts in the console window's title
    // Telegram's time as TDLib tells it, for the age of an /open; and, where the expert takes
    // each command out of its file, the hand-over that holds a slot's next message until it has.
    TelegramClock telegram_clock(system_seconds);
    std::optional<SignalFileHandoff> handoff;
    if (settings.handoff.count() > 0)
      handoff.emplace(channels, settings.handoff, [] { return std::chrono::steady_clock::now(); }, &service);
    // The service's status observes the handling, the client and supervision; the pause between
    // attempts tells it of its wait itself, as it sleeps. The handler that the client calls with
    // each message writes to the console and the slots' signal files, by the local clock.
    HandlerOutput output{std::cout, std::cerr, channels, time_stamp};
    output.handoff = handoff ? &*handoff : nullptr;
    output.max_age = settings.max_age;
    output.telegram_time = [&telegram_clock] { return telegram_clock.now(); };
    const EventHandler my_event_handler{std::move(output), {&service}};
    SupervisionIo io{std::cout, std::cerr, [&service] { pause_unless_stopped(reconnect_pause, [&service] { service.waiting(); }); },
                     time_stamp, stop_signal, &service};
    TdlibSettings client_settings;
    client_settings.hand_over_gate = handoff ? &*handoff : nullptr;
    client_settings.telegram_clock = &telegram_clock;
    // Settings, the phone number and the client; then the start (login, channels) and the run.
    TelegramStart telegram = open_telegram(settings, channels, std::cout, std::move(client_settings), &service);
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
