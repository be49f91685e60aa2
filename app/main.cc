// signal-reader: logs in to Telegram, watches the signal channel and writes each trade signal
// into the signal file that the MetaTrader 4 expert reads.
#include <exception>
#include <iostream>

#include "app/stop_signal.h"
#include "app/supervision.h"
#include "app/telegram_start.h"
#include "intake/event_handler.h"
#include "intake/time_stamp.h"
#include "settings.h"

namespace {

int run() {
  catch_stop_signals();
  TelegramStart telegram;
  try {
    std::vector<std::int64_t> watched;
    for (const ChannelSlot& slot : channel_slots) watched.push_back(slot.id);
    telegram = open_telegram(std::move(watched), std::cout);
  } catch (const std::exception& failure) {
    return report_start_failure(failure);
  }
  const SupervisionIo io{std::cout, std::cerr, [] { pause_unless_stopped(reconnect_pause); }, time_stamp, stop_signal};
  const int status = run_reader(*telegram.client, telegram.phone_number, my_event_handler, io);
  telegram.client.reset();  // closes TDLib cleanly
  return status;
}

}  // namespace

int main() { end_program(run()); }
