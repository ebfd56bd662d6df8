// The routes the features declare, as the server gathers them: each has the level of the complete
// route list, the body limits uploads need, the lane heavy work takes, and the server answers the
// API's unknown paths.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "route_levels.h"
#include "testkit/server_fixture.h"

namespace brimvex::server {
namespace {

using testkit::makeRequest;
using testkit::TestServer;

// Routes are matched to the list by their whole pattern, method included, so a new route fails
// here until the list has its level.
TEST(Routes, EveryDeclaredRouteHasTheLevelOfTheList) {
  TestServer s;
  auto routes = s->routes();
  // Without a lower bound, an empty route list would pass the loop without checking anything.
  ASSERT_GT(routes.size(), 60u);
  for (const http::Route* r : routes) {
    auto it = allRouteLevels().find(r->pattern);
    // This must be an ASSERT: the next line reads through the iterator, which is not allowed at
    // end().
    ASSERT_NE(it, allRouteLevels().end()) << r->pattern << " is missing from the route list";
    EXPECT_EQ(int(r->access), int(it->second)) << r->pattern;
  }
}

// Each row gives a route's body limit, the time its body may take, and whether it is closed to
// uploads when the disk is nearly full.
TEST(Routes, UploadsCarryTheirBodyLimits) {
  TestServer s;
  constexpr uint64_t MiB = 1 << 20;
  struct Case {
    const char* method;
    const char* path;
    uint64_t limit;
    std::chrono::seconds deadline;
    bool diskUpload;
  } cases[] = {
      {"POST", "/api/menu/import", 16 * MiB, std::chrono::seconds(120), false},
      // Every photo upload has the one photo limit and answers a larger body in its own words.
      {"POST", "/api/admin/items/3/image", 12 * MiB, std::chrono::seconds(120), true},
      {"POST", "/api/bottles/3/photo", 12 * MiB, std::chrono::seconds(120), true},
      {"POST", "/api/cashbook/3/photo", 12 * MiB, std::chrono::seconds(120), true},
      {"POST", "/api/setup/logo", 12 * MiB, std::chrono::seconds(120), true},
      {"POST", "/api/settings/logo", 12 * MiB, std::chrono::seconds(60), true},
      {"POST", "/api/orders", MiB, std::chrono::seconds(60), false},
      {"POST", "/api/orders/5/items", MiB, std::chrono::seconds(60), false},
  };
  for (const auto& c : cases) {
    http::Request head = makeRequest(c.method, c.path);
    // The policy is worked out from the method and path alone, with no body at hand, so an upload
    // can be refused before it is read.
    http::BodyPolicy p = s->httpOptions().body_policy(head);
    EXPECT_EQ(p.max_bytes, c.limit) << c.path;
    EXPECT_EQ(p.deadline, c.deadline) << c.path;
    // At the critical level a disk upload gets a limit of 0, while the menu import and the orders
    // keep a limit above 0. The level goes back to "ok" because the next row expects its full
    // limit.
    s->sys.setDiskLevel("critical");
    EXPECT_EQ(s->httpOptions().body_policy(head).max_bytes == 0, c.diskUpload) << c.path;
    s->sys.setDiskLevel("ok");
  }
  // A path that no route matches still has a limit, the ordinary 1 MiB.
  http::Request unknown = makeRequest("POST", "/api/no/such/route");
  EXPECT_EQ(s->httpOptions().body_policy(unknown).max_bytes, MiB);
}

// The whole set is compared, so the test fails both when a listed route loses its replay and when
// another route gains it.
TEST(Routes, TheOrderWritesAndEveryRouteThatRecordsMoneyReplayByKey) {
  TestServer s;
  std::set<std::string> idempotent;
  for (const http::Route* r : s->routes())
    if (r->idempotent) idempotent.insert(r->pattern);
  EXPECT_EQ(idempotent, (std::set<std::string>{"POST /api/orders", "POST /api/orders/{id}/items",
                                               "POST /api/orders/{id}/send", "POST /api/orders/{id}/pay",
                                               "POST /api/cashbook", "POST /api/drawer/open", "POST /api/shifts/open",
                                               "POST /api/shifts/{id}/count", "POST /api/shifts/{id}/close",
                                               "POST /api/bank/txns/{id}/match", "POST /api/transfers/{id}/match"}));
}

// The lane depends on the method as well as the path: POST to the image of item 7 is heavy, since
// it decodes a picture, while DELETE on the same path is not. A HEAD request for a spreadsheet
// counts as heavy too, and an unknown path does not.
TEST(Routes, ReportsExportsImportsAndPictureDecodesTakeTheHeavyLane) {
  TestServer s;
  struct Case {
    const char* method;
    const char* path;
    bool heavy;
  } cases[] = {
      {"GET", "/api/audit", true},
      {"GET", "/api/audit/verify", true},
      {"GET", "/api/menu/export.xlsx", true},
      {"HEAD", "/api/menu/template.xlsx", true},
      {"POST", "/api/menu/import", true},
      {"POST", "/api/menu/import/confirm", true},
      {"POST", "/api/admin/items/7/image", true},
      {"POST", "/api/setup/logo", true},
      {"POST", "/api/settings/logo", true},
      {"POST", "/api/printers/scan", true},
      {"GET", "/api/health", false},
      {"GET", "/api/tables", false},
      {"GET", "/api/menu", false},
      {"DELETE", "/api/admin/items/7/image", false},
      {"GET", "/api/images/item-7-0a1b2c3d.jpg", false},
      {"POST", "/api/orders/5/pay", false},
      {"GET", "/api/no/such/route", false},
  };
  // The same predicate that the HTTP layer gets in its options is asked here, with concrete paths
  // in place of patterns, so route matching is tested along with the flag.
  auto heavy = s->httpOptions().heavy;
  for (const auto& c : cases) EXPECT_EQ(heavy(makeRequest(c.method, c.path)), c.heavy) << c.method << " " << c.path;
}

// An unknown path under /api answers in JSON, with an error code for the client and a message for
// the user, and not with a page.
TEST(Router, UnknownAPIPathIsJSONNotFound) {
  TestServer s;
  http::Request r = makeRequest("GET", "/api/no/such/thing");
  http::Response w = s->handler()(r);
  EXPECT_EQ(w.status, 404);
  auto j = nlohmann::json::parse(w.body);
  EXPECT_EQ(j["error"], "not_found");
  EXPECT_EQ(j["message"], "Không tìm thấy");
}

TEST(StaticFiles, ServesTheEmbeddedClient) {
  TestServer s;
  http::Request r = makeRequest("GET", "/");
  http::Response w = s->handler()(r);
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(w.body.find("<title>BrimVEX</title>"), std::string::npos);
  // The request goes straight to the handler, so no client tidies the ".." away first; a path that
  // climbs out of the client's files is simply not found.
  http::Request missing = makeRequest("GET", "/../CMakeLists.txt");
  EXPECT_EQ(s->handler()(missing).status, 404);
}

}  // namespace
}  // namespace brimvex::server
