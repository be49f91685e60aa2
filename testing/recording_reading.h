// Test support: everything a recording reader yields (messages, facts, error), in a form to
// compare, so that the readers' way through simdjson can be held to nlohmann-json alone.
#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "intake/event_handler.h"
#include "replay/recording.h"

inline std::string recording_reading(const std::string& input, JsonParsing parsing) {
  std::istringstream in(input);
  RecordingFacts facts;
  static const Slots channels = built_in_slots();
  std::string out;
  try {
    RecordedMessages messages = read_recording(in, "result.json", channels, &facts, parsing);
    while (const std::optional<RecordedMessage> m = messages()) {
      out += m->where() + " id " + std::to_string(m->message.id) + " date " + std::to_string(m->message.date) + " to " +
             std::to_string(static_cast<int>(m->message.destination.kind)) + "/" + std::to_string(m->message.destination.id) +
             " reply " + (m->reply_to ? std::to_string(*m->reply_to) : "none") + " text [" + m->message.text + "]\n";
    }
  } catch (const ReplayError& error) {
    out += std::string("error: ") + error.what() + "\n";
  }
  out += "facts: " + std::to_string(facts.empty) + std::to_string(facts.chat_known) + " " + facts.chat_type + " " +
         facts.chat_name + " " + (facts.chat_id ? std::to_string(*facts.chat_id) : "-") + " " +
         std::to_string(facts.local_dates) + " " + std::to_string(facts.service_entries);
  return out;
}
