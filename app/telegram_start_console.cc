// The start-up on the process's own console, environment and TDLib, and the programs' whole
// run; apart from the rest, so that tests of the start-up link without libtdjson.
#include <exception>
#include <iostream>
#include <utility>

#include "app/exit_status.h"
#include "app/program_info.h"
#include "app/telegram_start.h"
#include "messaging/td_objects.h"
#include "messaging/td_json.h"
#include "platform/console.h"
#include "platform/own_console.h"
#include "platform/process_end.h"
#include "platform/program_folder.h"
#include "platform/stop_signal.h"
#include "platform/tdjson_library.h"

TelegramStart open_telegram(const OperatorSettings& operator_settings, const Slots& watched, std::ostream& console,
                            Clocks& clocks, TdlibSettings settings, ClientObserver* observer) {
  StartIo io{std::cin, console, std::cerr, operator_settings,
             [&console](std::string& line) { return read_hidden_console_line(std::cin, console, line); }, clocks,
             real_td_json(), std::move(settings), observer};
  io.settings.newer_tdlib_advice = newer_tdlib_advice();
  return open_telegram(watched, io);
}

namespace {

// The version of the TDLib that this program would load, or why there is none.
std::string tdlib_found() {
  try {
    const TdJson td = real_td_json();
    const char* version = td.execute(R"({"@type":"getOption","name":"version"})");
    const std::string found = version != nullptr ? tdlib_version_of(nlohmann::json::parse(version, nullptr, false)) : "";
    return found.empty() ? "of unknown version" : found;
  } catch (const std::exception& failure) {
    return std::string("not found: ") + failure.what();
  }
}

}  // namespace

void run_telegram_program(SettingsUser user, KeepWindow keep, std::ostream& window, int argc, char** argv,
                          const std::function<int(const OperatorSettings& settings, Clocks& clocks)>& work) {
  set_up_standard_streams();
  // Before anything else: no setting read, no file touched, no login.
  if (const std::optional<int> answered =
          answer_command_line(user, argc, argv, std::cout, std::cerr, program_settings_folder, tdlib_found)) {
    std::cout.flush();
    std::cerr.flush();
    end_process_now(*answered);
  }
  catch_stop_signals();
  Clocks& clocks = system_clocks();
  int status = 0;
  try {
    work_in_program_folder();  // Windows: the folder of the .exe, wherever it was started
    tdjson_library();  // Windows: a missing tdjson.dll or runtime is told first, before any setting
    // Read once and checked before any question, then passed down.
    const OperatorSettings settings = operator_settings(user);
    status = work(settings, clocks);
  } catch (const std::exception& failure) {
    status = end_after(failure, std::cout, std::cerr, clocks.stop_signal());
  }
  if (keep == KeepWindow::at_failure ? is_failure(status) : clocks.stop_signal() == 0) wait_for_enter_in_own_console(window);
  std::cout.flush();
  std::cerr.flush();
  end_process_now(status);
}
