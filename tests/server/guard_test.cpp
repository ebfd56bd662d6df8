// Access levels: every pattern of the route list through the guard, for every kind of caller.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "features/staff/routes.h"
#include "route_levels.h"
#include "testkit/clock.h"
#include "testkit/server_fixture.h"
#include "http/route.h"
#include "features/settings/settings.h"

namespace brimvex::server {
namespace {

using testkit::makeRequest;
using testkit::TestServer;
using nlohmann::json;
using namespace std::chrono_literals;

TEST(RouteAccess, SpotChecksAcrossFeatures) {
  // A hand-written sample, kept apart from the route list so that a level changed there by mistake
  // shows up here. kStaff has no sample.
  const std::map<std::string, http::Access> want = {
      {"GET /", http::kPublic},
      {"GET /api/health", http::kPublic},
      {"POST /q/{shop}/{tok}/order", http::kPublic},
      {"GET /api/display/screen/view", http::kDisplay},
      {"PUT /api/setup/shop", http::kSetup},
      {"GET /api/events", http::kStation},
      {"POST /api/orders/{id}/pay", http::kCashier},
      {"POST /api/stocktakes/{id}/confirm", http::kCashier},
      {"GET /api/audit", http::kOwner},
      {"POST /api/printers/scan", http::kOwner},
      {"PUT /api/settings", http::kOwnerPIN},
      {"POST /api/backup/restore", http::kOwnerPIN},
  };
  for (const auto& [pattern, level] : want) {
    auto it = allRouteLevels().find(pattern);
    ASSERT_NE(it, allRouteLevels().end()) << pattern;
    EXPECT_EQ(it->second, level) << pattern;
  }
  // Routes reached only through the relay carry no level.
  EXPECT_EQ(allRouteLevels().count("POST /hook/{shop}/sepay"), 0u);
  EXPECT_EQ(allRouteLevels().count("GET /o/{shop}/api/me"), 0u);
}

// Failure messages print a caller as its position here, so "caller 4" is kOwnerStalePIN. A new
// value also needs a place in kEveryCaller, in the lookup of CallerServer and in expected().
enum class Who { kNone, kExpiredCookie, kWaiter, kCashier, kOwnerStalePIN, kOwnerFreshPIN };

// The error is never null: the tests read its first character to tell a pass from a refusal.
struct Expect {
  int status;
  const char* error;  // "" for a pass
};

// What each level answers each caller (levels 0 to 6, setup level with setup still open and an owner).
Expect expected(http::Access level, Who c) {
  const Expect pass{200, ""};
  const Expect login{401, "unauthorized"};
  const Expect denied{403, "forbidden"};
  switch (level) {
    case http::Access::kPublic:
    case http::Access::kDisplay:
    case http::Access::kStation:  // without a session the route's wrapper looks for a kiosk device
      return pass;
    case http::Access::kSetup:
      if (c == Who::kNone || c == Who::kExpiredCookie) return login;
      return c == Who::kOwnerStalePIN || c == Who::kOwnerFreshPIN ? pass : denied;
    default:
      break;
  }
  // From here each line removes callers, so the order decides the answer: no session is 401 at
  // every remaining level, and a cashier at kOwnerPIN gets "forbidden" from the owner check, not
  // "reauth_required", which is kept for an owner whose PIN entry is old.
  if (c == Who::kNone || c == Who::kExpiredCookie) return login;
  if (level == http::Access::kStaff) return pass;
  if (level == http::Access::kCashier) return c == Who::kWaiter ? denied : pass;
  if (c != Who::kOwnerStalePIN && c != Who::kOwnerFreshPIN) return denied;
  if (level == http::Access::kOwnerPIN && c == Who::kOwnerStalePIN) return {403, "reauth_required"};
  return pass;
}

// A server whose session lookup answers the caller chosen in `caller`, with setup open and an owner.
struct CallerServer {
  TestServer s;
  testkit::FakeClock clock;
  // Read by the lookup at each call, so a test can switch callers without building a new server or
  // guard.
  Who caller = Who::kNone;

