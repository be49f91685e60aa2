#include "app/service_status.h"

#include <algorithm>
#include <utility>

std::string status_line(const StatusParts& parts) {
  std::string line = parts.link + "; watching ";
  for (std::size_t i = 0; i < parts.channels.size(); ++i) line += (i > 0 ? ", " : "") + parts.channels[i];
  line += "; last command: " + (parts.last_command.empty() ? std::string("none") : parts.last_command);
  if (!parts.expert_wait.empty()) line += "; " + parts.expert_wait;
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
  parts_.expert_wait = expert_wait_text();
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

void ServiceStatus::expert_wait(std::size_t slot, std::optional<Clock::time_point> since) {
  if (!manager_.notify) return;
  std::erase_if(expert_waits_, [slot](const auto& wait) { return wait.first == slot; });
  if (since) expert_waits_.emplace_back(slot, *since);
  send_status();
}

// "waiting for the expert to take slot 1's command (12 s)", and each further slot that waits.
std::string ServiceStatus::expert_wait_text() const {
  std::string text;
  for (const auto& [slot, since] : expert_waits_) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now_() - since).count();
    text += (text.empty() ? "waiting for the expert to take " : ", ") + std::string("slot ") + std::to_string(slot) + "'s command (" +
            std::to_string(std::max(seconds, 0LL)) + " s)";
  }
  return text;
}

void ServiceStatus::waiting() {
  if (!manager_.notify) return;
  if (!expert_waits_.empty()) send_status();  // the seconds go on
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
