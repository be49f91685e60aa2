#include "app/session_lock.h"

#include <filesystem>

#include "platform/file_lock.h"

namespace {

// TDLib holds a write lock on its binlog for as long as an instance has the session open.
constexpr const char* locked_file = "td.binlog";

}  // namespace

std::optional<long> session_holder(const std::string& database_directory) {
  return lock_holder(std::filesystem::path(std::u8string(database_directory.begin(), database_directory.end())) / locked_file);
}

std::string session_in_use_text(const std::string& database_directory, std::optional<long> holder) {
  const std::string who = holder && *holder > 0 ? " (process " + std::to_string(*holder) + ")" : "";
  return "the Telegram session \"" + database_directory + "\" in this folder is in use" + who +
         ": signal-reader, or signal-chats, is running here; stop it first (they share the session and "
         "cannot run at the same time)";
}
