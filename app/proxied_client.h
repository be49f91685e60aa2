// The live client over a proxy: TDLib is told of the proxy before anything else, and a start
// that finds no connection names the proxy as the place to look.
#pragma once

#include <memory>
#include <iosfwd>
#include <optional>

#include "app/proxy_setting.h"
#include "messaging/tdlib_client.h"

/// Opens the live client as open_tdlib_client does (`observer` hearing it); with a `proxy`, the client connects only
/// through it, and a time-out of a start or a request while no link stands says that the proxy
/// could not be reached. Without one, the client is open_tdlib_client's, and TDLib is told to
/// drop any proxy that an earlier setting left in the session.
std::unique_ptr<TelegramClient> open_proxied_client(TdlibSettings settings, Clocks& clocks,
                                                    const std::optional<ProxySetting>& proxy, LoginQuestions& questions,
                                                    std::ostream& err, TdJson td, ClientObserver* observer = nullptr);
