// Fuzzes the recording reader on arbitrary bytes, as signal-replay meets them: it tells the
// formats apart and either yields messages (an export's all of the watched channel) or stops
// with a ReplayError that names the input; nothing else may escape.
#include <cstdint>
#include <sstream>
#include <string>

#include "channels/slots.h"
#include "replay/recording.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  RecordingFacts facts;
  static const Slots channels = built_in_slots();
  try {
    const RecordedMessages messages = read_recording(in, "result.json", channels, &facts);
    while (const auto recorded = messages()) {
      const bool from_export = facts.chat_known;
      if (recorded->message.date < 0 ||
          (from_export && (recorded->message.destination.kind != PeerKind::peerChannel ||
                           recorded->message.destination.id != idChannel1)))
        __builtin_trap();
    }
  } catch (const ReplayError& error) {
    if (!std::string_view(error.what()).starts_with("result.json")) __builtin_trap();
  }
  return 0;
}
