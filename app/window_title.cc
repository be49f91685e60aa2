/*
 * Builds the window title from the status facts. A logged-out link returns at once with what to
 * do. Other links add their state, and every link but starting adds the day's count. Then come any
 * expert wait and the trouble's few words.
 */
#include "app/window_title.h"

namespace {

std::string commands_today(int count) {
  // 0 gives words rather than "0 commands today".
  if (count == 0) return "no command yet today";
  return std::to_string(count) + (count == 1 ? " command today" : " commands today");
}

// A trouble in a few words: its full text is on the console and in the status line.
std::string trouble_words(Trouble kind) {
  switch (kind) {
    case Trouble::signal_file:
      return "a signal file cannot be written";
    case Trouble::membership:
      return "not in a watched channel";
    case Trouble::flood_wait:
      return "held by flood control";
  }
  // Reached only for a value outside the listed kinds; the title then ends in "trouble: ".
  return "";
}

}  // namespace

std::string window_title(const StatusParts& facts) {
  std::string title = "signal-reader: ";
  switch (facts.link) {
    case Link::logged_out:
      return title + "logged out: start it once by hand";
    case Link::starting:
      title += "connecting\u2026";
      break;
    case Link::connected:
      title += "connected, " + commands_today(facts.commands_today);
      break;
    case Link::reconnecting:
      title += "reconnecting\u2026, " + commands_today(facts.commands_today);
      break;
  }
  if (!facts.expert_wait.empty()) title += "; " + facts.expert_wait;
  if (facts.trouble_kind) title += "; trouble: " + trouble_words(*facts.trouble_kind);
  return title;
}
