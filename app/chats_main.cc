// signal-chats: lists the channels and groups of the reader's Telegram account with the ids
// that the channel setting takes. Run it in the reader's folder, while the reader is stopped.
#include <algorithm>
#include <exception>
#include <iostream>
#include <vector>

#include "app/chat_list.h"
#include "app/exit_status.h"
#include "app/operator_settings.h"
#include "platform/stop_signal.h"
#include "app/telegram_start.h"
#include "intake/event_handler.h"
#include "platform/console.h"
#include "platform/own_console.h"
#include "platform/program_folder.h"
#include "platform/tdjson_library.h"

namespace {

int run() {
  catch_stop_signals();
  try {
    work_in_program_folder();  // Windows: the folder of signal-chats.exe, wherever it was started
    tdjson_library();  // Windows: a missing tdjson.dll or runtime is told first, before any setting
    // The list alone goes to standard output; everything else, the login included, to stderr.
    // The watched channels are only marked in the list: the client keeps none open.
    const OperatorSettings settings = operator_settings(SettingsUser::chats);
    TelegramStart telegram = open_telegram(settings, {}, std::cerr);
    std::cerr << "signal-chats uses the reader's Telegram session: channel posts made while the reader is stopped "
                 "reach whichever of the two starts first. Use it while setting up.\n";
    const std::vector<ListedChat> chats = list_chats(*telegram.client, telegram.phone_number);
    telegram.client->close();  // keeps the login
    if (chats.empty()) std::cerr << "The account is in no channel or group.\n";
    const WatchedChannels& channels = settings.channels;
    std::cout << format_chat_list(chats, channels);
    std::cerr << watch_hint(chats, channels);
    // A watched channel that the account is not in would give the reader nothing.
    for (std::size_t n = 1; n <= channels.size(); ++n) {
      const WatchedChannel& slot = channels[n - 1];
      const bool listed = std::any_of(chats.begin(), chats.end(), [&slot](const ListedChat& chat) {
        return chat.id == slot.id || chat.upgraded_from == slot.id;
      });
      if (!listed)
        std::cerr << "The watched channel of slot " << n << " (" << slot.id << ", " << slot.name
                  << ") is not among the account's channels and groups.\n";
    }
    return 0;
  } catch (const std::exception& failure) {
    return end_after(failure, std::cout, std::cerr, stop_signal());
  }
}

}  // namespace

int main() {
  set_up_standard_streams();
  const int status = run();
  // Windows: a window of its own would close with the list in it, at any end but a stop.
  if (stop_signal() == 0) wait_for_enter_in_own_console(std::cerr);
  end_program(status);
}
