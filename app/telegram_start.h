// What signal-reader and signal-chats do alike before they talk to Telegram, in the folder they
// run in: the credentials and the proxy, the session's lock, the account's phone number and the
// live client.
#pragma once

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "messaging/tdlib_client.h"

/// The opened live client and the phone number to start it with.
struct TelegramStart {
  std::string phone_number;
  std::unique_ptr<TelegramClient> client;
};

/// Reads the credentials and the proxy (TELEGRAM_PROXY; none when unset) from the environment,
/// makes sure that no other program holds the session in this folder, establishes the phone
/// number (its line, its prompt and the login's prompts on `console`, the answers from standard
/// input) and opens the client on the session, through the proxy where one is set.
/// `watched_channel_ids` are the channels the client keeps open, none for none. A stop asked by a signal
/// ends the client's waits. Throws std::runtime_error (or ClientError) naming what failed.
TelegramStart open_telegram(std::vector<std::int64_t> watched_channel_ids, std::ostream& console);

/// Reports `failure`, which ended the start-up, and returns the exit status: 128 plus the signal
/// when a stop was asked (then nothing is reported), otherwise the failure's description on
/// standard error and `failure_status` (3 when a person must log in, else 1).
int report_start_failure(const std::exception& failure);

/// Flushes the standard streams and ends the program with `status` without running the exit
/// handlers: TDLib's threads outlive main, and an ordinary exit would tear its crypto library
/// down under them (a crash at exit).
[[noreturn]] void end_program(int status);
