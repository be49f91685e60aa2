// What signal-reader and signal-chats do alike before they talk to Telegram, in the folder they
// run in: the credentials and the proxy, the session's lock, the account's phone number and the
// live client.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/operator_settings.h"
#include "messaging/login.h"
#include "messaging/tdlib_client.h"

/// The opened live client, the phone number to start it with, and the console that its login
/// asks (kept as long as the client).
struct TelegramStart {
  std::string phone_number;
  std::unique_ptr<LoginQuestions> login;
  std::unique_ptr<TelegramClient> client;
};

/// Where the start-up reads and writes, and what it talks to.
struct StartIo {
  std::istream& in;        ///< the answers to the prompts
  std::ostream& console;   ///< the account line and the prompts
  std::ostream& err;       ///< the client's warnings
  OperatorSettings operator_settings;  ///< the credentials and the proxy, as read at the start
  std::function<bool(std::string& line)> read_secret;  ///< a line typed without echo
  std::function<bool()> stopped;                       ///< a stop was asked
  TdJson td;
  TdlibSettings settings;  ///< the client's clocks and waits; the rest is filled in
  ClientObserver* observer = nullptr;  ///< hears the client's waits and troubles; none: nobody
};

/// Does what open_telegram(operator_settings, watched, console) does, through `io`: in the
/// working directory, with the credentials and the proxy of `io.operator_settings`.
TelegramStart open_telegram(const WatchedChannels& watched, const StartIo& io);

/// With the credentials and the proxy (none: directly) of `operator_settings`, as read and
/// checked at the start, makes sure that no other program holds the session in this folder, establishes the phone
/// number (its line, its prompt and the login's prompts on `console`, the answers from standard
/// input) and opens the client on the session, through the proxy where one is set.
/// `watched` are the channels the client keeps open, none for none. A stop asked by
/// a signal ends the client's waits. `settings` brings the client's clocks; the rest is filled
/// in. `observer`, when given, hears the client's waits and troubles. Throws std::runtime_error
/// (or ClientError) naming what failed.
TelegramStart open_telegram(const OperatorSettings& operator_settings, const WatchedChannels& watched, std::ostream& console,
                            TdlibSettings settings = {}, ClientObserver* observer = nullptr);

/// Flushes the standard streams and ends the program with `status` without running the exit
/// handlers: TDLib's threads outlive main, and an ordinary exit would tear its crypto library
/// down under them (a crash at exit).
[[noreturn]] void end_program(int status);
