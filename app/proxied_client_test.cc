#include "app/proxied_client.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/proxy_setting.h"
#include "app/supervision.h"
#include "testing/fake_tdlib.h"
#include "testing/scripted_login.h"
#include "testing/test_folder.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int64_t channel_id = 1385294675;
constexpr std::int64_t channel_chat = -1001385294675;
constexpr const char* socks_proxy = "socks5://trader:hunter2@127.0.0.1:1080";
constexpr const char* mtproto_link = "https://t.me/proxy?server=mt.example.org&port=443&secret=dd000102030405060708090a0b0c0d0e0f";

constexpr const char* greeting = "Telegram signal reader, waiting for message...\n";
constexpr const char* connected = "Connected to Telegram.\n";
constexpr const char* reconnect = "Connection error, trying to reconnect...\n";

// The reader over the TDLib stand-in, with or without a proxy, driven by run_reader as the
// program drives it. The stand-in holds an addProxy that comes before the parameters and
// answers it only once it has answered them, as TDLib does.
class ProxiedTdlib : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fresh_test_folder("proxied_client_test");
    td.on["getOption"] = [this](const json&) {
      td.update(FakeTdlib::authorization("authorizationStateWaitTdlibParameters"));
      td.update(FakeTdlib::connection(proxy ? "connectionStateConnectingToProxy" : "connectionStateConnecting"));
    };
    td.on["addProxy"] = [this](const json& request) { held_proxy = request; };
    td.on["disableProxy"] = [this](const json& request) { held_proxy = request; };
    td.on["setTdlibParameters"] = [this](const json& request) {
      td.answer_ok(request);
      if (held_proxy && (*held_proxy)["@type"] == "disableProxy") {
        td.answer_ok(*held_proxy);
      } else if (held_proxy) {
        if (refusal.empty())
          td.answer(*held_proxy, {{"@type", "addedProxy"}, {"id", 2}, {"last_used_date", 0}, {"is_enabled", true},
                                  {"comment", ""}, {"proxy", (*held_proxy)["proxy"]}});
        else
          td.answer_error(*held_proxy, 400, refusal);
      }
      after_parameters();
    };
    td.on["loadChats"] = [this](const json& request) { td.answer_error(request, 404, "Not Found"); };
    td.on["openChat"] = [this](const json& request) { td.answer_ok(request); };
    td.on["close"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // TDLib's side once the parameters are taken: the kept login, the channel and the link.
  void kept_session(const char* link = "connectionStateReady") {
    td.log_in(channel_id, "Kestrave VIP", link);
  }

  // A first login that reaches Telegram: the phone number taken, the kept session, and a stop
  // once the channel is open.
  void a_login_then_a_stop() {
    after_parameters = [this] { td.update(FakeTdlib::authorization("authorizationStateWaitPhoneNumber")); };
    td.on["setAuthenticationPhoneNumber"] = [this](const json& request) {
      td.answer_ok(request);
      kept_session();
    };
    td.on["openChat"] = [this](const json& request) {
      td.answer_ok(request);
      stop_when_idle = true;  // once connected, the reader is stopped
    };
  }

  // Runs the reader until it ends; the pause notes itself, lets `on_pause` act, and asks the
  // stop once `pauses` ran out.
  int run(const char* setting, int pauses = 0) {
    proxy = setting == nullptr ? std::nullopt : std::optional<ProxySetting>(parse_proxy_setting(setting));
    TdlibSettings settings;
    settings.database_directory = (directory_ / "Telegram").string();
    settings.api_id = 1;
    settings.api_hash = "0123456789abcdef0123456789abcdef";
    settings.watched = SlotChats(Slots{{channel_id, "", ""}});
    td.clocks.stop_from = [this] { return stop_now(); };
    auto client = open_proxied_client(settings, td.clocks, proxy, login, err, td.json_interface());
    const SupervisionIo io{out, err,
                           [this, pauses]() mutable {
                             out << "[pause]\n";
                             if (on_pause) on_pause();
                             if (pauses-- == 0) stop = 2;
                           },
                           td.clocks};
    const int status = run_reader(*client, "+4915112345678", [](const IncomingMessage&) {}, io);
    client->close();
    return status;
  }

  // A fresh stand-in and transcript for the next case of a table.
  void next_case() {
    td = FakeTdlib();
    std::filesystem::remove_all(directory_);
    SetUp();
    held_proxy.reset();
    out.str("");
    err.str("");
    stop = 0;
    stop_when_idle = false;
  }

  // The signal of a stop: asked directly, or once the stand-in has handed out all it holds.
  int stop_now() {
    if (stop_when_idle && td.idle()) stop = 2;
    return stop;
  }

  FakeTdlib td;
  std::optional<ProxySetting> proxy;
  std::optional<json> held_proxy;
  std::string refusal;  // TDLib's reason for refusing the proxy; empty: it takes it
  std::function<void()> after_parameters = [this] { kept_session(); };
  std::function<void()> on_pause;
  ScriptedLogin login;
  std::ostringstream out;
  std::ostringstream err;
  int stop = 0;
  bool stop_when_idle = false;

 private:
  std::filesystem::path directory_;
};

