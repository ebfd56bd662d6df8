// The health answer: its network addresses listed once per few seconds, not once per request, and
// the answer kept between writes built again after each one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/settings/settings.h"
#include "testkit/clock.h"
#include "testkit/server_fixture.h"

namespace brimvex::server {
namespace {

using nlohmann::json;
using testkit::makeRequest;

// The store gets the fake clock before the first request, so the kept address list ages only when
// the test advances it.
TEST(LanAddresses, HealthListsTheNetworkAgainOnlyAfterFiveSeconds) {
  testkit::TestServer s;
  testkit::FakeClock clock;
  s.st->SetClock(clock);
  int listed = 0;
  std::string address = "192.168.1.10";
  // Both variables are captured by reference: listed counts the listings, and a change to address
  // shows only once the server lists again.
  s->interfaceAddresses = [&] {
    ++listed;
    return std::vector<std::string>{address, "fe80::1"};
  };
  auto urls = [&] {
    http::Request r = makeRequest("GET", "/api/health");
    http::Response w = s->handler()(r);
    EXPECT_EQ(w.status, 200) << w.body;
    return json::parse(w.body)["lan_urls"];
  };

  // The link-local fe80::1 gives no URL; only the IPv4 address does.
  EXPECT_EQ(urls(), json{"http://192.168.1.10:8080"});
  address = "10.0.0.7";  // the machine moves to another network
  // At 4999 ms both requests still get the old address; 1 ms more makes 5000, which is already old
  // enough for a new listing.
  clock.advance(std::chrono::milliseconds(4999));
  EXPECT_EQ(urls(), json{"http://192.168.1.10:8080"});
  EXPECT_EQ(urls(), json{"http://192.168.1.10:8080"});
  EXPECT_EQ(listed, 1);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(urls(), json{"http://10.0.0.7:8080"});
  EXPECT_EQ(listed, 2);
}

TEST(LanAddresses, HealthShowsEveryWriteAtOnce) {
  testkit::TestServer s;
  s->interfaceAddresses = [] { return std::vector<std::string>{"192.168.1.10"}; };
  auto health = [&] {
    http::Request r = makeRequest("GET", "/api/health");
    http::Response w = s->handler()(r);
    EXPECT_EQ(w.status, 200) << w.body;
    return json::parse(w.body);
  };
  json before = health();
  EXPECT_EQ(health(), before);
  // These writes go to the store and not through a route, so the stored change itself must make
  // the kept answer stale.
  settings::setSetting(*s.st, "shop_name", "Quán Mới");
  settings::setSetting(*s.st, "service_mode", "counter");
  json after = health();
  EXPECT_EQ(after["shop_name"], "Quán Mới");
  EXPECT_EQ(after["service_mode"], "counter");
  // With the two old values put back, one comparison covers every other field.
  after["shop_name"] = before["shop_name"];
  after["service_mode"] = before["service_mode"];
  EXPECT_EQ(after, before) << "only the written fields change";
}

}  // namespace
}  // namespace brimvex::server
