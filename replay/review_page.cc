/*
 * Writes the HTML review page of a replay through three calls: write_page_start once,
 * write_page_row for each handled message, then write_page_end. Rows go into blocks of
 * rows_per_block, each block in its own div and table. A block is opened by a row whose number is
 * a multiple of that size and closed by the next such row or by write_page_end, so row numbers
 * must start at 0 and rise by one, with summary.rows equal to the rows written. The summary is
 * written last but shown first through CSS order. The inline style and script are allowed by a
 * Content-Security-Policy built from their SHA-256 hashes.
 */
#include "replay/review_page.h"

#include <algorithm>

#include "platform/local_time.h"
#include "replay/replay_summary.h"
#include "platform/sha256.h"

namespace {

// A text longer than this is folded to its first lines until clicked.
constexpr std::size_t fold_from_bytes = 400;
// A text is folded when it is over 400 bytes long or holds 6 or more newlines.
constexpr std::size_t fold_from_lines = 6;

// Rows a block holds; a block is laid out as a whole when it comes into view.
constexpr std::size_t rows_per_block = 200;

// Rows are classed c (command written), f (failed) or n (neither); .only-c and .only-f hide every
// other row. content-visibility on .b lets the browser skip laying out blocks that are off screen.
// Folding applies only under the "script" class, so without the script every text shows in full.
constexpr std::string_view style = R"css(body{margin:0;font:14px/1.35 system-ui,sans-serif;display:flex;flex-direction:column}
#summary{order:-1;padding:4px 12px 8px;border-bottom:2px solid #999}
.b{content-visibility:auto;contain-intrinsic-size:auto 12000px}
.head{position:sticky;top:0;z-index:1}
h1{font-size:18px;margin:6px 0}
pre{margin:6px 0}
.error{color:#b00020;font-weight:bold}
.notes{color:#8a4b00}
table{border-collapse:collapse;table-layout:fixed;width:100%}
col.d{width:12.5em}col.i{width:4em}col.t{width:33%}col.r{width:22%}
th{background:#eee;text-align:left;padding:3px 6px}
td{border-top:1px solid #ddd;padding:3px 6px;vertical-align:top;white-space:pre-wrap;overflow-wrap:anywhere}
td:first-child{white-space:nowrap}
tr.c>td:first-child{border-left:5px solid #2e7d32}
tr.f>td:first-child{border-left:5px solid #c62828}
tr.n>td:first-child{border-left:5px solid #ccc}
tr.c>td:last-child{font:13px/1.35 monospace;color:#1b5e20}
tr.f>td:last-child{color:#b71c1c}
.script td.l>div{max-height:8.1em;overflow:hidden}
.script td.l{cursor:pointer}
.script td.l.open>div{max-height:none}
.script td.l:not(.open)::after{content:"\2026  (click to show all)";color:#666}
button[aria-pressed=true]{font-weight:bold}
.only-c tbody>tr:not(.c),.only-f tbody>tr:not(.f){display:none}
)css";

// A filter button sets the body class and hides the blocks that have no row of the chosen class. A
// click on a folded text toggles it, except when the click ends a text selection.
constexpr std::string_view script = R"js({
  "use strict";
  // Long texts are folded only where a click can unfold them.
  document.documentElement.className = "script";
  const show = document.getElementById("show");
  show.hidden = false;
  show.addEventListener("click", (event) => {
    const chosen = event.target.closest("button");
    if (!chosen) return;
    document.body.className = chosen.value ? "only-" + chosen.value : "";
    // A block without a row to show would keep its place as empty space.
    for (const block of document.querySelectorAll(".b"))
      block.hidden = chosen.value !== "" && !block.querySelector("tr." + chosen.value);
    for (const button of show.querySelectorAll("button")) button.setAttribute("aria-pressed", String(button === chosen));
  });
  document.getElementById("rows").addEventListener("click", (event) => {
    const text = event.target.closest("td.l");
    if (text && document.getSelection().isCollapsed) text.classList.toggle("open");
  });
}
)js";

// The same fixed widths in every block's table keep the columns in line from block to block.
constexpr std::string_view columns = "<colgroup><col class=d><col class=i><col class=i><col class=t><col class=r><col></colgroup>";
constexpr std::string_view block_end = "</table></div>\n";

// Escapes the five characters that matter in element text and in quoted attribute values; every
// other byte is copied unchanged.
void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

bool is_long(std::string_view text) {
  // Counts newlines, so 6 newlines (seven lines) already fold.
  return text.size() > fold_from_bytes || static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= fold_from_lines;
}

}  // namespace

std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::string_view page_script() { return script; }

// The hashes cover the exact strings that are embedded, so any edit to style or script changes the
// policy with it. default-src 'none' blocks everything else.
std::string page_policy() {
  return "default-src 'none'; style-src 'sha256-" + sha256_base64(style) + "'; script-src 'sha256-" +
         sha256_base64(script) + "'; base-uri 'none'; form-action 'none'";
}

void write_page_start(std::ostream& page, std::string_view name) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out.append("<meta http-equiv=\"Content-Security-Policy\" content=\"").append(page_policy()).append("\">\n");
  out.append("<title>Replay of ");
  append_escaped(out, name);
  out.append("</title>\n<style>").append(style).append("</style>\n</head>\n<body>\n");
  out.append("<main id=\"rows\">\n<table class=\"head\">").append(columns);
  out.append("<thead><tr><th>Date<th>Id<th>Reply to<th>Text<th>Rules that held<th>Command written, or why it failed</thead></table>\n");
  page << out;
}

void write_page_row(std::ostream& page, const PageRow& row) {
  const HandlingOutcome& outcome = row.outcome;
  std::string out;
  // Row 0 opens the first block; each later multiple of 200 first closes the previous block.
  if (row.number % rows_per_block == 0) {
    if (row.number > 0) out.append(block_end);
    out.append("<div class=b><table>").append(columns).push_back('\n');
  }
  // A failure takes precedence over a written command when choosing the row's class, which matches
  // the last column.
  out.append(!outcome.failure.empty() ? "<tr class=f><td>" : !outcome.written.empty() ? "<tr class=c><td>" : "<tr class=n><td>");
  out.append(local_time_stamp(row.date)).append("<td>").append(std::to_string(row.id));
  // With several channels each row tells whose it is; the console lines name it only where a rule held.
  if (row.show_slot) out.append("<br><small>slot ").append(std::to_string(outcome.slot)).append("</small>");
  out.append("<td>");
  if (row.reply_to) out.append(std::to_string(*row.reply_to));
  // A folded text is wrapped in a div, which the CSS caps in height until the cell is opened.
  const bool folded = is_long(row.text);
  out.append(folded ? "<td class=l><div>" : "<td>");
  append_escaped(out, row.text);
  out.append(folded ? "</div><td>" : "<td>");
  for (std::size_t i = 0; i < outcome.rules_held.size(); ++i) {
    if (i > 0) out.push_back('\n');
    append_escaped(out, outcome.rules_held[i]);
  }
  out.append("<td>");
  // The last column shows a failure first, then a left_out reason, then the written command.
  if (!outcome.failure.empty()) {
    out.append("failed: ");
    append_escaped(out, outcome.failure);
  } else if (!outcome.left_out.empty()) {
    append_escaped(out, outcome.left_out);
  } else {
    append_escaped(out, outcome.written);
  }
  out.push_back('\n');
  page << out;
}

void write_page_end(std::ostream& page, const PageSummary& summary) {
  // The last block is closed only if a row opened one.
  std::string out = summary.rows > 0 ? std::string(block_end) : "";
  out.append("</main>\n<section id=\"summary\">\n<h1>Replay of ");
  append_escaped(out, summary.name);
  out.append("</h1>\n");
  if (!summary.error.empty()) {
    out.append("<p class=\"error\">The replay stopped early: ");
    append_escaped(out, summary.error);
    out.append("</p>\n");
  }
  if (!summary.notes.empty()) {
    out.append("<ul class=\"notes\">\n");
    for (const std::string& note : summary.notes) {
      out.append("<li>");
      append_escaped(out, note);
      out.append("\n");
    }
    out.append("</ul>\n");
  }
  out.append("<p>Chat: ");
  append_escaped(out, summary.chat.empty() ? "not named by the recording" : summary.chat);
  out.append(summary.watched.size() == 1 ? ". Watched channel: " : ". Watched channels: ");
  append_escaped(out, watched_channels_text(summary.watched));
  out.append(".</p>\n<pre>");
  append_escaped(out, summary.summary);
  // The nav stays hidden until the script unhides it, so buttons that cannot work never show.
  out.append("</pre>\n<nav id=\"show\" hidden>Show: ");
  out.append("<button type=\"button\" value=\"\" aria-pressed=\"true\">All rows (").append(std::to_string(summary.rows)).append(")</button> ");
  out.append("<button type=\"button\" value=\"c\" aria-pressed=\"false\">Commands (").append(std::to_string(summary.commands)).append(")</button> ");
  out.append("<button type=\"button\" value=\"f\" aria-pressed=\"false\">Failures (").append(std::to_string(summary.failures)).append(")</button>");
  out.append("</nav>\n</section>\n<script>").append(script).append("</script>\n</body>\n</html>\n");
  page << out;
}
