// TDLib's own log: from warnings up, one line each on the process's standard error, the same for
// every client of the process ("WARNING:tdlib:..."), and nothing else.
#pragma once

#include "messaging/td_json.h"

/// Sets TDLib's log up through `td`: no log stream of its own, its level tdlib_log_level, and
/// its messages from that level up to the process's standard error.
void route_tdlib_log(const TdJson& td);
