// The live client, over a proxy where one is set: TDLib is told of the proxy before anything
// else, and a start that finds no connection says where to look (the proxy, or the network).
#pragma once

#include <memory>
#include <iosfwd>
#include <optional>

#include "app/proxy_setting.h"
#include "messaging/tdlib_client.h"

/// Opens the live client as open_tdlib_client does (`observer` hearing it); with a `proxy`, the client connects only
/// through it, and a time-out of a start or a request while no link stands says that the proxy
/// could not be reached. Without one, TDLib is told to drop any proxy that an earlier setting
/// left in the session, and such a time-out points at the network and at TELEGRAM_PROXY.
std::unique_ptr<TelegramClient> open_proxied_client(TdlibSettings settings, Clocks& clocks,
                                                    const std::optional<ProxySetting>& proxy, LoginQuestions& questions,
                                                    std::ostream& err, TdJson td, ClientObserver* observer = nullptr);
