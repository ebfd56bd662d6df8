// Access levels: every pattern of routeAccess through the guard, for every kind of caller.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "fixture.h"
#include "server/access.h"
#include "store/settings.h"

namespace brimvex::server {
namespace {

using testing::makeRequest;
using testing::TestServer;
using nlohmann::json;
using namespace std::chrono_literals;

// The level counts add up to the total: 26 + 4 + 10 + 69 + 43 + 126 + 55 = 333. A new route
// changes the total and one count. A route moved to another level leaves the total alone but
// changes two counts.
TEST(RouteAccess, HoldsEveryRouteOfTheSystemWithTheLevelCounts) {
  std::map<Access, int> counts;
  for (const auto& [pattern, level] : routeAccess()) ++counts[level];
  EXPECT_EQ(routeAccess().size(), 333u);
  EXPECT_EQ(counts[kPublic], 26);
  EXPECT_EQ(counts[kDisplay], 4);
  EXPECT_EQ(counts[kSetup], 10);
  EXPECT_EQ(counts[kStaff], 69);
  EXPECT_EQ(counts[kCashier], 43);
  EXPECT_EQ(counts[kOwner], 126);
  EXPECT_EQ(counts[kOwnerPIN], 55);
}

// Pins single routes to their level, since two routes that swapped levels would leave every count
// unchanged.
TEST(RouteAccess, SpotChecksAcrossFeatures) {
  const std::map<std::string, Access> want = {
      {"GET /", kPublic},
      {"GET /api/health", kPublic},
      {"POST /q/{shop}/{tok}/order", kPublic},
      {"GET /api/display/screen/view", kDisplay},
      {"PUT /api/setup/shop", kSetup},
      {"GET /api/events", kStaff},
      {"POST /api/orders/{id}/pay", kCashier},
      {"POST /api/stocktakes/{id}/confirm", kCashier},
      {"GET /api/audit", kOwner},
      {"POST /api/printers/scan", kOwner},
      {"PUT /api/settings", kOwnerPIN},
      {"POST /api/backup/restore", kOwnerPIN},
  };
  for (const auto& [pattern, level] : want) {
    auto it = routeAccess().find(pattern);
    // Stops here when a pattern is missing, as the end iterator must not be dereferenced.
    ASSERT_NE(it, routeAccess().end()) << pattern;
    EXPECT_EQ(it->second, level) << pattern;
  }
  // Routes reached only through the relay carry no level.
  EXPECT_EQ(routeAccess().count("POST /hook/{shop}/sepay"), 0u);
  EXPECT_EQ(routeAccess().count("GET /o/{shop}/api/me"), 0u);
}

// The first two callers both fail to authenticate and differ only in whether a session cookie is
// sent. The two owners differ only in how long ago the PIN was entered.
enum class Caller { kNone, kExpiredCookie, kWaiter, kCashier, kOwnerStalePIN, kOwnerFreshPIN };

struct Expect {
  int status;
  const char* error;  // "" for a pass
};

// What each level answers each caller (levels 0 to 6, setup level with setup still open and an owner).
Expect expected(Access level, Caller c) {
  const Expect pass{200, ""};
  const Expect login{401, "unauthorized"};
  const Expect denied{403, "forbidden"};
  switch (level) {
    case Access::kPublic:
    case Access::kDisplay:
      return pass;
    case Access::kSetup:
      if (c == Caller::kNone || c == Caller::kExpiredCookie) return login;
      return c == Caller::kOwnerStalePIN || c == Caller::kOwnerFreshPIN ? pass : denied;
    default:
      break;
  }
  if (c == Caller::kNone || c == Caller::kExpiredCookie) return login;
  if (level == Access::kStaff) return pass;
  if (level == Access::kCashier) return c == Caller::kWaiter ? denied : pass;
  // Only the two owner levels get this far, so everyone below owner is turned away before the age
  // of the PIN matters.
  if (c != Caller::kOwnerStalePIN && c != Caller::kOwnerFreshPIN) return denied;
  if (level == Access::kOwnerPIN && c == Caller::kOwnerStalePIN) return {403, "reauth_required"};
  return pass;
}

TEST(Guard, EveryPatternAnswersEveryCallerByItsLevel) {
  TestServer s;
  // Setup stays open, and the owner added next makes the setup level ask for a login. Without an
  // owner it would let anyone in, and expected() would not hold.
  store::setSetting(*s.st, "setup_done", "0");
  s.st->Write([](store::Tx& tx) { tx.Exec("INSERT INTO staff(name, role, pin_hash) VALUES ('Chủ', 'owner', 'x')"); });
  auto t0 = std::chrono::system_clock::now();
  // The clock stands still, so the PIN ages below are exact however long the loop runs.
  s->Now = [&] { return t0; };
  Caller caller = Caller::kNone;
  // Reads caller by reference, so the loop changes who is asking by assigning one variable.
  s->authenticate = [&](const Request&) -> std::optional<Staff> {
    switch (caller) {
      case Caller::kNone:
      case Caller::kExpiredCookie:
        return std::nullopt;
      case Caller::kWaiter:
        return Staff{3, "Lan", "waiter", true, t0};
      case Caller::kCashier:
        return Staff{2, "Hoa", "cashier", true, t0};
      case Caller::kOwnerStalePIN:
        // At 31 minutes the PIN no longer counts as recent, while the 29 minutes below still do,
        // so the two cases enclose the limit.
        return Staff{1, "Chủ", "owner", true, t0 - 31min};
      case Caller::kOwnerFreshPIN:
        return Staff{1, "Chủ", "owner", true, t0 - 29min};
    }
    return std::nullopt;
  };
  for (const auto& [pattern, level] : routeAccess()) {
    Handler h = s->guard(level, [](Request&) { return Response{}; });
    for (Caller c : {Caller::kNone, Caller::kExpiredCookie, Caller::kWaiter, Caller::kCashier, Caller::kOwnerStalePIN,
                     Caller::kOwnerFreshPIN}) {
      caller = c;
      auto blank = pattern.find(' ');
      // Splits "GET /api/audit" into method and path. Placeholders such as {id} stay in the path
      // as they are, because the guarded handler is called directly and no routing takes place.
      Request r = testing::makeRequest(pattern.substr(0, blank), pattern.substr(blank + 1));
      if (c == Caller::kExpiredCookie) r.headers.push_back({"Cookie", "brimvex_session=old"});
      Response w = h(r);
      Expect e = expected(level, c);
      // The first mismatch ends the test, so a broken level does not flood the output with up to
      // 1,998 failures (333 patterns times 6 callers).
      ASSERT_EQ(w.status, e.status) << pattern << " caller " << int(c);
      if (*e.error) {
        EXPECT_EQ(json::parse(w.body)["error"], e.error) << pattern;
      }
    }
  }
}

TEST(Guard, SessionMessagesTellMissingFromExpired) {
  TestServer s;
  Handler h = s->guard(kStaff, [](Request&) { return Response{}; });
  Request none = makeRequest("GET", "/api/me");
  EXPECT_EQ(json::parse(h(none).body)["message"], "Vui lòng đăng nhập");
  Request old = makeRequest("GET", "/api/me");
  // The session cookie comes second in the header, so the guard has to look past the first one to
  // tell an expired session from a missing one.
  old.headers.push_back({"Cookie", "theme=dark; brimvex_session=abc"});
  EXPECT_EQ(json::parse(h(old).body)["message"], "Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại");
}

TEST(Guard, PassesTheMemberToTheHandlerAndRecordsChangingRequests) {
  TestServer s;
  auto t0 = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  s->Now = [&] { return t0; };
  // The PIN is an hour old, which is enough here because the cashier level does not ask for a
  // recent one.
  s->authenticate = [&](const Request&) { return std::optional<Staff>(Staff{7, "Hoa", "cashier", true, t0 - 1h}); };
  Staff seen;
  Handler h = s->guard(kCashier, [&](Request& r) -> Response {
    seen = staffFrom(r);
    throw store::Invalid("amount");  // a failing handler still counts as activity
  });
  Request get = makeRequest("GET", "/api/shifts/current");
  // The handler throws on this call too, yet nothing escapes: the guarded handler turns
  // store::Invalid into a response, seen below as status 400.
  h(get);
  EXPECT_EQ(seen.id, 7);
  EXPECT_EQ(seen.role, "cashier");
  EXPECT_EQ(seen.pin_at, t0 - 1h);
  EXPECT_EQ(s->lastActivity.load(), 0) << "a GET is not activity";
  Request post = makeRequest("POST", "/api/shifts/open");
  Response w = h(post);
  EXPECT_EQ(w.status, 400);
  // The time comes from s->Now and is kept in nanoseconds, so 1,800,000,000 s is stored as 1.8e18.
  EXPECT_EQ(s->lastActivity.load(), std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count());
  // A request that did not pass the guard carries no member, and staffFrom answers with id 0
  // instead of throwing.
  EXPECT_EQ(staffFrom(makeRequest("GET", "/")).id, 0);
}

// Walks one guarded handler through the states of setup in order: open without an owner, open with
// an owner, and finished. The handler is built once, so the guard has to look up the setup state
// on every request.
TEST(Guard, SetupLevelFollowsTheSetupRule) {
  TestServer s;
  Handler h = s->guard(kSetup, [](Request&) { return Response{}; });
  std::optional<Staff> who;
  s->authenticate = [&](const Request&) { return who; };
  store::setSetting(*s.st, "setup_done", "0");
  Request r = makeRequest("GET", "/api/setup");
  EXPECT_EQ(h(r).status, 200) << "anyone while no owner exists";
  s.st->Write([](store::Tx& tx) { tx.Exec("INSERT INTO staff(name, role, pin_hash) VALUES ('Chủ', 'owner', 'x')"); });
  Response w = h(r);
  EXPECT_EQ(w.status, 401);
  EXPECT_EQ(json::parse(w.body)["message"], "Chủ quán đăng nhập để tiếp tục cài đặt");
  // Has no PIN time at all, which shows that the setup level needs an owner but not a recent PIN.
  who = Staff{1, "Chủ", "owner", true, std::nullopt};
  EXPECT_EQ(h(r).status, 200);
  // The owner is still logged in here, so the 404 comes from the setup state and not from the
  // caller.
  store::setSetting(*s.st, "setup_done", "1");
  w = h(r);
  EXPECT_EQ(w.status, 404) << "finished setup is gone, even for the owner";
  EXPECT_EQ(json::parse(w.body)["error"], "not_found");
}

}  // namespace
}  // namespace brimvex::server
