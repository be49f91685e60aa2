#include "app/service_status.h"

#include <utility>


std::string status_line(const StatusParts& parts) {
  std::string line = parts.link + "; watching ";
  for (std::size_t i = 0; i < parts.channels.size(); ++i) line += (i > 0 ? ", " : "") + parts.channels[i];
  line += "; last command: " + (parts.last_command.empty() ? std::string("none") : parts.last_command);
  if (!parts.trouble.empty()) line += "; trouble: " + parts.trouble;
  return line;
}

ServiceStatus::ServiceStatus(ServiceManager manager, std::vector<std::string> channels, std::function<Clock::time_point()> now,
                             std::function<std::string()> time_stamp, std::function<bool()> stop_requested)
    : manager_(std::move(manager)), now_(std::move(now)), time_stamp_(std::move(time_stamp)),
      stop_requested_(std::move(stop_requested)) {
  parts_.channels = std::move(channels);
}

void ServiceStatus::send_status() {
  if (!manager_.notify) return;
  parts_.trouble.clear();
  for (const std::string& text : troubles_)
    if (!text.empty()) {
      parts_.trouble = text;
      break;
    }
  const std::string line = status_line(parts_);
  if (line == sent_) return;
  sent_ = line;
  manager_.notify("STATUS=" + line);
}

void ServiceStatus::started() {
  if (!manager_.notify) return;
  send_status();
  manager_.notify("READY=1");
}

void ServiceStatus::link(bool connected) {
  if (!manager_.notify) return;
  const std::string state = connected ? "connected since " : "reconnecting since ";
  // The first moment of a state counts: a repeated "reconnecting" keeps its time.
  if (parts_.link.rfind(state, 0) == 0) return;
  parts_.link = state + time_stamp_();
  send_status();
}

void ServiceStatus::command(const std::string& line, std::size_t slot) {
  if (!manager_.notify) return;
  parts_.last_command = line + " at " + time_stamp_() + " in slot " + std::to_string(slot);
  troubles_[static_cast<int>(Trouble::signal_file)].clear();
  send_status();
}

void ServiceStatus::trouble(Trouble kind, const std::string& text) {
  if (!manager_.notify) return;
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

void ServiceStatus::waiting() {
  if (!manager_.notify) return;
  if (!stopping_sent_ && stop_requested_()) {
    stopping_sent_ = true;
    manager_.notify("STOPPING=1");
  }
  if (manager_.watchdog.count() == 0) return;
  // A ping a little more often than every third of the interval: a wait may outlast the due
  // moment by one poll of the client.
  const auto due = manager_.watchdog / 4;
  const Clock::time_point now = now_();
  if (pinged_ && now - last_ping_ < due) return;
  pinged_ = true;
  last_ping_ = now;
  manager_.notify("WATCHDOG=1");
}
