// Built-in settings of the reader, in one place. The operator's own settings (credentials, proxy,
// the channels, the signal files' folder) are read at the start: app/operator_settings.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

/// Slot 1 as built in, watched when the operator names no channel: the channel's id as carried
/// in its messages (the bare channel or basic group number), its display name for the console
/// lines, and the file its expert reads, relative to the signal files' folder.
inline constexpr std::int64_t idChannel1 = 1385294675;
inline constexpr std::string_view nameChannel1 = "Kestrave VIP";
inline constexpr std::string_view signalFile1 = "CHANNEL_01.txt";
/// The most channels one reader watches: slots 1 to 99, files CHANNEL_01.txt to CHANNEL_99.txt.
inline constexpr std::size_t most_channels = 99;

/// The account's phone number lives here, relative to the working directory.
inline constexpr std::string_view phone_number_file = "account.txt";
/// The operator's settings file, relative to the working directory; the environment goes first.
inline constexpr std::string_view settings_file_name = "signal-reader.env";
/// Name under which the messaging client keeps its login between runs.
inline constexpr std::string_view session_name = "Telegram";
/// Pause after each reconnection attempt.
inline constexpr std::chrono::seconds reconnect_pause{10};
/// Longest wait for an answer from the service (never for the user's typing).
inline constexpr std::chrono::seconds service_timeout{30};
/// Format of every console time stamp, in local time.
inline constexpr const char* time_stamp_format = "%Y.%m.%d %H:%M:%S";
