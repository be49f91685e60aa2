#include "app/telegram_start.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/account_file.h"
#include "app/credentials.h"
#include "app/proxied_client.h"
#include "app/proxy_setting.h"
#include "app/session_lock.h"
#include "app/stop_signal.h"
#include "app/supervision.h"
#include "intake/time_stamp.h"
#include "messaging/os_support.h"
#include "messaging/td_json.h"
#include "settings.h"

TelegramStart open_telegram(std::vector<std::int64_t> watched_channel_ids, std::ostream& console) {
  Credentials credentials = read_credentials(process_environment);
  const std::optional<ProxySetting> proxy = read_proxy_setting(process_environment);
  const std::string session{session_name};
  // Before any prompt: TDLib itself would refuse a held session only after about 10 seconds.
  if (const std::optional<long> holder = session_holder(session)) throw std::runtime_error(session_in_use_text(session, holder));
  TelegramStart start;
  start.phone_number = establish_phone_number(std::string(phone_number_file), std::cin, console);
  TdlibSettings settings;
  settings.database_directory = session;
  settings.api_id = credentials.api_id;
  settings.api_hash = std::move(credentials.api_hash);
  settings.watched_channel_ids = std::move(watched_channel_ids);
  settings.service_timeout = service_timeout;
  settings.stop_requested = [] { return stop_signal() != 0; };
  settings.date_text = time_stamp_at;
  start.client = open_proxied_client(
      std::move(settings), proxy,
      {std::cin, console, std::cerr, [&console](std::string& line) { return read_hidden_line(std::cin, console, line); }},
      real_td_json());
  return start;
}

int report_start_failure(const std::exception& failure) {
  std::cout.flush();
  if (stop_signal() != 0) return 128 + stop_signal();  // interrupted, not failed
  std::cerr << failure.what() << std::endl;
  return failure_status(failure);
}

void end_program(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::quick_exit(status);
}
