// The start-up on the process's own console, environment and TDLib; apart from the rest, so that
// tests of the start-up link without libtdjson.
#include <iostream>
#include <utility>

#include "app/telegram_start.h"
#include "intake/time_stamp.h"
#include "messaging/td_json.h"
#include "platform/console.h"
#include "platform/stop_signal.h"
#include "platform/tdjson_library.h"

TelegramStart open_telegram(const OperatorSettings& operator_settings, const WatchedChannels& watched, std::ostream& console,
                            TdlibSettings settings, ClientObserver* observer) {
  StartIo io{std::cin, console, std::cerr, operator_settings,
             [&console](std::string& line) { return read_hidden_console_line(std::cin, console, line); },
             [] { return stop_signal() != 0; }, real_td_json(), std::move(settings), observer};
  io.settings.date_text = time_stamp_at;
  io.settings.router.stop_hurried = stop_is_hurried;
  io.settings.newer_tdlib_advice = newer_tdlib_advice();
  return open_telegram(watched, io);
}
