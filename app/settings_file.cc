#include "app/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/environment.h"
#include "settings.h"

namespace {

// What the shell would take for something else than a part of the value (a command's end, a
// background job, an expansion, an escape) unless it is quoted, and what a service manager
// reads otherwise too (a backslash escapes there as well): in single quotes all three agree.
constexpr std::string_view needs_quotes = " \t'\"$`&;|<>()\\";

bool is_key(std::string_view key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (const char c : key)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

SettingsValues parse_settings(std::string_view text, const std::string& file_name,
                              const std::function<bool(std::string_view key)>& is_known) {
  // Notepad's "Unicode" is UTF-16: every line would be refused, so say what is wrong with the file.
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF")
    throw std::runtime_error(file_name + ": saved as UTF-16 (Notepad's \"Unicode\"); save it as UTF-8 (Save as, Encoding: UTF-8)");
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  SettingsValues values;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // The line itself is never shown: it may hold the hash or a proxy's password.
    const std::string where = file_name + ", line " + std::to_string(number);
    const std::size_t equals = line.find('=');
    const std::string_view key = line.substr(0, equals);
    if (equals == std::string_view::npos || !is_key(key))
      throw std::runtime_error(where + ": expected KEY=value (a name of letters, digits and _, then = with no space around it, "
                                       "then the value); the line is not shown");
    std::string_view value = line.substr(equals + 1);
    const std::string at_key = where + " (" + std::string(key) + ")";
    // The file is the programs' own: a name they do not read is a slip (a misspelt setting
    // would otherwise be dropped unseen, and its rule not kept), never another program's.
    if (!is_known(key)) {
      std::string upper(key);
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      throw std::runtime_error(at_key + ": no setting has this name" +
                               (is_known(upper) ? "; the names are in capitals: " + upper
                                                : std::string("; the file holds signal-reader's settings only, listed by "
                                                              "signal-reader --help")));
    }
    if (!value.empty() && value.front() == '\'') {
      if (value.size() < 2 || value.back() != '\'' || value.substr(1, value.size() - 2).find('\'') != std::string_view::npos)
        throw std::runtime_error(at_key + ": the value's single quotes do not match; expected KEY='value', with no ' inside");
      value = value.substr(1, value.size() - 2);
    } else if (value.find_first_of(needs_quotes) != std::string_view::npos) {
      throw std::runtime_error(at_key + ": a value with a space or any of ' \" $ ` & ; | < > ( ) \\ in it must be in single quotes "
                                        "as a whole, as KEY='value'");
    }
    values.insert_or_assign(std::string(key), std::string(value));
  }
  return values;
}

SettingsValues read_settings_file(const std::string& path, const std::function<bool(std::string_view key)>& is_known) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (errno == ENOENT) return {};
    throw std::runtime_error("cannot read the settings file " + path + ": " + std::strerror(errno));
  }
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) throw std::runtime_error("cannot read the settings file " + path + ": " + std::strerror(error));
  return parse_settings(text, path, is_known);
}

EnvironmentLookup environment_then_file(EnvironmentLookup environment, SettingsValues file) {
  return [environment = std::move(environment), file = std::move(file)](const char* name) -> std::optional<std::string> {
    if (std::optional<std::string> value = environment(name)) return value;
    const auto found = file.find(std::string_view(name));
    if (found == file.end()) return std::nullopt;
    return found->second;
  };
}

std::string unset_reason(const char* name, const SettingsPlaces* places) {
  const std::string file{settings_file_name};
  if (places == nullptr) return "is not set (neither in the environment nor in " + file + ")";
  const std::string in_folder = file + " in " + places->folder;
  const std::optional<std::string> environment = places->environment(name);
  std::optional<std::string> in_file;
  if (places->file != nullptr)
    if (const auto found = places->file->find(std::string_view(name)); found != places->file->end()) in_file = found->second;
  if (environment) {  // set, and empty: it comes before the file
    if (in_file && !in_file->empty())
      return "is set but empty in the environment, which comes before its value in " + in_folder +
             "; unset it there or give it its value";
    return "is set but empty in the environment, and " +
           std::string(places->file_found ? "not set in " + in_folder : "there is no " + in_folder);
  }
  if (in_file) return "is empty in " + in_folder;
  if (!places->file_found) return "is not set: not in the environment, and there is no " + in_folder;
  return "is not set, neither in the environment nor in " + in_folder;
}

std::optional<std::string> process_environment(const char* name) { return environment_variable(name); }
