#include "app/service_status.h"

#include <algorithm>
#include <utility>

#include "app/exit_status.h"
#include "app/window_title.h"
#include "settings.h"

namespace {

// The local day of a time stamp: the date of "2026.12.16 09:30:00".
std::string day_of(const std::string& time_stamp) { return time_stamp.substr(0, 10); }

std::string link_text(const StatusParts& parts) {
  switch (parts.link) {
    case Link::starting:
      return "starting";
    case Link::connected:
      return "connected since " + parts.since;
    case Link::reconnecting:
      return "reconnecting since " + parts.since;
    case Link::logged_out:
      return "logged out";
  }
  return "";
}

}  // namespace

std::string status_line(const StatusParts& parts) {
  std::string line = link_text(parts) + "; watching ";
  for (std::size_t i = 0; i < parts.channels.size(); ++i) line += (i > 0 ? ", " : "") + parts.channels[i];
  line += "; last command: " + (parts.last_command.empty() ? std::string("none") : parts.last_command);
  if (!parts.expert_wait.empty()) line += "; " + parts.expert_wait;
  if (!parts.trouble.empty()) line += "; trouble: " + parts.trouble;
  return line;
}

ServiceStatus::ServiceStatus(ServiceManager manager, std::vector<std::string> channels, const Clocks& clocks)
    : manager_(std::move(manager)), clocks_(clocks) {
  parts_.channels = std::move(channels);
}

void ServiceStatus::show_title_with(std::function<void(const std::string& title)> show) {
  show_title_ = std::move(show);
  send_status();
}

void ServiceStatus::send_status() {
  parts_.trouble.clear();
  parts_.trouble_kind.reset();
  for (int kind = 0; kind < 3; ++kind)
    if (!troubles_[kind].empty()) {
      parts_.trouble = troubles_[kind];
      parts_.trouble_kind = static_cast<Trouble>(kind);
      break;
    }
  parts_.expert_wait = expert_wait_text();
  // Each only where it changed: the title bar flickers, and the service manager logs nothing new.
  if (manager_.notify) {
    const std::string line = status_line(parts_);
    if (line != sent_) {
      sent_ = line;
      manager_.notify("STATUS=" + line);
    }
  }
  if (show_title_) {
    const std::string title = window_title(parts_);
    if (title != shown_title_) {
      shown_title_ = title;
      show_title_(title);
    }
  }
}

void ServiceStatus::started() {
  if (!manager_.notify) return;
  send_status();
  manager_.notify("READY=1");
}

void ServiceStatus::link(bool connected) {
  if (!heard()) return;
  const Link state = connected ? Link::connected : Link::reconnecting;
  // The first moment of a state counts: a repeated "reconnecting" keeps its time.
  if (parts_.link == state) return;
  parts_.link = state;
  parts_.since = clocks_.time_stamp();
  send_status();
}

void ServiceStatus::ended(int status) {
  if (!heard() || status != login_needed_status) return;
  parts_.link = Link::logged_out;
  parts_.since.clear();
  send_status();
}

void ServiceStatus::command(const std::string& line, std::size_t slot) {
  if (!heard()) return;
  const std::string at = clocks_.time_stamp();
  parts_.last_command = line + " at " + at + " in slot " + std::to_string(slot);
  const std::string day = day_of(at);
  if (day != counted_day_) {
    counted_day_ = day;
    parts_.commands_today = 0;
  }
  ++parts_.commands_today;
  troubles_[static_cast<int>(Trouble::signal_file)].clear();
  send_status();
}

void ServiceStatus::trouble(Trouble kind, const std::string& text) {
  if (!heard()) return;
  troubles_[static_cast<int>(kind)] = text;
  send_status();
}

void ServiceStatus::trouble(ClientTrouble kind, const std::string& text) {
  trouble(kind == ClientTrouble::flood_wait ? Trouble::flood_wait : Trouble::membership, text);
}

void ServiceStatus::handled(const IncomingMessage&, const HandlingOutcome& outcome) {
  if (!outcome.write_failure.empty()) trouble(Trouble::signal_file, outcome.write_failure);
  if (!outcome.written.empty()) command(outcome.written, outcome.slot);
}

void ServiceStatus::expert_wait(std::size_t slot, std::optional<Clock::time_point> since) {
  if (!heard()) return;
  std::erase_if(expert_waits_, [slot](const auto& wait) { return wait.first == slot; });
  if (since) expert_waits_.emplace_back(slot, *since);
  send_status();
}

// "waiting for the expert to take slot 1's command (12 s)", and each further slot that waits.
std::string ServiceStatus::expert_wait_text() const {
  std::string text;
  for (const auto& [slot, since] : expert_waits_) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(clocks_.now() - since).count();
    text.append(text.empty() ? "waiting for the expert to take " : ", ")
        .append("slot ")
        .append(std::to_string(slot))
        .append("'s command (")
        .append(std::to_string(std::max(seconds, 0LL)))
        .append(" s)");
  }
  return text;
}

void ServiceStatus::waiting() {
  if (!expert_waits_.empty()) send_status();  // the seconds go on
  // Midnight, come while nothing was written, starts the day's count again: looked for every
  // few seconds, not at each of the client's events.
  if (show_title_ && parts_.commands_today > 0) {
    const Clock::time_point now = clocks_.now();
    if (!day_looked_at_ || now - day_looked_at_when_ >= day_look) {
      day_looked_at_ = true;
      day_looked_at_when_ = now;
      if (day_of(clocks_.time_stamp()) != counted_day_) {
        parts_.commands_today = 0;
        send_status();
      }
    }
  }
  if (!manager_.notify) return;
  if (!stopping_sent_ && clocks_.stop_requested()) {
    stopping_sent_ = true;
    manager_.notify("STOPPING=1");
  }
  if (manager_.watchdog.count() == 0) return;
  const auto due = manager_.watchdog / watchdog_pings_per_interval;
  const Clock::time_point now = clocks_.now();
  if (pinged_ && now - last_ping_ < due) return;
  pinged_ = true;
  last_ping_ = now;
  manager_.notify("WATCHDOG=1");
}
