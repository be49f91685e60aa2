// Fuzzes the Telegram Desktop export reader on arbitrary bytes: it either yields messages of the
// watched channel or stops with a ReplayError that says where; nothing else may escape.
#include <cstdint>
#include <sstream>
#include <string>

#include "messaging/telegram_export.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const RecordedMessages messages = read_telegram_export(in, "result.json");
  try {
    while (const auto recorded = messages()) {
      if (recorded->message.destination.kind != PeerKind::peerChannel ||
          recorded->message.destination.id != idChannel1 || recorded->message.date < 0)
        __builtin_trap();
    }
  } catch (const ReplayError& error) {
    if (std::string_view(error.what()).substr(0, 12) != "result.json:") __builtin_trap();
  }
  return 0;
}
