// The proxy through which the client reaches Telegram where it is blocked, as the operator gives
// it in TELEGRAM_PROXY: a proxy address, or a proxy link as Telegram shares it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

/// The proxy protocols that TDLib speaks.
enum class ProxyKind { socks5, http, mtproto };

/// A proxy server and what it takes to use it.
struct ProxySetting {
  ProxyKind kind = ProxyKind::socks5;
  std::string server;  ///< host name or IP address (an IPv6 address without brackets)
  int port = 0;
  std::string user;
  std::string password;  ///< never printed, logged or written by the reader
  std::string secret;    ///< an MTProto proxy's secret, hexadecimal or base64url; never printed
};

/// Reads one of socks5://[user:password@]host:port, http://[user:password@]host:port,
/// https://t.me/proxy?server=..&port=..&secret=.. (or tg://proxy?...) and
/// https://t.me/socks?server=..&port=..[&user=..&pass=..] (or tg://socks?...), with percent-escapes
/// decoded. Throws std::runtime_error naming TELEGRAM_PROXY and what is wrong, never the password
/// or the secret.
ProxySetting parse_proxy_setting(const std::string& value);

/// TDLib's addProxy request that adds the proxy and enables it.
nlohmann::json add_proxy_request(const ProxySetting& proxy);

/// How messages name the proxy: "the proxy at host:port (TELEGRAM_PROXY)".
std::string proxy_name(const ProxySetting& proxy);
