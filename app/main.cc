// signal-reader: logs in to Telegram, watches the signal channels and writes each trade signal
// into the signal file that the MetaTrader 4 expert reads.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/service_status.h"
#include "app/supervision.h"
#include "app/telegram_start.h"
#include "intake/event_handler.h"
#include "intake/signal_file_handoff.h"
#include "platform/console_title.h"
#include "platform/service_manager.h"
#include "platform/stop_signal.h"
#include "settings.h"

namespace {

int read_signals(const OperatorSettings& settings, Clocks& clocks) {
  const Slots& slots = settings.slots;
  // What the trader set for the slots' commands, before anything is handled.
  std::cerr << slot_rules_report(slots) << std::flush;
  std::vector<std::string> names;
  for (const Slot& slot : slots) names.push_back(slot.name);
  // Under a service manager: readiness, a status line, liveness from every wait, the stop; on
  // Windows the same facts in the console window's title.
  ServiceStatus service(service_manager(), std::move(names), clocks);
  service.show_title_with(show_console_title);
  // Where the expert takes each command out of its file, the hand-over that holds a slot's next
  // message until it has.
  std::optional<SignalFileHandoff> handoff;
  if (settings.handoff.count() > 0) handoff.emplace(slots, settings.handoff, clocks, &service);
  // The service's status observes the handling, the client and supervision; the pause between
  // attempts tells it of its wait itself, as it sleeps. The handler that the client calls with
  // each message writes to the console and the slots' signal files.
  HandlerOutput output{std::cout, std::cerr, slots, clocks};
  output.handoff = handoff ? &*handoff : nullptr;
  output.max_age = settings.max_age;
  const EventHandler my_event_handler{std::move(output), {&service}};
  const SupervisionIo io{std::cout, std::cerr,
                         [&service] { pause_unless_stopped(reconnect_pause, [&service] { service.waiting(); }); }, clocks,
                         &service};
  TdlibSettings client_settings;
  client_settings.hand_over_gate = handoff ? &*handoff : nullptr;
  // The phone number and the client; then the start (login, channels) and the run.
  TelegramStart telegram = open_telegram(settings, slots, std::cout, clocks, std::move(client_settings), &service);
  const int status = run_reader(*telegram.client, telegram.phone_number, my_event_handler, io);
  service.waiting();  // a stop's STOPPING=1, if nothing waited since it came
  telegram.client->close();  // the grace for what was received, then TDLib closed cleanly
  return status;
}

}  // namespace

int main() {
  // Windows: a window of its own would close with the reason of a failure in it.
  run_telegram_program(SettingsUser::reader, KeepWindow::at_failure, std::cout, read_signals);
}
