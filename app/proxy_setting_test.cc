#include "app/proxy_setting.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;

json request_for(json type, const std::string& server, int port) {
  return {{"@type", "addProxy"},
          {"proxy", {{"@type", "proxy"}, {"server", server}, {"port", port}, {"type", std::move(type)}}},
          {"enable", true},
          {"comment", ""}};
}
json socks5(const std::string& server, int port, const std::string& user = "", const std::string& password = "") {
  return request_for({{"@type", "proxyTypeSocks5"}, {"username", user}, {"password", password}}, server, port);
}
json http(const std::string& server, int port, const std::string& user = "", const std::string& password = "") {
  return request_for({{"@type", "proxyTypeHttp"}, {"username", user}, {"password", password}, {"http_only", false}}, server,
                     port);
}
json mtproto(const std::string& server, int port, const std::string& secret) {
  return request_for({{"@type", "proxyTypeMtproto"}, {"secret", secret}}, server, port);
}

constexpr const char* hex_secret = "dd000102030405060708090a0b0c0d0e0f";
constexpr const char* base64url_secret = "7gABAgMEBQYHCAkKCwwNDg9leGFtcGxlLmNvbQ";  // a fake-TLS secret naming example.com

TEST(ProxySetting, EachAcceptedFormBecomesTdlibsAddProxyRequest) {
  struct Case {
    std::string value;
    json request;
    std::string where;  // host:port as messages name it
  };
  // TDLib 1.8.67's td_api.tl: addProxy proxy:proxy enable:Bool comment:string = AddedProxy;
  // proxy server:string port:int32 type:ProxyType = Proxy; it refuses the older flat form (server,
  // port and type beside enable) with "Proxy must be non-empty".
  const std::vector<Case> cases = {
      {"socks5://127.0.0.1:1080",
       json::parse(R"({"@type":"addProxy","proxy":{"@type":"proxy","server":"127.0.0.1","port":1080,)"
                   R"("type":{"@type":"proxyTypeSocks5","username":"","password":""}},"enable":true,"comment":""})"),
       "127.0.0.1:1080"},
      {"socks5://trader:s3cr%40t%3Ax@proxy.example.net:1080", socks5("proxy.example.net", 1080, "trader", "s3cr@t:x"),
       "proxy.example.net:1080"},
      // An "@" left unescaped in the password: the host follows the last one.
      {"socks5://us%20er:p@ss@proxy.example.net:1", socks5("proxy.example.net", 1, "us er", "p@ss"), "proxy.example.net:1"},
      {"socks5://trader@proxy.example.net:1080", socks5("proxy.example.net", 1080, "trader"), "proxy.example.net:1080"},
      {"SOCKS5://Proxy.Example.NET:65535/", socks5("Proxy.Example.NET", 65535), "Proxy.Example.NET:65535"},
      {"socks5://[2001:db8::1]:1080", socks5("2001:db8::1", 1080), "[2001:db8::1]:1080"},
      {"http://proxy.example.net:3128", http("proxy.example.net", 3128), "proxy.example.net:3128"},
      {"http://a%2Fb:c%2Fd%25@10.0.0.1:8080", http("10.0.0.1", 8080, "a/b", "c/d%"), "10.0.0.1:8080"},
      {std::string("https://t.me/proxy?server=mt.example.org&port=443&secret=") + hex_secret,
       mtproto("mt.example.org", 443, hex_secret), "mt.example.org:443"},
      {std::string("tg://proxy?server=1.2.3.4&port=8443&secret=") + base64url_secret, mtproto("1.2.3.4", 8443, base64url_secret),
       "1.2.3.4:8443"},
      // Parameters in any order, an escaped padding, another of Telegram's hosts, a parameter
      // that the reader does not know.
      {"https://www.telegram.me/proxy?port=443&server=mt.example.org&secret=AAECAwQFBgcICQoLDA0ODw%3D%3D&utm_source=x",
       mtproto("mt.example.org", 443, "AAECAwQFBgcICQoLDA0ODw=="), "mt.example.org:443"},
      {"https://t.me/socks?server=s.example.org&port=1080&user=tr%C3%A4der&pass=p%26ss",
       socks5("s.example.org", 1080, "tr\xC3\xA4" "der", "p&ss"), "s.example.org:1080"},
      {"tg://socks?server=s.example.org&port=1080", socks5("s.example.org", 1080), "s.example.org:1080"},
      {"https://t.me/socks/?server=2001:db8::1&port=1080#x", socks5("2001:db8::1", 1080), "[2001:db8::1]:1080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    try {
      const ProxySetting proxy = parse_proxy_setting(c.value);
      EXPECT_EQ(add_proxy_request(proxy), c.request);
      EXPECT_EQ(proxy_name(proxy), "the proxy at " + c.where + " (TELEGRAM_PROXY)");
    } catch (const std::runtime_error& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(ProxySetting, ASettingThatFitsNoFormIsOneLineNamingTheVariableAndNeverTheSecret) {
  const std::string forms =
      "; expected socks5://[user:password@]host:port, http://[user:password@]host:port, or a proxy link as Telegram "
      "shares it (https://t.me/proxy?server=...&port=...&secret=... or https://t.me/socks?server=...&port=...)";
  const std::string port_range = "the port of the address is no number from 1 to 65535";
  const std::string bad_secret = "the link's secret is neither hexadecimal nor base64url (its value is not shown)";
  struct Case {
    std::string value;
    std::string failure;  // after "TELEGRAM_PROXY is malformed: "
  };
  // Every password and secret here holds "hunter2".
  const std::vector<Case> cases = {
      {"127.0.0.1:1080", "it begins with no scheme such as socks5://" + forms},
      {"trader:hunter2@127.0.0.1:1080", "it begins with no scheme such as socks5://" + forms},
      {"://127.0.0.1:1080", "it begins with no scheme such as socks5://" + forms},
      {"socks4://127.0.0.1:1080", "the scheme socks4:// is none that the reader takes" + forms},
      {"socks5://127.0.0.1:0", port_range},
      {"socks5://127.0.0.1:65536", port_range},
      {"socks5://127.0.0.1:100000", port_range},
      {"socks5://127.0.0.1:abc", port_range},
      {"socks5://127.0.0.1:-1", port_range},
      {"socks5://127.0.0.1:", "the address names no port (host:port)"},
      {"socks5://127.0.0.1", "the address names no port (host:port)"},
      {"socks5://[2001:db8::1]", "the address names no port (host:port)"},
      {"socks5://", "the address names no host and no port"},
      {"socks5://:1080", "the address names no host"},
      {"socks5://trader:hunter2@:1080", "the address names no host"},
      // The "@" forgotten: the password stands where the port is read.
      {"socks5://trader:hunter2", port_range},
      {"socks5://:hunter2@127.0.0.1:1080", "the part before the \"@\" names no user"},
      {"socks5://tr%zzader:hunter2@127.0.0.1:1080", "a % in the user name is not followed by two hexadecimal digits"},
      {"socks5://trader:hunter2%4@127.0.0.1:1080", "a % in the password is not followed by two hexadecimal digits"},
      {"socks5://2001:db8::1:1080", "an IPv6 address must stand in brackets: [address]:port"},
      {"socks5://127.0.0.1:1080/proxy", "a path or a query follows the port; a proxy address ends with its port"},
      {"http://trader:hunter2@127.0.0.1:8080?x=1", "a path or a query follows the port; a proxy address ends with its port"},
      {"https://proxy.example.net:443",
       "https:// is taken only for Telegram's proxy links (https://t.me/proxy?... or https://t.me/socks?...); an HTTP "
       "proxy is given as http://host:port"},
      {"https://t.me/kestrave_vip",
       "a t.me link of a proxy reads https://t.me/proxy?server=...&port=...&secret=... or https://t.me/socks?server=...&port=..."},
      {"tg://resolve?domain=kestrave_vip",
       "a tg:// link of a proxy reads tg://proxy?server=...&port=...&secret=... or tg://socks?server=...&port=..."},
      {"https://t.me/proxy?port=443&secret=dd00hunter2", "the link names no server"},
      {"https://t.me/proxy?server=&port=443&secret=dd00hunter2", "the link names no server"},
      {"https://t.me/proxy?server=mt.example.org&secret=dd00hunter2", "the link names no port"},
      {"https://t.me/proxy?server=mt.example.org&port=0&secret=dd00hunter2", "the port of the link is no number from 1 to 65535"},
      {"https://t.me/proxy?server=mt.example.org&port=443", "the link has no secret"},
      {"https://t.me/proxy?server=mt.example.org&port=443&secret=", "the link's secret is empty"},
      {"https://t.me/proxy?server=mt.example.org&port=443&secret=dd00hunter2!!", bad_secret},
      {"https://t.me/proxy?server=mt.example.org&port=443&secret=hunter2+hunter2/hunter2", bad_secret},
      {"https://t.me/proxy?server=mt.example.org&port=443&secret=hunter2hunter2hunter2hunter2%3D", bad_secret},
      {"tg://proxy?server=mt.example.org&port=443&secret=hunter2",
       "the link's secret is too short for an MTProto proxy's (its value is not shown)"},
      {"tg://proxy?server=mt.example.org&port=443&secret=hunter2%zz",
       "a % in the link's secret parameter is not followed by two hexadecimal digits"},
      {"tg://proxy?server=mt.example.org&port=443&secret=dd00&hunter2=%zz",
       "a % in a parameter of the link is not followed by two hexadecimal digits"},
      {"https://t.me/socks?server=s.example.org&port=1080&pass=hunter2", "the link has a password but no user"},
      {"https://t.me/socks?server=s.exa%20mple.org&port=1080&user=trader&pass=hunter2",
       "the host of the link holds a character that no host name holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    try {
      parse_proxy_setting(c.value);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_EQ(message, "TELEGRAM_PROXY is malformed: " + c.failure);
      EXPECT_EQ(message.find("hunter2"), std::string::npos) << "a password or secret is shown";
      EXPECT_EQ(message.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
