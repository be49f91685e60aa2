// What signal-reader and signal-chats do alike before they talk to Telegram, in the folder they
// run in: the credentials, the session's lock, the account's phone number and the live client.
#pragma once

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <memory>
#include <string>

#include "messaging/tdlib_client.h"

/// The opened live client and the phone number to start it with.
struct TelegramStart {
  std::string phone_number;
  std::unique_ptr<TelegramClient> client;
};

/// Reads the credentials from the environment, makes sure that no other program holds the
/// session in this folder, establishes the phone number (its line, its prompt and the login's
/// prompts on `console`, the answers from standard input) and opens the client on the session.
/// `watched_channel_id` is the chat the client keeps open, 0 for none. A stop asked by a signal
/// ends the client's waits. Throws std::runtime_error (or ClientError) naming what failed.
TelegramStart open_telegram(std::int64_t watched_channel_id, std::ostream& console);

/// The exit status after `failure` ended the program: 128 plus the signal when a stop was asked
/// (then nothing is reported), otherwise 1 after the failure's description on standard error.
int failure_status(const std::exception& failure);

/// Flushes the standard streams and ends the program with `status` without running the exit
/// handlers: TDLib's threads outlive main, and an ordinary exit would tear its crypto library
/// down under them (a crash at exit).
[[noreturn]] void end_program(int status);
