/*
 * Opens the Telegram client for the session in the working folder. It first refuses if another
 * process holds the session lock, then establishes the phone number and fills the TDLib settings
 * with the session, the credentials and the watched slots' chats. Last, it opens the client
 * through the proxy, if one is set, with a console login.
 */
#include "app/telegram_start.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "app/account_file.h"
#include "app/console_login.h"
#include "app/proxied_client.h"
#include "app/proxy_setting.h"
#include "app/session_lock.h"
#include "settings.h"

TelegramStart open_telegram(const Slots& watched, const StartIo& io) {
  const Credentials& credentials = io.operator_settings.credentials;
  const std::optional<ProxySetting>& proxy = io.operator_settings.proxy;
  const std::string session{session_name};
  // Before any prompt: TDLib itself would refuse a held session only after about 10 seconds.
  if (const std::optional<long> holder = session_holder(session)) throw std::runtime_error(session_in_use_text(session, holder));
  TelegramStart start;
  start.phone_number = establish_phone_number(std::string(phone_number_file), io.in, io.console);
  TdlibSettings settings = io.settings;
  settings.database_directory = session;
  settings.api_id = credentials.api_id;
  settings.api_hash = credentials.api_hash;
  settings.watched = SlotChats(watched);
  // The client is handed *start.login, so the login is kept in start beside the client.
  start.login = std::make_unique<ConsoleLogin>(io.in, io.console, io.read_secret, io.clocks);
  start.client = open_proxied_client(std::move(settings), io.clocks, proxy, *start.login, io.err, io.td, io.observer);
  return start;
}
