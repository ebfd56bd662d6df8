/*
 * Checks flag parsing, the listen address and host list splitting through their results and exact
 * error texts.
 */
#include <gtest/gtest.h>

#include "app/config.h"

using namespace brimvex::app;

// Ports 0 and 65536 sit just outside the accepted range, whose upper end 65535 is parsed in the
// next test.
TEST(ParseFlags, Errors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-port", "0"}, "bad port 0"},
      {{"-port", "65536"}, "bad port 65536"},
      {{"-bind", "shop-pc"}, "bad -bind \"shop-pc\" (an IP address)"},
      {{"-demo", "extra"}, "unexpected argument \"extra\""},
      {{"-nosuch"}, "flag provided but not defined: -nosuch"},
      {{"-port"}, "flag needs an argument: -port"},
      {{"-port", "abc"}, "invalid value \"abc\" for flag -port: parse error"},
  };
  for (const auto& c : cases) {
    try {
      parseFlags(c.args);
      // Reached only when parseFlags returns normally; the failure is recorded and the remaining
      // cases still run.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const FlagError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_THROW(parseFlags({"-h"}), HelpRequested);
  EXPECT_THROW(parseFlags({"-help"}), HelpRequested);
}

TEST(ParseFlags, ValuesAndDefaults) {
  // Mixes the -name=value form, separate values and bare switches; "OFF" must keep its capitals.
  Config c = parseFlags({"-port=65535", "-demo", "-data", "/tmp/x", "-update-url", "OFF", "-allow-public"});
  EXPECT_EQ(c.port, 65535);
  EXPECT_TRUE(c.demo);
  EXPECT_TRUE(c.allowPublic);
  EXPECT_EQ(c.dataDir, "/tmp/x");
  EXPECT_EQ(c.updateURL, "OFF");
  EXPECT_EQ(parseFlags({}).port, 8080);
  EXPECT_EQ(parseFlags({"--port", "9000"}).port, 9000);
}

TEST(ListenAddress, FormsByBind) {
  // An IPv6 address needs brackets to keep its own colons apart from the one before the port.
  EXPECT_EQ(listenAddress("::1", 8080), "[::1]:8080");
  EXPECT_EQ(listenAddress("192.168.1.10", 8080), "192.168.1.10:8080");
  EXPECT_EQ(listenAddress("", 8080), ":8080");
}

TEST(SplitHosts, DropsBlanksAndEmptyPieces) {
  EXPECT_EQ(splitHosts(" , a.local,, b.local  "), (std::vector<std::string>{"a.local", "b.local"}));
  EXPECT_TRUE(splitHosts("").empty());
}
