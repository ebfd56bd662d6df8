// The staff-phone connect code: it names the machine's first shop-network address, else the first
// configured host name, and never the Host a request names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/images.h"
#include "testkit/signin_fixture.h"

namespace brimvex::setup {
namespace {

using testkit::Reply;

TEST(ConnectCode, NamesAnAddressTheMachineKnows) {
  testkit::SigninServer s;  // the shop port of its server is 8080
  std::vector<std::string> addresses = {"127.0.0.1", "fd00::2", "192.0.2.2", "::ffff:10.1.2.3", "192.168.1.10"};
  s->interfaceAddresses = [&] { return addresses; };

  // Public: the wizard shows it before anyone signs in.
  Reply r = s.call("GET", "/api/connect-qr.png");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_NE(r.head.find("Content-Type: image/png\r\n"), std::string::npos) << r.head;
  EXPECT_EQ(testkit::PngSize(r.body), std::make_pair(384u, 384u));
  EXPECT_EQ(testkit::DecodeQR(r.body), "http://10.1.2.3:8080");

  // Without a shop-network address: the first configured name that can stand in an address.
  addresses = {"127.0.0.1", "203.0.113.7"};
  s->AllowedHosts = {"*.quan", "quan-ca-phe.local", "192.168.5.5"};
  EXPECT_EQ(testkit::DecodeQR(s.call("GET", "/api/connect-qr.png").body), "http://quan-ca-phe.local:8080");
  s->AllowedHosts = {"fd00::9"};
  EXPECT_EQ(testkit::DecodeQR(s.call("GET", "/api/connect-qr.png").body), "http://[fd00::9]:8080");

  // Nothing known: a refusal, even though the request names a host the gate lets in.
  s->AllowedHosts.clear();
  http::Request req = testkit::makeRequest("GET", "/api/connect-qr.png");
  ASSERT_EQ(req.header("Host"), "192.168.1.10:8080");
  http::Response none = s->handler()(req);
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(nlohmann::json::parse(none.body)["error"], "no_address");
  EXPECT_EQ(nlohmann::json::parse(none.body)["message"],
            "Máy này chưa có địa chỉ trong mạng của quán — nối Wi-Fi hoặc dây mạng rồi mở lại trang");
}

}  // namespace
}  // namespace brimvex::setup
