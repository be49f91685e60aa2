#include "signals/open.h"

#include "signals/text.h"

std::string Global_Open(std::string_view, std::string_view) {
  throw ParseError("open signals are not read yet");
}

const ReaderRule open_rule{
    [](std::string_view t) { return (holds(t, "SELL") || holds(t, "BUY")) && !holds(t, "CLOSE") && !holds(t, "REPORT"); },
    "Received trade signal from: ", Global_Open};