// The proxy must be TDLib's before it connects anywhere, and TDLib answers it only after the
// parameters: waiting for that answer before sending them would stall the start.
TEST_F(ProxiedTdlib, AddProxyIsTheFirstRequestAfterTheWakeUpAndWithoutAProxyNothingChanges) {
  struct Case {
    const char* setting;
    std::vector<std::string> requests;
  };
  const std::vector<Case> cases = {
      // A proxy that an earlier setting left in the session is dropped.
      {nullptr, {"getOption", "disableProxy", "setTdlibParameters", "setAuthenticationPhoneNumber", "openChat", "close"}},
      {socks_proxy, {"getOption", "addProxy", "setTdlibParameters", "setAuthenticationPhoneNumber", "openChat", "close"}},
      {mtproto_link, {"getOption", "addProxy", "setTdlibParameters", "setAuthenticationPhoneNumber", "openChat", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "no proxy" : c.setting);
    next_case();
    a_login_then_a_stop();

    EXPECT_EQ(run(c.setting), 130);

    EXPECT_EQ(td.request_types(), c.requests);
    if (c.setting != nullptr) {
      json sent = td.requests("addProxy").at(0);
      sent.erase("@extra");
      sent.erase("@client_id");
      EXPECT_EQ(sent, add_proxy_request(parse_proxy_setting(c.setting)));
    }
    EXPECT_EQ(out.str(), greeting + std::string(connected));
    EXPECT_EQ(err.str(), "");
    EXPECT_LT(td.clocks.steady - FakeTdlib::Clock::time_point{}, 1s) << "no request waited for its time-out";
  }
}

// TDLib before 1.8.61 (the Windows package's 1.8.29) reads addProxy with the proxy's fields as
// its own; a proxy object there would be "Proxy must be non-empty".
TEST_F(ProxiedTdlib, AnOlderTdlibGetsAddProxyInItsOwnShape) {
  td.version = "1.8.29";
  a_login_then_a_stop();

  EXPECT_EQ(run(socks_proxy), 130);

  json sent = td.requests("addProxy").at(0);
  sent.erase("@extra");
  sent.erase("@client_id");
  EXPECT_EQ(sent, (json{{"@type", "addProxy"},
                        {"server", "127.0.0.1"},
                        {"port", 1080},
                        {"enable", true},
                        {"type", {{"@type", "proxyTypeSocks5"}, {"username", "trader"}, {"password", "hunter2"}}}}));
  EXPECT_EQ(err.str(), "");
}

TEST_F(ProxiedTdlib, AProxyThatTdlibRefusesEndsTheStartNamingTheSettingAndTdlibsReason) {
  refusal = "Wrong proxy secret";

  EXPECT_EQ(run(mtproto_link), 1);

  EXPECT_EQ(err.str(), "TDLib refused the proxy at mt.example.org:443 (TELEGRAM_PROXY): 400 Wrong proxy secret\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(td.requests("setAuthenticationPhoneNumber").empty()) << "the start ended at the refusal";
  EXPECT_EQ(td.request_types().back(), "close");
}

// While the proxy cannot be reached, TDLib reports connectionStateConnectingToProxy; the failure
// report of the first start says where to look. Time-outs while the link stands are Telegram's
// flood control and say nothing of the proxy; without a proxy the report points at the network.
TEST_F(ProxiedTdlib, AFirstStartThatFindsNoLinkNamesTheProxy) {
  const std::string suffix = "; the proxy at 127.0.0.1:1080 (TELEGRAM_PROXY) could not be reached; check that it runs and that the setting is right\n";
  struct Case {
    const char* name;
    const char* setting;
    std::function<void()> after_parameters;
    std::string report;
  };
  const std::vector<Case> cases = {
      {"a first login", socks_proxy,
       [this] { td.update(FakeTdlib::authorization("authorizationStateWaitPhoneNumber")); },
       "Telegram could not be reached within 30 seconds (connecting to the proxy)" + suffix},
      {"a kept session", socks_proxy, [this] { kept_session("connectionStateConnectingToProxy"); },
       "Telegram could not be reached within 30 seconds (connecting to the proxy)" + suffix},
      {"the proxy reached, Telegram not through it", socks_proxy, [this] { kept_session("connectionStateConnecting"); },
       "Telegram could not be reached within 30 seconds (connecting)" + suffix},
      {"a kept session without a proxy", nullptr, [this] { kept_session("connectionStateConnecting"); },
       "Telegram could not be reached within 30 seconds (connecting); check this computer's network connection, or, where "
       "Telegram is blocked, set TELEGRAM_PROXY\n"},
      {"flood control while the link stands", socks_proxy,
       [this] {
         td.update(FakeTdlib::authorization("authorizationStateReady"));
         td.update(FakeTdlib::connection("connectionStateReady"));
         td.on["loadChats"] = [](const json&) {};
       },
       "WARNING:messaging:loading the chat list has waited 30 seconds for Telegram, which holds requests back under its "
       "flood control (TDLib's \"Delay\" warnings); the reader keeps waiting up to 10 minutes\n"
       "no answer from Telegram within 10 minutes to loading the chat list (ready)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    after_parameters = c.after_parameters;

    EXPECT_EQ(run(c.setting), 1);

    EXPECT_EQ(err.str(), c.report);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().find("hunter2"), std::string::npos);
  }
}

// Once running, a proxy that goes away is a connection failure like any other: the same lines,
// the same pauses, and the reader connects again when it is back.
TEST_F(ProxiedTdlib, ALostProxyIsReconnectedLikeAnyLostConnection) {
  td.on["openChat"] = [this](const json& request) {
    td.answer_ok(request);
    if (td.requests("openChat").size() == 1)
      td.later(FakeTdlib::connection("connectionStateConnectingToProxy"), 1s);
    else
      stop_when_idle = true;
  };
  on_pause = [this] { td.update(FakeTdlib::connection("connectionStateReady")); };

  EXPECT_EQ(run(socks_proxy, 5), 130);

  EXPECT_EQ(out.str(), std::string(greeting) + connected +
                           reconnect +                 // the run broke
                           reconnect + "[pause]\n" +   // the attempt found no link within 30 s
                           reconnect + connected);     // the proxy is back
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(td.requests("addProxy").size(), 1u) << "the proxy is TDLib's for the instance's life";
}

}  // namespace
