// Whether another program holds the Telegram session of this folder: TDLib keeps one instance
// per session and waits about 10 seconds before refusing a second one, so the programs look first.
#pragma once

#include <optional>
#include <string>

/// When another process holds the TDLib session in `database_directory`, its process id (0 where
/// the system does not tell it); nothing when no other process does, or the session is new.
std::optional<long> session_holder(const std::string& database_directory);

/// The report for a session that another process holds: which programs it is and what to do.
std::string session_in_use_text(const std::string& database_directory, std::optional<long> holder);
