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
  Clocks& clocks;          ///< the client's clocks, and the stop that ends its waits
  TdJson td;
  TdlibSettings settings;  ///< the client's waits and hand-over gate; the rest is filled in
  ClientObserver* observer = nullptr;  ///< hears the client's waits and troubles; none: nobody
};

/// Does what open_telegram(operator_settings, watched, console, clocks) does, through `io`: in
/// the working directory, with the credentials and the proxy of `io.operator_settings`.
TelegramStart open_telegram(const Slots& watched, const StartIo& io);

/// With the credentials and the proxy (none: directly) of `operator_settings`, as read and
/// checked at the start, makes sure that no other program holds the session in this folder,
/// establishes the phone number (its line, its prompt and the login's prompts on `console`, the
/// answers from standard input) and opens the client on the session, through the proxy where one
/// is set. `watched` are the slots whose chats the client keeps open, none for none. `clocks`
/// time the client and tell the stop that ends its waits. `settings` brings the client's
/// hand-over gate; the rest is filled in. `observer`, when given, hears the client's waits and
/// troubles. Throws std::runtime_error (or ClientError) naming what failed.
TelegramStart open_telegram(const OperatorSettings& operator_settings, const Slots& watched, std::ostream& console,
                            Clocks& clocks, TdlibSettings settings = {}, ClientObserver* observer = nullptr);

/// When a window of the program's own (Windows: started by a double-click) stays open at the end,
/// with its last lines, until Enter: at a failure (signal-reader: its reason), or at every end
/// but a stop (signal-chats: the list).
enum class KeepWindow { at_failure, unless_stopped };

/// What signal-reader and signal-chats do alike from their start to their end: the standard
/// streams set up; the command line answered (--help, --version, or the usage and status 2 for
/// anything else: app/program_info.h) before anything else happens; the stops caught; on
/// Windows the program's folder made the working folder and
/// TDLib's library looked for before any setting; the operator's settings that `user` reads,
/// read and checked; then `work`, with them and the program's clocks, which returns the status.
/// A failure becomes its report and status (app/exit_status.h); the window is kept as `keep`
/// says, with `window` the stream its wait writes on; then the program ends without running
/// the exit handlers: TDLib's threads outlive main, and an ordinary exit would tear its crypto
/// library down under them (a crash at exit).
[[noreturn]] void run_telegram_program(SettingsUser user, KeepWindow keep, std::ostream& window, int argc, char** argv,
                                       const std::function<int(const OperatorSettings& settings, Clocks& clocks)>& work);
