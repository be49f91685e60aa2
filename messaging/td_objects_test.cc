/*
 * Checks that the version is read only from an optionValueString and is compared part by part,
 * with malformed or empty versions counting as new. Also checks that request_for_version reshapes
 * addProxy only for versions before 1.8.61 and passes other requests through unchanged.
 */
#include "messaging/td_objects.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;

TEST(TdlibVersion, ReadFromTheOptionAndComparedPartByPart) {
  EXPECT_EQ(tdlib_version_of(json{{"@type", "optionValueString"}, {"value", "1.8.29"}}), "1.8.29");
  EXPECT_EQ(tdlib_version_of(json{{"@type", "ok"}}), "");
  struct Case {
    const char* version;
    bool before_1_8_61;
  };
  // "1.10" must count as newer than 1.8.61, which shows that parts are compared as numbers and not
  // as text.
  for (const Case& c : std::initializer_list<Case>{{"1.8.29", true},
                                                   {"1.8.60", true},
                                                   {"1.8.61", false},
                                                   {"1.8.67", false},
                                                   {"1.9.0", false},
                                                   {"1.10", false},
                                                   {"0.9.99", true},
                                                   {"", false},  // unknown: the newest shapes
                                                   {"1.8.x", false},
                                                   {"1..8", false}}) {
    EXPECT_EQ(is_version_before(c.version, 1, 8, 61), c.before_1_8_61) << c.version;
  }
}

TEST(TdlibVersion, OnlyAddProxyChangesShapeBefore1861) {
  const json type = {{"@type", "proxyTypeMtproto"}, {"secret", "dd00"}};
  const json add = {{"@type", "addProxy"},
                    {"proxy", {{"@type", "proxy"}, {"server", "mt.example.org"}, {"port", 443}, {"type", type}}},
                    {"enable", true},
                    {"comment", ""}};
  // The older shape drops the comment field and moves the proxy's server, port and type up beside
  // enable.
  EXPECT_EQ(request_for_version(add, "1.8.29"),
            (json{{"@type", "addProxy"}, {"server", "mt.example.org"}, {"port", 443}, {"enable", true}, {"type", type}}));
  EXPECT_EQ(request_for_version(add, "1.8.67"), add);
  // An unknown version takes the newest shape, so the request stays as it is.
  EXPECT_EQ(request_for_version(add, ""), add);
  const json disable = {{"@type", "disableProxy"}};
  EXPECT_EQ(request_for_version(disable, "1.8.29"), disable);
  const json history = {{"@type", "getChatHistory"}, {"chat_id", -1001}, {"from_message_id", 0}, {"offset", 0},
                        {"limit", 100}, {"only_local", false}};
  EXPECT_EQ(request_for_version(history, "1.8.29"), history);
}

}  // namespace
