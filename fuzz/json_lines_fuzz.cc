// Fuzzes the JSON-lines replay reader on arbitrary bytes: it either delivers messages or stops
// with a ReplayError that says where; nothing else may escape.
#include <cstdint>
#include <sstream>
#include <string>

#include "replay/json_lines.h"
#include "replay/replay_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  static const Slots slots = built_in_slots();
  const auto client = open_replay_client(read_json_lines(in, "fuzz.jsonl"), slots);
  client->register_message_handler([](const IncomingMessage& message) {
    if (message.fetch_replied) (void)message.fetch_replied();
  });
  try {
    client->run_until_disconnected();
  } catch (const ReplayError& error) {
    if (std::string_view(error.what()).substr(0, 11) != "fuzz.jsonl:") __builtin_trap();
  }
  return 0;
}
