// Fuzzes the recording readers' quick way through JSON (simdjson) against nlohmann-json alone,
// on arbitrary bytes: both must yield the same messages, field for field, tell the same facts,
// and stop with the same error, byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "intake/event_handler.h"
#include "replay/recording.h"

namespace {

std::string reading(const std::string& input, JsonParsing parsing) {
  std::istringstream in(input);
  RecordingFacts facts;
  static const WatchedChannels channels = built_in_channels();
  std::string out;
  try {
    RecordedMessages messages = read_recording(in, "result.json", channels, &facts, parsing);
    while (const std::optional<RecordedMessage> m = messages()) {
      out += m->where + " " + std::to_string(m->message.id) + " " + std::to_string(m->message.date) + " " +
             std::to_string(static_cast<int>(m->message.destination.kind)) + " " + std::to_string(m->message.destination.id) +
             " " + (m->reply_to ? std::to_string(*m->reply_to) : "-") + " [" + m->message.text + "]\n";
    }
  } catch (const ReplayError& error) {
    out += std::string("error: ") + error.what() + "\n";
  }
  out += std::to_string(facts.empty) + std::to_string(facts.chat_known) + " " + facts.chat_type + " " + facts.chat_name + " " +
         (facts.chat_id ? std::to_string(*facts.chat_id) : "-") + " " + std::to_string(facts.local_dates) + " " +
         std::to_string(facts.service_entries);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string fast = reading(input, JsonParsing::fast);
  const std::string general = reading(input, JsonParsing::general);
  if (fast != general) {
    std::fprintf(stderr, "the two ways through JSON differ:\n--- simdjson first:\n%s\n--- nlohmann-json alone:\n%s\n", fast.c_str(),
                 general.c_str());
    std::abort();
  }
  return 0;
}
