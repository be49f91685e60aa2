// The review page: every message a replay handled as the channel's beside what the reader did
// with it, in one self-contained HTML file that opens offline. Rows are written as the replay
// goes, so the page costs no memory and shows what was replayed even when the input breaks off;
// the summary, known only at the end, comes last in the file and shows at the top. Rows come in
// blocks that the browser lays out only when they scroll into view: a page of 100,000 rows
// would otherwise be laid out again and again while it loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "intake/event_handler.h"

/// One message handled as the watched channel's.
struct PageRow {
  std::size_t number = 0;  ///< rows on the page before it
  std::int64_t date = 0;   ///< seconds since the Unix epoch, shown in local time
  std::int64_t id = 0;
  std::optional<std::int64_t> reply_to;
  std::string_view text;
  const HandlingOutcome& outcome;  ///< with the console lines of the rules that held
  bool show_slot = false;    ///< several channels are watched: the row tells its slot
};

/// What the top of the page tells.
struct PageSummary {
  std::string_view name;      ///< the recording's name
  std::string_view summary;   ///< the replay summary, as on standard error
  std::string chat;           ///< the export's chat, or "" when the recording names none
  std::vector<std::string> notes;
  std::string_view error;     ///< why the replay stopped early, or ""
  std::size_t rows = 0, commands = 0, failures = 0;
  Slots watched = built_in_slots();
};

/// Writes the page up to its first row.
void write_page_start(std::ostream& page, std::string_view name);

/// Writes one row: date, id, the id it replies to, the text, the console lines of the rules that
/// held, and the command written or why the handling failed.
void write_page_row(std::ostream& page, const PageRow& row);

/// Writes the summary and the end of the page.
void write_page_end(std::ostream& page, const PageSummary& summary);

/// `text` with &, <, >, " and ' written as character references.
std::string html_escaped(std::string_view text);

/// The page's script, exactly as the page holds it.
std::string_view page_script();

/// The page's Content-Security-Policy: nothing loaded from anywhere; only the page's own style
/// and script run, each allowed by its SHA-256 hash.
std::string page_policy();
