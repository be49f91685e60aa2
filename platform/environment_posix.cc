/*
 * Reads variables, their names and the host name through the C library, passing their bytes
 * through unchanged.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <string_view>

#include <unistd.h>

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> environment_names() {
  std::vector<std::string> names;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Entries are NAME=value; one without '=' keeps its whole text, as find gives npos.
    names.emplace_back(text.substr(0, text.find('=')));
  }
  return names;
}

std::string host_name() {
  char name[256] = {};
  // Passing one byte less keeps the zeroed last byte as the name's end even when it is truncated.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}
