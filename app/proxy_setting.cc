#include "app/proxy_setting.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <utility>

namespace {

using nlohmann::json;

constexpr const char* variable = "TELEGRAM_PROXY";
constexpr const char* the_forms =
    "; expected socks5://[user:password@]host:port, http://[user:password@]host:port, or a proxy link as Telegram "
    "shares it (https://t.me/proxy?server=...&port=...&secret=... or https://t.me/socks?server=...&port=...)";

// The messages name the part that is wrong, never its value: a mistyped separator can put a
// password where a port or a host is read.
[[noreturn]] void malformed(const std::string& what) {
  throw std::runtime_error(std::string(variable) + " is malformed: " + what);
}

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(const std::string& text, const std::string& part) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) malformed("a % in " + part + " is not followed by two hexadecimal digits");
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

// `where` is "the address" or "the link".
int port_number(const std::string& text, const std::string& where) {
  const bool digits = text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int port = digits ? std::stoi(text) : 0;
  if (port < 1 || port > 65535) malformed("the port of " + where + " is no number from 1 to 65535");
  return port;
}

// A host as TDLib takes it: a name or an address, with nothing of a URL's syntax in it.
std::string checked_host(std::string host, const std::string& where) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) malformed(where + " names no host");
  for (const char c : host)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || std::string("/?#@[]").find(c) != std::string::npos)
      malformed("the host of " + where + " holds a character that no host name holds");
  return host;
}

bool is_base64url(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// TDLib takes the secret in hexadecimal or in base64url (how links of proxies that pass for a
// web server carry it), and refuses one shorter than 16 bytes.
void check_secret(const std::string& secret) {
  if (secret.empty()) malformed("the link's secret is empty");
  std::string digits = secret;
  std::size_t padding = 0;
  while (!digits.empty() && digits.back() == '=') {
    digits.pop_back();
    ++padding;
  }
  const bool hex = padding == 0 && digits.size() % 2 == 0 &&
                   std::all_of(digits.begin(), digits.end(), [](char c) { return hex_value(c) >= 0; });
  const bool base64url = std::all_of(digits.begin(), digits.end(), is_base64url) && digits.size() % 4 != 1 && padding <= 2 &&
                         (padding == 0 || secret.size() % 4 == 0);
  if (!hex && !base64url) malformed("the link's secret is neither hexadecimal nor base64url (its value is not shown)");
  const std::size_t bytes = hex ? digits.size() / 2 : digits.size() * 3 / 4;
  if (bytes < 16) malformed("the link's secret is too short for an MTProto proxy's (its value is not shown)");
}

// socks5://[user:password@]host:port and http://[user:password@]host:port.
ProxySetting address_form(ProxyKind kind, const std::string& rest) {
  ProxySetting proxy;
  proxy.kind = kind;
  // A password may hold an unescaped "@" or "/": the host begins after the last "@".
  const std::size_t at = rest.rfind('@');
  const std::size_t host_begins = at == std::string::npos ? 0 : at + 1;
  const std::size_t host_ends = std::min(rest.find_first_of("/?#", host_begins), rest.size());
  const std::string tail = rest.substr(host_ends);
  if (!tail.empty() && tail != "/") malformed("a path or a query follows the port; a proxy address ends with its port");
  if (at != std::string::npos) {
    const std::string userinfo = rest.substr(0, at);
    const std::size_t colon = userinfo.find(':');
    proxy.user = percent_decoded(userinfo.substr(0, colon), "the user name");
    if (colon != std::string::npos) proxy.password = percent_decoded(userinfo.substr(colon + 1), "the password");
    if (proxy.user.empty()) malformed("the part before the \"@\" names no user");
  }
  const std::string host_port = rest.substr(host_begins, host_ends - host_begins);
  const std::size_t colon = host_port.rfind(':');
  if (colon == std::string::npos || colon + 1 == host_port.size() || host_port.find(']', colon) != std::string::npos)
    malformed(host_port.empty() ? "the address names no host and no port" : "the address names no port (host:port)");
  const std::string host = host_port.substr(0, colon);
  if (host.find(':') != std::string::npos && host.front() != '[')
    malformed("an IPv6 address must stand in brackets: [address]:port");
  proxy.server = checked_host(host, "the address");
  proxy.port = port_number(host_port.substr(colon + 1), "the address");
  return proxy;
}

// The parameters of a link's query, decoded.
std::map<std::string, std::string> link_parameters(const std::string& query) {
  std::map<std::string, std::string> parameters;
  std::size_t begin = 0;
  while (begin <= query.size()) {
    const std::size_t end = std::min(query.find('&', begin), query.size());
    const std::string pair = query.substr(begin, end - begin);
    const std::size_t equals = pair.find('=');
    const std::string key = percent_decoded(pair.substr(0, equals), "a parameter's name of the link");
    // Only a name the reader knows is shown: a stray "&" may have cut a secret into a name.
    const bool known = key == "server" || key == "port" || key == "secret" || key == "user" || key == "pass";
    const std::string part = known ? "the link's " + key + " parameter" : "a parameter of the link";
    if (!key.empty()) parameters[key] = equals == std::string::npos ? "" : percent_decoded(pair.substr(equals + 1), part);
    begin = end + 1;
  }
  return parameters;
}

// t.me/proxy (MTProto) and t.me/socks links, and their tg:// twins; `what` is "proxy" or "socks".
ProxySetting link_form(const std::string& what, const std::string& query) {
  std::map<std::string, std::string> parameters = link_parameters(query);
  ProxySetting proxy;
  proxy.kind = what == "proxy" ? ProxyKind::mtproto : ProxyKind::socks5;
  const auto server = parameters.find("server");
  if (server == parameters.end() || server->second.empty()) malformed("the link names no server");
  proxy.server = checked_host(server->second, "the link");
  const auto port = parameters.find("port");
  if (port == parameters.end()) malformed("the link names no port");
  proxy.port = port_number(port->second, "the link");
  if (proxy.kind == ProxyKind::mtproto) {
    const auto secret = parameters.find("secret");
    if (secret == parameters.end()) malformed("the link has no secret");
    check_secret(secret->second);
    proxy.secret = secret->second;
  } else {
    proxy.user = parameters["user"];
    proxy.password = parameters["pass"];
    if (proxy.user.empty() && !proxy.password.empty()) malformed("the link has a password but no user");
  }
  return proxy;
}

bool is_telegram_host(const std::string& host) {
  const std::string name = lowercase(host.rfind("www.", 0) == 0 ? host.substr(4) : host);
  return name == "t.me" || name == "telegram.me" || name == "telegram.dog";
}

// https://t.me/proxy?... and https://t.me/socks?...; `rest` follows "https://".
ProxySetting web_link(const std::string& link) {
  const std::string rest = link.substr(0, link.find('#'));
  const std::size_t path = std::min(rest.find_first_of("/?#"), rest.size());
  const std::size_t query = rest.find('?');
  const std::string host = rest.substr(0, path);
  if (!is_telegram_host(host))
    malformed("https:// is taken only for Telegram's proxy links (https://t.me/proxy?... or https://t.me/socks?...); "
              "an HTTP proxy is given as http://host:port");
  std::string route = lowercase(rest.substr(path, (query == std::string::npos ? rest.size() : query) - path));
  if (route.size() > 1 && route.back() == '/') route.pop_back();
  if ((route != "/proxy" && route != "/socks") || query == std::string::npos)
    malformed("a t.me link of a proxy reads https://t.me/proxy?server=...&port=...&secret=... or "
              "https://t.me/socks?server=...&port=...");
  return link_form(route.substr(1), rest.substr(query + 1));
}

// tg://proxy?... and tg://socks?...; `rest` follows "tg://".
ProxySetting app_link(const std::string& link) {
  const std::string rest = link.substr(0, link.find('#'));
  const std::size_t query = rest.find('?');
  const std::string route = lowercase(rest.substr(0, query));
  if ((route != "proxy" && route != "socks") || query == std::string::npos)
    malformed("a tg:// link of a proxy reads tg://proxy?server=...&port=...&secret=... or tg://socks?server=...&port=...");
  return link_form(route, rest.substr(query + 1));
}

}  // namespace

