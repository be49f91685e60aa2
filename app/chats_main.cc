// signal-chats: lists the channels and groups of the reader's Telegram account with the ids
// that the channel setting takes. Run it in the reader's folder, while the reader is stopped.
#include <algorithm>
#include <iostream>
#include <vector>

#include "app/chat_list.h"
#include "app/telegram_start.h"

namespace {

int list(const OperatorSettings& settings, Clocks& clocks) {
  // The list alone goes to standard output; everything else, the login included, to stderr.
  // The watched channels are only marked in the list: the client keeps none open.
  TelegramStart telegram = open_telegram(settings, {}, std::cerr, clocks);
  std::cerr << "signal-chats uses the reader's Telegram session: channel posts made while the reader is stopped "
               "reach whichever of the two starts first. Use it while setting up.\n";
  const std::vector<ListedChat> chats = list_chats(*telegram.client, telegram.phone_number);
  telegram.client->close();  // keeps the login
  if (chats.empty()) std::cerr << "The account is in no channel or group.\n";
  const Slots& slots = settings.slots;
  std::cout << format_chat_list(chats, slots);
  std::cerr << watch_hint(chats, slots);
  // A watched channel that the account is not in would give the reader nothing.
  for (const Slot& slot : slots) {
    const bool listed = std::any_of(chats.begin(), chats.end(), [&slot](const ListedChat& chat) {
      return chat.id == slot.id || chat.upgraded_from == slot.id;
    });
    if (!listed)
      std::cerr << "The watched channel of slot " << slot.number << " (" << slot.id << ", " << slot.name
                << ") is not among the account's channels and groups.\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Windows: a window of its own would close with the list in it, at any end but a stop.
  run_telegram_program(SettingsUser::chats, KeepWindow::unless_stopped, std::cerr, argc, argv, list);
}
