// signal-reader: logs in to Telegram, watches the signal channel and writes each trade signal
// into the signal file that the MetaTrader 4 expert reads.
#include <exception>
#include <iostream>

#include "app/exit_status.h"
#include "app/stop_signal.h"
#include "app/supervision.h"
#include "app/telegram_start.h"
#include "intake/event_handler.h"
#include "intake/time_stamp.h"
#include "settings.h"

namespace {

int run() {
  catch_stop_signals();
  try {
    // Settings, the phone number and the client; then the start (login, channels) and the run.
    std::vector<std::int64_t> watched;
    for (const ChannelSlot& slot : channel_slots) watched.push_back(slot.id);
    TelegramStart telegram = open_telegram(std::move(watched), std::cout);
    const SupervisionIo io{std::cout, std::cerr, [] { pause_unless_stopped(reconnect_pause); }, time_stamp, stop_signal};
    const int status = run_reader(*telegram.client, telegram.phone_number, my_event_handler, io);
    telegram.client->close();  // the grace for what was received, then TDLib closed cleanly
    return status;
  } catch (const std::exception& failure) {
    return end_after(failure, std::cout, std::cerr, stop_signal());
  }
}

}  // namespace

int main() { end_program(run()); }