ProxySetting parse_proxy_setting(const std::string& value) {
  const std::size_t separator = value.find("://");
  const std::string scheme = lowercase(value.substr(0, separator));
  const bool has_scheme = separator != std::string::npos && separator > 0 &&
                          std::all_of(scheme.begin(), scheme.end(),
                                      [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
  if (!has_scheme) malformed(std::string("it begins with no scheme such as socks5://") + the_forms);
  const std::string rest = value.substr(separator + 3);
  if (scheme == "socks5") return address_form(ProxyKind::socks5, rest);
  if (scheme == "http") return address_form(ProxyKind::http, rest);
  if (scheme == "https") return web_link(rest);
  if (scheme == "tg") return app_link(rest);
  malformed("the scheme " + scheme + ":// is none that the reader takes" + the_forms);
}

json add_proxy_request(const ProxySetting& proxy) {
  json type;
  switch (proxy.kind) {
    case ProxyKind::socks5:
      type = {{"@type", "proxyTypeSocks5"}, {"username", proxy.user}, {"password", proxy.password}};
      break;
    case ProxyKind::http:
      // TDLib tunnels its own protocol through the proxy with CONNECT.
      type = {{"@type", "proxyTypeHttp"}, {"username", proxy.user}, {"password", proxy.password}, {"http_only", false}};
      break;
    case ProxyKind::mtproto:
      type = {{"@type", "proxyTypeMtproto"}, {"secret", proxy.secret}};
      break;
  }
  return {{"@type", "addProxy"},
          {"proxy", {{"@type", "proxy"}, {"server", proxy.server}, {"port", proxy.port}, {"type", type}}},
          {"enable", true},
          {"comment", ""}};
}

std::string proxy_name(const ProxySetting& proxy) {
  const bool ipv6 = proxy.server.find(':') != std::string::npos;
  return "the proxy at " + (ipv6 ? "[" + proxy.server + "]" : proxy.server) + ":" + std::to_string(proxy.port) + " (" +
         variable + ")";
}
