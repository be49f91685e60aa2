#include "signals/update.h"

#include "signals/text.h"

std::string Global_Update(std::string_view, std::string_view) {
  throw ParseError("updates are not read yet");
}

const ReaderRule update_rule{
    [](std::string_view t) {
      return holds_any(t, {"SET", "MOVE", "SHIFT"}) && (holds(t, "SL") || holds(t, "TP")) &&
             !holds_any(t, {"ENTRY", "BREAK", "CLOSE", "HIT", "REACHED"});
    },
    "Received trade update from: ", Global_Update};
