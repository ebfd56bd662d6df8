// The health answer's network addresses: listed once per few seconds, not once per request.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/clock.h"
#include "testkit/server_fixture.h"

namespace brimvex::server {
namespace {

using nlohmann::json;
using testkit::makeRequest;

TEST(LanAddresses, HealthListsTheNetworkAgainOnlyAfterFiveSeconds) {
  testkit::TestServer s;
  testkit::FakeClock clock;
  s.st->SetClock(clock);
  int listed = 0;
  std::string address = "192.168.1.10";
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

  EXPECT_EQ(urls(), json{"http://192.168.1.10:8080"});
  address = "10.0.0.7";  // the machine moves to another network
  clock.advance(std::chrono::milliseconds(4999));
  EXPECT_EQ(urls(), json{"http://192.168.1.10:8080"});
  EXPECT_EQ(urls(), json{"http://192.168.1.10:8080"});
  EXPECT_EQ(listed, 1);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(urls(), json{"http://10.0.0.7:8080"});
  EXPECT_EQ(listed, 2);
}

}  // namespace
}  // namespace brimvex::server
