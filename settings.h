// Built-in settings of the reader, in one place, each once. The operator's own settings
// (credentials, proxy, the channels, the signal files' folder) are read at the start:
// app/operator_settings.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- the built-in slot, the files ----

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
/// Format of every console time stamp, in local time.
inline constexpr const char* time_stamp_format = "%Y.%m.%d %H:%M:%S";

// ---- supervision ----

/// Pause after each reconnection attempt.
inline constexpr std::chrono::seconds reconnect_pause{10};
/// How often a pause looks for a stop and tells the service manager that the reader is alive.
inline constexpr std::chrono::milliseconds pause_slice{100};

// ---- the waits for Telegram ----

/// Longest wait for an answer from the service (never for the user's typing): a request outside
/// a handling fails after this long without the link.
inline constexpr std::chrono::seconds service_timeout{30};
/// A request inside a handling (the fetch of a replied-to post) fails after this much connected time.
inline constexpr std::chrono::seconds fetch_budget{120};
/// Longest that one operation goes on while flood control holds it back (a late answer while the
/// link stands, asking again after a 429).
inline constexpr std::chrono::seconds flood_patience{600};
/// After a stop, how long a handling may go on.
inline constexpr std::chrono::seconds stop_grace{5};
/// After a stop that the system ends the process soon after (Windows gives about 5 s after the
/// console is closed, a log-off or a shut-down): the grace, and the longest wait for TDLib's
/// close, so that both and the signal files' writes fit well within that.
inline constexpr std::chrono::seconds hurried_stop_grace{2};
/// Longest that a stop which Windows ends the process for (console closed, log-off, shut-down;
/// Windows allows about 5 s) holds the process while the program closes; then the process ends
/// itself, with the stop's status.
inline constexpr std::chrono::milliseconds hurried_close_limit{4500};
/// Longest single wait inside TDLib, so that a stop is noticed soon.
inline constexpr std::chrono::milliseconds tdlib_poll{500};
/// Longest wait of the run between two looks at a stop and the link.
inline constexpr std::chrono::milliseconds run_poll{500};
/// While a slot waits for its expert, how often the run looks at its signal file again: the
/// expert's own look comes every half second or so.
inline constexpr std::chrono::milliseconds expert_poll{50};
/// TDLib's own log passes from this level up (0 fatal, 1 error, 2 warning).
inline constexpr int tdlib_log_level = 2;
/// A message of a watched channel handed over later than this after its date is warned about.
inline constexpr std::chrono::seconds late_after{60};
/// Messages asked of a chat's history in one request when a gap is filled, and chats in one load
/// of a chat list: TDLib's largest page.
inline constexpr int tdlib_page = 100;

// ---- the notifications ----

/// A notification to Saved Messages is scheduled this long after Telegram's time: Telegram then
/// delivers it as a reminder, with an alert on the account's own devices.
inline constexpr std::chrono::seconds reminder_delay{30};
/// At most one notification goes out this often; what comes meanwhile is gathered into the next.
inline constexpr std::chrono::seconds notification_pace{3};
/// The most notifications kept waiting; the rest are counted.
inline constexpr std::size_t notifications_kept = 50;
/// The longest notification, in bytes: a Telegram message holds 4,096 characters.
inline constexpr std::size_t notification_size = 4000;
/// The longest wait for a last notification before the reader ends with a failure.
inline constexpr std::chrono::seconds last_notification_wait{5};
/// A link down longer than this is told, once it is back.
inline constexpr std::chrono::seconds outage_told_after{120};

// ---- the service's status and the window's title ----

/// How often, while nothing is written, the title looks whether a new local day has begun.
inline constexpr std::chrono::seconds day_look{5};
/// The service manager's watchdog is told that the reader lives every this part of its interval:
/// a little more often than every third, as a wait may outlast the due moment by one poll.
inline constexpr int watchdog_pings_per_interval = 4;

// ---- the signal file on Windows ----

/// How long a signal file's write is retried while another program holds the file without
/// sharing or locks it, and the pause between tries.
inline constexpr std::chrono::milliseconds held_file_bound{1000};
inline constexpr std::chrono::milliseconds held_file_retry{5};
