/*
 * Notifier turns what it observes of the client, supervision and the handling into stamped
 * Telegram messages, sent only after `send_through` gives it a client. `started` arms the start
 * notice, `link` keeps the first loss of the link and, on reconnecting, prepares an outage notice.
 * `handled` counts written commands and sends the kinds asked for. `caught_up` then sends the
 * pending start and outage with that fill's counts.
 */
#include "app/notifications.h"

#include <chrono>
#include <utility>

#include "settings.h"

namespace {

// Pluralizes by count: count(1, "message", "messages") gives "1 message", and count(4, …) gives "4
// messages".
std::string count(std::size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// "3 min", "1 h 12 min": how long the link was down.
std::string lasting(Clocks::Steady::duration duration) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
  // Minutes are truncated: 72 min 40 s gives "1 h 12 min", and 50 s gives "0 min".
  if (minutes < 60) return std::to_string(minutes) + " min";
  return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

}  // namespace

Notifier::Notifier(NotifyKinds kinds, const Slots& slots, const Clocks& clocks, std::string host)
    : kinds_(kinds), slots_(slots), clocks_(clocks), host_(std::move(host)) {}

std::string Notifier::stamped(const std::string& what) const {
  // An empty host leaves out both the host and its comma.
  return "signal-reader: " + (host_.empty() ? std::string() : host_ + ", ") + clocks_.time_stamp() + ": " + what;
}

void Notifier::send(const std::string& what) {
  if (client_ != nullptr) client_->notify(stamped(what));
}

std::string Notifier::watched() const {
  std::string text;
  for (const Slot& slot : slots_) {
    text.append(text.empty() ? "" : ", ");
    // Slot numbers are shown only when more than one slot is watched.
    if (slots_.size() > 1) text.append("slot ").append(std::to_string(slot.number)).append(" ");
    text.append(slot.name).append(" (").append(signal_file_name(slot.number)).append(")");
  }
  return text;
}

void Notifier::started() { start_due_ = kinds_.start; }

void Notifier::link(bool connected) {
  if (!connected) {
    // A repeated loss keeps the first loss's time, so the outage spans every failed attempt.
    if (!down_since_) {
      down_since_ = clocks_.now();
      down_at_ = clocks_.time_stamp();
    }
    return;
  }
  // Each connection restarts the count, so the next `caught_up` reports only that fill's commands.
  commands_ = 0;
  if (!down_since_) return;
  const Clocks::Steady::duration down = clocks_.now() - *down_since_;
  down_since_.reset();
  // The outage is only stored here, for `caught_up` to send once its gap is filled; one not longer
  // than `outage_told_after` is dropped.
  if (kinds_.trouble && down > outage_told_after)
    outage_ = "the link to Telegram was down for " + lasting(down) + ", from " + down_at_ + " to " + clocks_.time_stamp();
}

void Notifier::caught_up(std::size_t filled) {
  const std::string fill = count(filled, "message", "messages") + " filled from the history, " +
                           count(commands_, "command", "commands") + " written";
  if (start_due_) {
    start_due_ = false;
    send("started, watching " + watched() + "; " + fill);
  }
  // `std::exchange` empties `outage_`, so each outage is told once.
  if (!outage_.empty()) send(std::exchange(outage_, {}) + "; " + fill);
}

void Notifier::trouble(ClientTrouble kind, const std::string& text) {
  if (kind != ClientTrouble::membership) return;
  // The same text twice is told once; an empty text clears it, so a later recurrence counts as
  // news.
  const bool news = text != membership_trouble_;
  membership_trouble_ = text;
  if (kinds_.trouble && news && !text.empty()) send("trouble: " + text);
}

void Notifier::failed(const std::string& reason) {
  if (kinds_.trouble && client_ != nullptr) client_->notify_before_end(stamped("ended with a failure: " + reason));
}

// The message's address, or where and when for a basic group's, which has none.
std::string Notifier::where(const IncomingMessage& message, const Slot& slot) const {
  const std::string link = client_ != nullptr ? client_->message_link(message) : "";
  if (!link.empty()) return link;
  return "the message of " + clocks_.time_stamp_at(message.date) + " in " + slot.name;
}

void Notifier::handled(const IncomingMessage& message, const HandlingOutcome& outcome) {
  if (!outcome.watched) return;
  const Slot& slot = slots_.slot(outcome.slot);
  if (!outcome.written.empty()) {
    // Counted even when commands are not notified, for the fill summary.
    ++commands_;
    if (kinds_.commands) send("command for " + slot.name + ": " + outcome.written + "\n" + where(message, slot));
  }
  if (kinds_.trouble && !outcome.lost_command.empty()) send("trouble: " + outcome.lost_command);
  if (!kinds_.skipped) return;
  // A post left out by IGNORE_WORDS is what the trader asked for: no word of it.
  const bool left_out = !outcome.left_out.empty() && !outcome.left_out_by.starts_with("IGNORE_WORDS");
  // A rule held but parsing failed, and not because writing failed.
  const bool unparsed = !outcome.failure.empty() && outcome.write_failure.empty() && !outcome.rules_held.empty();
  if (left_out) send("skipped in " + slot.name + ": " + outcome.left_out + "\n" + where(message, slot));
  if (unparsed) send("skipped in " + slot.name + ": a rule held but no command could be made (" + outcome.failure + ")\n" +
                     where(message, slot));
}
