// The gate in front of the router: shop network, host names, same origin, body limits, headers,
// and the device record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/server_fixture.h"
#include "features/staff/devices.h"
#include "http/gate.h"
#include "platform/lan.h"

namespace brimvex::http {
namespace {

using testkit::makeRequest;
using testkit::TestServer;
using namespace std::chrono_literals;

// Sends requests through protect and compares the answers. The gate refuses a client outside the
// shop network with 403, an unknown host name with 421 and a request from another page with 403
// and the code "csrf".
TEST(Gate, AnswersOfTheGate) {
  TestServer s;
  // The blanks and capitals are deliberate: a listed name is trimmed and compared without regard
  // to case, and the port in the Host header does not count, so "pos.EXAMPLE:8080" matches.
  s->AllowedHosts = {" POS.example "};
  struct Case {
    const char* name;
    std::string remote, host, method;
    std::vector<Header> extra;
    int status;
    const char* body;  // substring
  } cases[] = {
      {"shop network", "192.168.1.20", "192.168.1.10:8080", "GET", {}, 200, ""},
      {"carrier-grade nat", "100.100.1.1", "pos", "GET", {}, 200, ""},
      {"outside 100.64/10", "100.128.0.1", "pos", "GET", {}, 403, "BrimVEX only answers devices on the shop network\n"},
      {"public client", "8.8.4.4", "pos", "GET", {}, 403, "BrimVEX only answers devices on the shop network\n"},
      {"public host ip", "192.168.1.20", "8.8.8.8", "GET", {}, 421, "unknown host name (add it with -allow-host)\n"},
      {"unknown name", "192.168.1.20", "pos.example.com", "GET", {}, 421, "unknown host name"},
      {"listed name", "192.168.1.20", "pos.EXAMPLE:8080", "GET", {}, 200, ""},
      {"cross-site post", "192.168.1.20", "pos", "POST", {{"Sec-Fetch-Site", "cross-site"}}, 403, "\"csrf\""},
      {"null origin", "192.168.1.20", "pos", "POST", {{"Origin", "null"}}, 403, "Yêu cầu bị chặn (không đến từ trang BrimVEX)"},
      {"other origin", "192.168.1.20", "pos:8080", "PUT", {{"Origin", "http://evil.local:8080"}}, 403, "csrf"},
      {"same origin", "192.168.1.20", "pos:8080", "POST", {{"Origin", "http://POS:8080"}}, 200, ""},
      {"plain post", "192.168.1.20", "pos", "POST", {}, 200, ""},
      {"options never checked", "192.168.1.20", "pos", "OPTIONS", {{"Origin", "null"}}, 200, ""},
  };
  // The handler behind the gate returns an untouched Response, status 200, so any other status
  // comes from the gate.
  Handler h = s->protect([](Request&) { return Response{}; });
  for (auto& c : cases) {
    Request r = makeRequest(c.method, "/api/orders");
    r.remote_ip = c.remote;
    // Replaces the whole header list, so the request carries no header besides the Host and the
    // extras of its case.
    r.headers = {{"Host", c.host}};
    for (auto& e : c.extra) r.headers.push_back(e);
    Response w = h(r);
    EXPECT_EQ(w.status, c.status) << c.name;
    // An empty expected body is found in any text, so those cases check the status only.
    EXPECT_NE(w.body.find(c.body), std::string::npos) << c.name << ": " << w.body;
    // Refusals by address or host are plain text, the cross-origin refusal is JSON; both must name
    // their charset because the messages may hold Vietnamese.
    if (c.status == 403 || c.status == 421) {
      std::string type = w.header("Content-Type");
      EXPECT_TRUE(type == "text/plain; charset=utf-8" || type == "application/json; charset=utf-8") << c.name;
    }
  }
}

TEST(Gate, PublicClientsOnlyWithAllowPublicButHostStillChecked) {
  TestServer s;
  s->AllowPublic = true;
  s->AllowedHosts = {"8.8.8.8"};
  Handler h = s->protect([](Request&) { return Response{}; });
  Request r = makeRequest("GET", "/");
  r.remote_ip = "8.8.4.4";
  r.headers = {{"Host", "pos"}};
  EXPECT_EQ(h(r).status, 200);
  r.headers = {{"Host", "8.8.8.8"}};
  EXPECT_EQ(h(r).status, 421) << "an IP host is judged by its address alone";
}

// The answer for an oversized body is built from the request head alone and still passes the gate
// first, so a client outside the shop network gets 403 and does not learn of the limit.
TEST(Gate, BodyOverTheLimitIs413AfterTheGate) {
  TestServer s;
  Request head = makeRequest("POST", "/api/orders");
  Response w = s->bodyTooLarge(head);
  EXPECT_EQ(w.status, 413);
  EXPECT_EQ(nlohmann::json::parse(w.body)["error"], "body_too_large");
  EXPECT_EQ(w.header("X-Frame-Options"), "DENY");
  head.remote_ip = "1.2.3.4";
  EXPECT_EQ(s->bodyTooLarge(head).status, 403);

  HttpOptions o = s->httpOptions();
  // 1u << 20 is 1,048,576 bytes, 1 MiB. The menu import gets 16 times that and a longer deadline,
  // chosen by path before the body is read.
  EXPECT_EQ(o.body_policy(makeRequest("POST", "/api/orders")).max_bytes, 1u << 20);
  EXPECT_EQ(o.body_policy(makeRequest("POST", "/api/menu/import")).max_bytes, 16u << 20);
  EXPECT_EQ(o.body_policy(makeRequest("POST", "/api/menu/import")).deadline, 120s);
  EXPECT_EQ(o.header_limit, 65536u);
  EXPECT_EQ(o.max_connections, 512u);
  EXPECT_EQ(o.idle_timeout, 120s);
  EXPECT_EQ(o.header_timeout, 10s);
}

TEST(Frame, ShopNetworkAddresses) {
  for (const char* ip : {"127.0.0.1", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.0.5", "169.254.1.1",
                         "100.64.0.1", "100.127.255.255", "0.0.0.0", "::", "::1", "fd00::1", "fe80::1%eth0",
                         "::ffff:100.100.1.1", "::ffff:192.168.1.2"})
    EXPECT_TRUE(lanIP(ip)) << ip;
  for (const char* ip : {"", "8.8.8.8", "172.32.0.1", "100.128.0.1", "100.63.255.255", "2001:db8::1", "::ffff:8.8.8.8",
                         "pos", "192.168.1"})
    EXPECT_FALSE(lanIP(ip)) << ip;
}

// Port, brackets, a final dot and capitals are set aside before the name is judged. Single-word
// names, .local and .localhost pass without being listed, private addresses pass by lanIP's kind
// of rule, and a host with nothing left, such as "." or "[]", fails.
TEST(Frame, HostNames) {
  std::vector<std::string> extra = {" Pos.Example "};
  for (const char* h : {"192.168.1.10:8080", "pos", "POS.local.", "shop.localhost", "[::1]:8080", "localhost:8080",
                        "pos.example", "::1", "[fe80::1]"})
    EXPECT_TRUE(hostAllowedList(h, extra)) << h;
  for (const char* h : {"", "8.8.8.8", "pos.example.org", "[2001:db8::1]:80", ".", "[]"})
    EXPECT_FALSE(hostAllowedList(h, extra)) << h;
  EXPECT_FALSE(hostAllowedList("8.8.8.8", {"8.8.8.8"}));
}

// Covers the three headers that can tell where a request came from. With none of them the request
// passes, which lets clients other than browsers post.
TEST(Frame, SameOrigin) {
  auto req = [](std::vector<Header> hs) {
    Request r = makeRequest("POST", "/api/orders");
    r.headers = {{"Host", "pos:8080"}};
    for (auto& h : hs) r.headers.push_back(h);
    return r;
  };
  EXPECT_TRUE(sameOrigin(req({})));
  EXPECT_TRUE(sameOrigin(req({{"Sec-Fetch-Site", "same-origin"}, {"Origin", "http://pos:8080"}})));
  // Browsers send "none" when the user starts the request, for example from a bookmark, so no
  // other page is involved.
  EXPECT_TRUE(sameOrigin(req({{"Sec-Fetch-Site", "none"}})));
  EXPECT_TRUE(sameOrigin(req({{"Referer", "http://pos:8080/till?x=1"}})));
  // The port is part of the origin: without one, http means port 80, not 8080.
  EXPECT_FALSE(sameOrigin(req({{"Referer", "http://pos/till"}})));
  EXPECT_FALSE(sameOrigin(req({{"Sec-Fetch-Site", "same-site"}})));
  EXPECT_FALSE(sameOrigin(req({{"Origin", "null"}})));
  EXPECT_FALSE(sameOrigin(req({{"Origin", "http://pos:8080\x01"}})));
  // The part before "@" is user information; the host here is evil, not the name in front.
  EXPECT_FALSE(sameOrigin(req({{"Origin", "http://user@evil:8080"}})));
}

// Headers depend on the path, but a header the handler has set itself stays as it is.
TEST(Frame, SecurityHeadersByPathAndHandlerMayReplace) {
  auto run = [](const char* path, std::vector<Header> set) {
    Handler h = securityHeaders([set](Request&) {
      Response w;
      w.headers = set;
      return w;
    });
    Request r = makeRequest("GET", path);
    return h(r);
  };
  Response api = run("/api/menu", {});
  EXPECT_EQ(api.header("Cache-Control"), "no-store");
  EXPECT_EQ(api.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(api.header("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(api.header("Cross-Origin-Opener-Policy"), "same-origin");
  EXPECT_EQ(api.header("Permissions-Policy"), "camera=(), microphone=(), geolocation=()");
  // Scripts have no rule of their own and fall back to default-src 'self', so inline scripts are
  // blocked while inline styles are allowed.
  EXPECT_EQ(api.header("Content-Security-Policy"),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; frame-ancestors 'none'; "
            "base-uri 'none'; form-action 'self'; object-src 'none'");
  // 31,536,000 seconds are 365 days, so a changed font needs a new file name to reach browsers
  // that hold the old one.
  EXPECT_EQ(run("/fonts/a.woff2", {}).header("Cache-Control"), "public, max-age=31536000, immutable");
  // A font that is not there is an answer for now, never one to keep for a year.
  for (int status : {404, 403, 500}) {
    Handler failing = securityHeaders([status](Request&) {
      Response w;
      w.status = status;
      return w;
    });
    Request font = makeRequest("GET", "/fonts/missing.woff2");
    // The choice depends on the status, so the header can only be settled after the handler has
    // run.
    EXPECT_EQ(failing(font).header("Cache-Control"), "no-cache") << status;
  }
  EXPECT_EQ(run("/app.js", {}).header("Cache-Control"), "no-cache");
  Response own = run("/api/images/a.jpg", {{"Cache-Control", "private, max-age=60"}});
  EXPECT_EQ(own.header("Cache-Control"), "private, max-age=60");
}

// Times are passed in by the caller, so the test can place devices in the past without waiting.
TEST(Devices, RecordsShopDevicesButNotThisMachine) {
  staff::DeviceTracker t;
  auto t0 = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  // Loopback addresses and an empty address are not recorded.
  t.seen("127.0.0.1", "curl", t0);
  t.seen("::1", "curl", t0);
  t.seen("", "curl", t0);
  t.seen("192.168.1.5", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)", t0);
  t.seen("192.168.1.6", "Mozilla/5.0 (Linux; Android 14; Mobile)", t0 + 1min);
  t.seen("192.168.1.7", "", t0 - 20min);
  // Asked at t0 + 1 min with a 10-minute window, the device seen at t0 - 20 min is 21 minutes old
  // and left out. The rest come newest first.
  auto list = t.recent(t0 + 1min, 10min);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].ip, "192.168.1.6");
  EXPECT_EQ(list[0].device, "Điện thoại Android");
  EXPECT_EQ(list[1].device, "iPhone");
  // Past 256 entries the old ones are pruned.
  for (int i = 0; i < 300; ++i) t.seen("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250), "x", t0 - 1h);
  t.seen("10.9.9.9", "x", t0);
  // The 1000-hour window filters nothing here, so the count shows what is still stored: the two
  // phones and 10.9.9.9.
  EXPECT_EQ(t.recent(t0, 1000h).size(), 3u);
}

TEST(Lan, OnlyPrivateIPv4AddressesAreListed) {
  EXPECT_TRUE(platform::LANURLsFrom({"127.0.0.1", "203.0.113.5", "::1"}, 8080).empty());
  EXPECT_EQ(platform::LANURLsFrom({"100.64.1.1", "169.254.3.3", "192.168.1.10", "fe80::1", "::ffff:10.0.0.7", "172.20.1.1"}, 8080),
            (std::vector<std::string>{"http://192.168.1.10:8080", "http://10.0.0.7:8080", "http://172.20.1.1:8080"}));
}

}  // namespace
}  // namespace brimvex::http
