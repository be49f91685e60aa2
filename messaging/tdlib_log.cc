#include "messaging/tdlib_log.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "settings.h"

namespace {

// TDLib logs from its own threads, into the process's standard error and nowhere else: each
// line in one write, which the C library keeps whole among the program's own lines there.
void log_tdlib_message(int verbosity_level, const char* message) {
  const char* level = verbosity_level <= 0 ? "CRITICAL" : verbosity_level == 1 ? "ERROR" : "WARNING";
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  const std::string line = std::string(level) + ":tdlib:" + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void route_tdlib_log(const TdJson& td) {
  td.execute(R"({"@type":"setLogStream","log_stream":{"@type":"logStreamEmpty"}})");
  td.execute((R"({"@type":"setLogVerbosityLevel","new_verbosity_level":)" + std::to_string(tdlib_log_level) + "}").c_str());
  td.set_log_message_callback(tdlib_log_level, log_tdlib_message);
}