  CallerServer() {
    // Both pieces of state matter: with setup_done at 1 the setup level answers 404, and with no
    // owner it lets anyone in, so expected() would not hold without them.
    settings::setSetting(*s.st, "setup_done", "0");
    s.st->Write([](db::Tx& tx) { tx.Exec("INSERT INTO staff(name, role, pin_hash) VALUES ('Chủ', 'owner', 'x')"); });
    s.st->SetClock(clock);
    auto t0 = clock.Now();
    s->authenticate = [this, t0](const http::Request&) -> std::optional<staff::Caller> {
      switch (caller) {
        case Who::kNone:
        case Who::kExpiredCookie:
          return std::nullopt;
        case Who::kWaiter:
          return staff::Caller{3, "Lan", staff::Role::kWaiter, true, t0};
        case Who::kCashier:
          return staff::Caller{2, "Hoa", staff::Role::kCashier, true, t0};
        case Who::kOwnerStalePIN:
          // The two owners sit on either side of the limit for a recent PIN entry: 31 minutes is
          // too old and 29 still counts.
          return staff::Caller{1, "Chủ", staff::Role::kOwner, true, t0 - 31min};
        case Who::kOwnerFreshPIN:
          return staff::Caller{1, "Chủ", staff::Role::kOwner, true, t0 - 29min};
      }
      return std::nullopt;
    };
  }
  // A request for the pattern by the current caller, {name} segments filled in.
  http::Request request(const std::string& pattern) const {
    auto blank = pattern.find(' ');
    std::string path = pattern.substr(blank + 1);
    // Replaces each {name} with 1 until no brace is left: in /api/orders/{id}/pay the brace opens
    // at 12 and closes at 15, so 4 characters go and /api/orders/1/pay remains.
    for (size_t open; (open = path.find('{')) != std::string::npos;) path.replace(open, path.find('}', open) - open + 1, "1");
    http::Request r = makeRequest(pattern.substr(0, blank), path);
    // The lookup returns nothing for this caller, as for kNone; the cookie alone marks the session
    // as expired.
    if (caller == Who::kExpiredCookie) r.headers.push_back({"Cookie", "brimvex_session=old"});
    return r;
  }
};

constexpr Who kEveryCaller[] = {Who::kNone, Who::kExpiredCookie, Who::kWaiter, Who::kCashier, Who::kOwnerStalePIN,
                                Who::kOwnerFreshPIN};

TEST(Guard, EveryPatternAnswersEveryCallerByItsLevel) {
  CallerServer cs;
  for (const auto& [pattern, level] : allRouteLevels()) {
    http::Handler h = cs.s->guard(level, [](http::Request&) { return http::Response{}; });
    for (Who c : kEveryCaller) {
      cs.caller = c;
      http::Request r = cs.request(pattern);
      http::Response w = h(r);
      Expect e = expected(level, c);
      ASSERT_EQ(w.status, e.status) << pattern << " caller " << int(c);
      if (*e.error) {
        EXPECT_EQ(json::parse(w.body)["error"], e.error) << pattern;
      }
    }
  }
}

TEST(Guard, ARequestWithABodyGetsItsRefusalBeforeTheBodyIsRead) {
  CallerServer cs;
  http::HttpOptions o = cs.s->httpOptions();
  for (const http::Route* route : cs.s->routes()) {
    for (Who c : kEveryCaller) {
      cs.caller = c;
      // Only the head is judged here: an answer in the policy is the refusal sent at once, and no
      // answer means the body may be read.
      http::BodyPolicy p = o.body_policy(cs.request(route->pattern));
      Expect e = expected(route->access, c);
      if (e.status == 200) {
        EXPECT_FALSE(p.answer) << route->pattern << " caller " << int(c);
        continue;
      }
      ASSERT_TRUE(p.answer) << route->pattern << " caller " << int(c);
      EXPECT_EQ(p.answer->status, e.status) << route->pattern;
      EXPECT_EQ(json::parse(p.answer->body)["error"], e.error) << route->pattern;
      EXPECT_EQ(p.answer->header("X-Frame-Options"), "DENY");
    }
  }
  // The gate and the router answer on the head as well.
  cs.caller = Who::kOwnerFreshPIN;
  // 0 stands for no answer, which none of the expected codes equals. The lookup returns the owner
  // with a recent PIN for any request, so the refusals below come from the address, the Host, the
  // fetch header or the route, not from the caller.
  auto answer = [&](http::Request r) {
    http::BodyPolicy p = o.body_policy(r);
    return p.answer ? p.answer->status : 0;
  };
  http::Request outsider = makeRequest("POST", "/api/login");
  outsider.remote_ip = "8.8.4.4";
  EXPECT_EQ(answer(outsider), 403);
  http::Request stranger = makeRequest("POST", "/api/login");
  // Assigning replaces every header makeRequest set, so this Host is the one judged; the next case
  // adds its header and keeps the others.
  stranger.headers = {{"Host", "evil.example"}};
  EXPECT_EQ(answer(stranger), 421);
  http::Request crossSite = makeRequest("POST", "/api/login");
  crossSite.headers.push_back({"Sec-Fetch-Site", "cross-site"});
  EXPECT_EQ(answer(crossSite), 403);
  EXPECT_EQ(answer(makeRequest("POST", "/api/backup/restore")), 405) << "no route takes it";
}

TEST(Guard, TheMemberFoundOnAHeadIsHandedToItsGuardInsteadOfASecondLookup) {
  CallerServer cs;
  int lookups = 0;
  // Copied before it is replaced: the counting version calls this copy, and calling the member
  // itself would recurse without end.
  auto lookup = cs.s->authenticate;
  cs.s->authenticate = [&](const http::Request& r) {
    ++lookups;
    return lookup(r);
  };
  http::HttpOptions o = cs.s->httpOptions();
  cs.caller = Who::kCashier;
  // The head's checks run, then the body arrives and the request reaches a guard of `level`.
  auto afterBody = [&](const std::string& pattern, http::Access level, staff::Caller& seen) {
    lookups = 0;
    http::Request r = cs.request(pattern);
    http::BodyPolicy p = o.body_policy(r);
    EXPECT_FALSE(p.answer) << pattern;
    // The params carry the member found on the head to the guard; without this line the guard
    // would have to look it up again.
    r.params = p.params;
    r.body = "{}";
    http::Handler h = cs.s->guard(level, [&](http::Request& req) {
      seen = staff::staffFrom(req);
      return http::Response{};
    });
    return h(r).status;
  };
  staff::Caller seen;
  EXPECT_EQ(afterBody("POST /api/orders", http::kStaff, seen), 200);
  // One lookup on the head and none in the guard, yet the handler still sees the full member, PIN
  // time included.
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(seen.id, 2);
  EXPECT_EQ(seen.role, staff::Role::kCashier);
  EXPECT_EQ(seen.pin_at, cs.clock.Now());

  // What a head passed stands for its own level only.
  EXPECT_EQ(afterBody("POST /api/orders", http::kOwner, seen), 403);
  // One on the head, which passes a cashier, and one in the guard, which asks for kOwner and so
  // judges afresh.
  EXPECT_EQ(lookups, 2);
  // The setup rule depends on what the wizard changes meanwhile: asked again after the body.
  cs.caller = Who::kOwnerFreshPIN;
  EXPECT_EQ(afterBody("PUT /api/setup/shop", http::kSetup, seen), 200);
  EXPECT_EQ(lookups, 2);
}

TEST(Guard, SessionMessagesTellMissingFromExpired) {
  TestServer s;
  http::Handler h = s->guard(http::kStaff, [](http::Request&) { return http::Response{}; });
  http::Request none = makeRequest("GET", "/api/me");
  EXPECT_EQ(json::parse(h(none).body)["message"], "Vui lòng đăng nhập");
  http::Request old = makeRequest("GET", "/api/me");
  // Neither request has a session. The message depends on whether a brimvex_session cookie came
  // with it, found here behind another cookie in the same header.
  old.headers.push_back({"Cookie", "theme=dark; brimvex_session=abc"});
  EXPECT_EQ(json::parse(h(old).body)["message"], "Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại");
}

TEST(Guard, PassesTheMemberToTheHandlerAndRecordsChangingRequests) {
  TestServer s;
  auto t0 = base::TimePoint(std::chrono::seconds(1'800'000'000));
  testkit::FakeClock clock(t0);
  s.st->SetClock(clock);
  s->authenticate = [&](const http::Request&) {
    return std::optional<staff::Caller>(staff::Caller{7, "Hoa", staff::Role::kCashier, true, t0 - 1h});
  };
  staff::Caller seen;
  http::Handler h = s->guard(http::kCashier, [&](http::Request& r) -> http::Response {
    seen = staff::staffFrom(r);
    throw base::Invalid("amount");  // a failing handler still counts as activity
  });
  http::Request get = makeRequest("GET", "/api/shifts/current");
  h(get);
  EXPECT_EQ(seen.id, 7);
  EXPECT_EQ(seen.role, staff::Role::kCashier);
  EXPECT_EQ(seen.pin_at, t0 - 1h);
  EXPECT_EQ(s->lastActivity.load(), 0) << "a GET is not activity";
  http::Request post = makeRequest("POST", "/api/shifts/open");
  http::Response w = h(post);
  EXPECT_EQ(w.status, 400);
  // Activity is kept as nanoseconds since the epoch: 1'800'000'000 seconds become
  // 1'800'000'000'000'000'000, which fits in 64 bits.
  EXPECT_EQ(s->lastActivity.load(), std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count());
  // A request that went through no guard carries no member, and staffFrom then gives id 0.
  EXPECT_EQ(staff::staffFrom(makeRequest("GET", "/")).id, 0);
}

TEST(Guard, SetupLevelFollowsTheSetupRule) {
  TestServer s;
  http::Handler h = s->guard(http::kSetup, [](http::Request&) { return http::Response{}; });
  // Captured by reference and empty at first; setting it later signs the owner in for the same
  // handler.
  std::optional<staff::Caller> who;
  s->authenticate = [&](const http::Request&) { return who; };
  settings::setSetting(*s.st, "setup_done", "0");
  http::Request r = makeRequest("GET", "/api/setup");
  EXPECT_EQ(h(r).status, 200) << "anyone while no owner exists";
  s.st->Write([](db::Tx& tx) { tx.Exec("INSERT INTO staff(name, role, pin_hash) VALUES ('Chủ', 'owner', 'x')"); });
  http::Response w = h(r);
  EXPECT_EQ(w.status, 401);
  EXPECT_EQ(json::parse(w.body)["message"], "Chủ quán đăng nhập để tiếp tục cài đặt");
  // No PIN time at all is enough here, as the setup level asks for the owner role and not for a
  // recent PIN entry.
  who = staff::Caller{1, "Chủ", staff::Role::kOwner, true, std::nullopt};
  EXPECT_EQ(h(r).status, 200);
  settings::setSetting(*s.st, "setup_done", "1");
  w = h(r);
  EXPECT_EQ(w.status, 404) << "finished setup is gone, even for the owner";
  EXPECT_EQ(json::parse(w.body)["error"], "not_found");
}

}  // namespace
}  // namespace brimvex::server
