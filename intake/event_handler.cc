#include "intake/event_handler.h"

#include <exception>
#include <ostream>
#include <optional>
#include <string>
#include <utility>

#include "intake/post_edits.h"
#include "intake/rule_order.h"
#include "signals/combined_text.h"
#include "signals/signal_line.h"
#include "signals/unicode.h"

namespace {

void print_rule_line(std::string& console, const ReaderRule& rule, const std::string& channel, const std::string& timenow,
                     HandlingOutcome& outcome) {
  // Made in its place among the rules that held, and printed from there with its line feed.
  std::string& line = outcome.rules_held.emplace_back();
  line.reserve(rule.console_text.size() + channel.size() + timenow.size() + 14);
  line.append(rule.console_text).append(channel).append(" (Received: ").append(timenow).append(")\n");
  if (console.empty()) console.reserve(line.size() + 192);  // room for the command's line too
  console += line;
  line.pop_back();
}

// "45 s", "12 min", "2 h 14 min", "3 d 2 h": how old a post is, as the operator reads it.
std::string age_text(std::int64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  const std::int64_t minutes = seconds / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  const std::int64_t hours = minutes / 60;
  if (hours < 24) return std::to_string(hours) + " h " + std::to_string(minutes % 60) + " min";
  return std::to_string(hours / 24) + " d " + std::to_string(hours % 24) + " h";
}

// An /open made hours ago would open a trade at a price long gone; a command that manages a
// trade is written whatever its age, as the expert may hold that trade.
bool too_old_to_open(std::int64_t post_date, const HandlerOutput& output, std::string& console, HandlingOutcome& outcome) {
  if (output.max_age.count() == 0) return false;
  const std::int64_t age = output.clocks.telegram_seconds() - post_date;
  if (age <= output.max_age.count()) return false;
  outcome.left_out = "not written: the post is " + age_text(age) + " old (SIGNAL_MAX_AGE=" + std::to_string(output.max_age.count()) + ")";
  outcome.left_out_by = "SIGNAL_MAX_AGE";
  console.append("     ").append(outcome.left_out).append("\n \n");
  return true;
}

// The trader's lists, judged as the /open is made: one they keep out is written nowhere, waits
// for no expert and is no command of the day.
bool kept_out_by_lists(const Slot& slot, std::string_view signal, std::string& console, HandlingOutcome& outcome) {
  std::string by;
  const std::optional<std::string> why = kept_out(slot.rules, symbol_field(signal), by);
  if (!why) return false;
  outcome.left_out = "not written: " + *why;
  outcome.left_out_by = by;
  console.append("     ").append(outcome.left_out).append("\n \n");
  return true;
}

// A command the rules made, to its slot's signal file: an /open (of a post dated `post_date`)
// past the slot's lists and SIGNAL_MAX_AGE, the broker's symbol, the hand-over, the console's
// line. True when it was written.
bool write_command(std::string signal, bool an_open, std::int64_t post_date, const Slot& channel, const HandlerOutput& output,
                   HandlingOutcome& outcome, std::string& console) {
  outcome.made = signal;
  if (an_open && kept_out_by_lists(channel, signal, console, outcome)) return false;
  if (an_open && too_old_to_open(post_date, output, console, outcome)) return false;
  // The broker's name of the symbol, in every command.
  const SlotRules& rules = channel.rules;
  if (!rules.symbol_map_key.empty() || !rules.prefix_key.empty() || !rules.suffix_key.empty())
    signal = with_symbol(signal, broker_symbol(rules, symbol_field(signal)));
  if (output.handoff != nullptr) {
    if (const std::string lost = output.handoff->replacing(channel.number); !lost.empty()) {
      output.out << std::exchange(console, {});  // its lines come before the warning, as they always did
      output.err << (lost + "\n");
      output.err.flush();
      constexpr std::string_view report = "ERROR:intake:";
      outcome.lost_command = lost.starts_with(report) ? lost.substr(report.size()) : lost;
    }
  }
  const std::string sent = output.clocks.time_stamp();
  console.append("     MT4 signal: ").append(signal).append(" (Sent: ").append(sent).append(")\n \n");
  try {
    output.write(channel.signal_file, signal);
  } catch (const std::exception& failure) {
    outcome.write_failure = failure.what();
    throw;
  }
  if (output.handoff != nullptr) output.handoff->written(channel.number, signal);
  outcome.written = std::move(signal);
  return true;
}

// The /open that the open rule makes of `text` (upper-cased), "" when it makes none.
std::string open_of(const std::string& text, std::int64_t date) {
  const ReaderRule& rule = post_rule();
  if (!rule.condition(text)) return "";
  try {
    return rule.parser(text, trade_id(date));
  } catch (const std::exception&) {
    return "";  // a post still unreadable: as before the edit
  }
}

// An edit of a kept post, within the window after its date: held against its kept /open. It is
// no new post: its line says so, not the open rule's.
void handle_edit(const IncomingMessage& edit, const Slot& channel, const HandlerOutput& output, HandlingOutcome& outcome,
                 std::string& console) {
  if (output.kept_posts == nullptr) return;
  const std::optional<KeptPost> kept = output.kept_posts->find(channel.number, edit.id);
  if (!kept || *edit.edited - kept->date > output.kept_posts->window().count()) return;
  const std::string made = open_of(upper_case(edit.text), kept->date);
  const EditVerdict verdict = judge_edit(*kept, made, trade_id(kept->date));
  if (!verdict.said) return;
  console.append("Edit of post ").append(trade_id(kept->date)).append(" from: ").append(channel.name);
  console.append(" (Edited: ").append(output.clocks.time_stamp_at(*edit.edited)).append(")\n");
  if (!verdict.why.empty()) console.append("     ").append(verdict.why).append("\n");
  if (verdict.command == EditVerdict::Command::none) {
    console.append(" \n");
    outcome.left_out = verdict.why;
    outcome.left_out_by = "SIGNAL_EDITS";
    return;
  }
  const bool an_open = verdict.command == EditVerdict::Command::open;
  if (!write_command(verdict.line, an_open, kept->date, channel, output, outcome, console)) return;
  // What the post now gives, for its next edit: written again, the same edit writes nothing.
  output.kept_posts->keep(channel.number, {kept->id, kept->date, made, kept->replied}, output.clocks.telegram_seconds());
}

// The console's lines gather in `console`, which handle_message prints once the signal file is
// written: the expert's command waits for no console, a slow pipe or terminal included.
void handle(const IncomingMessage& message, const HandlerOutput& output, HandlingOutcome& outcome, std::string& console) {
  const std::optional<IncomingMessage> replied =
      message.fetch_replied ? message.fetch_replied() : std::nullopt;
  // The client found the message's slot when it took the message in.
  if (message.slot == 0) return;
  const Slot& channel = output.slots.slot(message.slot);
  outcome.watched = true;
  outcome.slot = channel.number;
  if (message.edited) return handle_edit(message, channel, output, outcome, console);
  // The time the message came in, taken before any rule runs; another chat's message needs none.
  const std::string timenow = output.clocks.time_stamp();
  // A reply to a kept post: an edit of it gives no /open any more.
  if (replied && output.kept_posts != nullptr) output.kept_posts->replied(channel.number, replied->id);
  std::string text = upper_case(message.text);
  std::string signal;
  // A new post that holds one of the slot's ignored words is no signal: no rule runs. A reply
  // never is ("close now, recap later" must close).
  if (!message.fetch_replied) {
    if (const std::optional<std::string_view> word = ignored_word(channel.rules, text)) {
      outcome.left_out = "Post ignored from: " + channel.name + " (Received: " + timenow + "): it holds \"" +
                         std::string(*word) + "\" (" + channel.rules.ignore_words_key + ")";
      outcome.left_out_by = channel.rules.ignore_words_key;
      console.append(outcome.left_out).push_back('\n');
      return;
    }
  }
  if (!replied) {
    const ReaderRule& rule = post_rule();
    if (rule.condition(text)) {
      print_rule_line(console, rule, channel.name, timenow, outcome);
      signal = rule.parser(text, trade_id(message.date));
    }
  } else {
    const std::string id = trade_id(replied->date);
    const std::string reply_text = std::move(text);
    const RuleText reply(reply_text);
    text = combined_text(upper_case(replied->text), reply_text);
    for (const ReaderRule* rule : reply_rules()) {
      if (!rule->condition(reply)) continue;
      print_rule_line(console, *rule, channel.name, timenow, outcome);
      signal = rule->parser(text, id);
    }
  }
  if (signal.empty()) return;
  write_command(std::move(signal), !replied, message.date, channel, output, outcome, console);
}

// A new post of a watched slot is kept for its edits, with the /open written for it, after its
// signal file: a kill in between repeats the post, as the mark does.
void keep_post(const IncomingMessage& message, const HandlerOutput& output, const HandlingOutcome& outcome) {
  if (output.kept_posts == nullptr || !outcome.watched || message.edited || message.fetch_replied) return;
  const bool an_open = !outcome.written.empty() && outcome.made.starts_with(open_command);
  output.kept_posts->keep(outcome.slot, {message.id, message.date, an_open ? outcome.made : "", false},
                          output.clocks.telegram_seconds());
}
}  // namespace

HandlingOutcome handle_message(const IncomingMessage& message, const HandlerOutput& output) {
  HandlingOutcome outcome;
  std::string console;
  try {
    handle(message, output, outcome, console);
    keep_post(message, output, outcome);
    output.out << console;
    if (output.flush_each_message) output.out.flush();
  } catch (const std::exception& failure) {
    keep_post(message, output, outcome);
    // Whatever was printed stays; nothing of this message reaches the signal file.
    output.out << console;
    output.out.flush();
    outcome.failure = failure.what();
    // One write, so the report stays one line even on an unbuffered stream.
    output.err << ("ERROR:intake:message dated " + std::to_string(message.date) + " dropped: " + outcome.failure + "\n");
    output.err.flush();
  }
  return outcome;
}

void EventHandler::operator()(const IncomingMessage& message) const {
  const HandlingOutcome outcome = handle_message(message, output);
  for (HandlingObserver* observer : observers) observer->handled(message, outcome);
}
