// signal-reader: logs in to Telegram, watches the signal channels and writes each trade signal
// into the signal file that the MetaTrader 4 expert reads.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/notifications.h"
#include "app/service_status.h"
#include "app/supervision.h"
#include "app/telegram_start.h"
#include "intake/event_handler.h"
#include "intake/signal_file_handoff.h"
#include "platform/console_title.h"
#include "platform/environment.h"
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
  // Where the trader asked for them, the notifications through Telegram.
  std::optional<Notifier> notifier;
  if (settings.notify.any()) notifier.emplace(settings.notify_about, slots, clocks, host_name());
  // The service's status, and the notifier, observe the handling, the client and supervision;
  // the pause between attempts tells the status of its wait itself, as it sleeps. The handler
  // that the client calls with each message writes to the console and the slots' signal files.
  // Where the trader follows a post's corrections, the posts kept for them, in the session folder.
  std::optional<KeptPosts> kept_posts;
  if (settings.edits.count() > 0) kept_posts.emplace(std::string(session_name), slots.size(), settings.edits, std::cerr);
  HandlerOutput output{std::cout, std::cerr, slots, clocks};
  output.handoff = handoff ? &*handoff : nullptr;
  output.max_age = settings.max_age;
  output.kept_posts = kept_posts ? &*kept_posts : nullptr;
  // A post whose window has passed is let go only once the start's fills are handed over.
  struct CaughtUp final : ClientObserver {
    std::optional<KeptPosts>& posts;
    const Clocks& clocks;
    CaughtUp(std::optional<KeptPosts>& kept, const Clocks& c) : posts(kept), clocks(c) {}
    void caught_up(std::size_t) override {
      if (posts) posts->catch_up_over(clocks.telegram_seconds());
    }
  } caught_up(kept_posts, clocks);
  std::vector<HandlingObserver*> handling_observers{&service};
  std::vector<ClientObserver*> client_observers{&service, &caught_up};
  std::vector<SupervisionObserver*> supervision_observers{&service};
  if (notifier) {
    handling_observers.push_back(&*notifier);
    client_observers.push_back(&*notifier);
    supervision_observers.push_back(&*notifier);
  }
  ClientObservers client_heard(std::move(client_observers));
  SupervisionObservers supervision_heard(std::move(supervision_observers));
  const EventHandler my_event_handler{std::move(output), std::move(handling_observers)};
  const SupervisionIo io{std::cout, std::cerr,
                         [&service] { pause_unless_stopped(reconnect_pause, [&service] { service.waiting(); }); }, clocks,
                         &supervision_heard};
  TdlibSettings client_settings;
  client_settings.hand_over_gate = handoff ? &*handoff : nullptr;
  client_settings.notify = settings.notify;
  client_settings.follow_edits = settings.edits.count() > 0;
  // The phone number and the client; then the start (login, channels) and the run.
  TelegramStart telegram = open_telegram(settings, slots, std::cout, clocks, std::move(client_settings), &client_heard);
  if (notifier) notifier->send_through(*telegram.client);
  const int status = run_reader(*telegram.client, telegram.phone_number, my_event_handler, io);
  service.waiting();  // a stop's STOPPING=1, if nothing waited since it came
  telegram.client->close();  // the grace for what was received, then TDLib closed cleanly
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Windows: a window of its own would close with the reason of a failure in it.
  run_telegram_program(SettingsUser::reader, KeepWindow::at_failure, std::cout, argc, argv, read_signals);
}
