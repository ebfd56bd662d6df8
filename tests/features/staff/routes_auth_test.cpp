// Sign-in, sessions and lockouts over real loopback HTTP (and in-process where the client address
// must be a shop-network one: loopback clients are never locked by address).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/crypto.h"
#include "base/errors.h"
#include "features/settings/settings.h"
#include "features/staff/errors.h"
#include "features/staff/lockout.h"
#include "features/staff/routes.h"
#include "http/answers.h"
#include "testkit/clock.h"
#include "testkit/signin_fixture.h"

namespace brimvex::staff {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testkit::Reply;
using testkit::SigninServer;

// The sign-in answer is compared as a whole below, so these PINs must not draw a pin_warning. A
// four-digit owner PIN or a run such as 1234 would add that field.
constexpr const char* kOwnerPIN = "482913";
constexpr const char* kCashierPIN = "2749";
constexpr const char* kWaiterPIN = "3857";
// The answer to a token that is no longer valid. A request without a token gets a different
// message, so the tests can tell the two apart.
constexpr const char* kExpired = "Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại";

std::string lockText(const std::string& wait) { return "Nhập sai PIN quá nhiều lần, thử lại sau " + wait; }

// Follows one owner and one cashier through sign-in, settings, sign-out and a repeated sign-in on
// the same database. The steps build on each other: the counts of shifts and sessions near the end
// depend on the sign-ins before them.
TEST(SignIn, SessionCookieMeAndSignOut) {
  SigninServer s;
  int64_t owner = s.addStaff("Lan", "owner", kOwnerPIN);
  int64_t cashier = s.addStaff("Minh", "cashier", kCashierPIN);
  int64_t waiter = s.addStaff("An", "waiter", kWaiterPIN);

  Reply list = s.call("GET", "/api/staff");
  ASSERT_EQ(list.status, 200) << list.body;
  // The comparison covers the whole body, so it also proves that the list, which needs no session,
  // gives away nothing beyond id, name and role.
  EXPECT_EQ(list.json(), json::parse(R"([{"id":1,"name":"Lan","role":"owner"},{"id":2,"name":"Minh","role":"cashier"},)"
                                     R"({"id":3,"name":"An","role":"waiter"}])"));

  Reply in = s.login(owner, kOwnerPIN);
  ASSERT_EQ(in.status, 200) << in.body;
  EXPECT_EQ(in.json(), (json{{"id", owner}, {"name", "Lan"}, {"role", "owner"}}));
  std::string cookie = in.setCookie();
  // 604800 s is 7 * 24 * 3600, the same seven days after which the server ends the session even if
  // it is in use.
  for (const char* part : {"; Path=/", "; Max-Age=604800", "; HttpOnly", "; SameSite=Strict"})
    EXPECT_NE(cookie.find(part), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain HTTP must not mark the cookie Secure";
  std::string token = in.token();
  ASSERT_EQ(token.size(), 64u);
  // Only the token's hash is kept.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM sessions WHERE token_hash = '" + base::Sha256Hex(token) + "'"), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM sessions WHERE token_hash = '" + token + "'"), 0);

  Reply me = s.call("GET", "/api/me", nullptr, token);
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.json(), (json{{"id", owner},
                             {"name", "Lan"},
                             {"role", "owner"},
                             {"service_mode", "table"},
                             {"pin_fresh_s", 1800},
                             {"weight_rounding", 1000},
                             {"setup_open", true}}));
  // The 1800 s of fresh PIN run down from the moment of sign-in: 100 s later 1700 are left,
  // although /api/me was called in between.
  s.clock.advance(100s);
  EXPECT_EQ(s.call("GET", "/api/me", nullptr, token).json()["pin_fresh_s"], 1700);

  // Written straight to the store while the server runs. The next /api/me must show them, so the
  // values cannot be held from an earlier request.
  settings::setSetting(*s.st, "service_mode", "counter");
  settings::setSetting(*s.st, "weight_rounding", "500");
  std::string cashierToken = s.login(cashier, kCashierPIN).token();
  Reply cme = s.call("GET", "/api/me", nullptr, cashierToken);
  // A cashier who has just signed in still gets 0, because the fresh-PIN window belongs to the
  // owner role.
  EXPECT_EQ(cme.json()["pin_fresh_s"], 0);
  EXPECT_EQ(cme.json()["service_mode"], "counter");
  EXPECT_EQ(cme.json()["weight_rounding"], 500);
  settings::setSetting(*s.st, "setup_done", "1");
  EXPECT_EQ(s.call("GET", "/api/me", nullptr, cashierToken).json()["setup_open"], false);
  // The match is case-sensitive, and a value that is not recognised falls back to "table" instead
  // of reaching the client.
  settings::setSetting(*s.st, "service_mode", "Counter");
  EXPECT_EQ(s.call("GET", "/api/me", nullptr, cashierToken).json()["service_mode"], "table");

  // The owner's sign-in opened the one shift; the cashier's found it open.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM shifts"), 1);
  EXPECT_EQ(s.count("SELECT opened_by FROM shifts WHERE closed_at IS NULL"), owner);

  Reply out = s.call("POST", "/api/logout", json::object(), token);
  ASSERT_EQ(out.status, 200);
  EXPECT_EQ(out.json(), (json{{"ok", true}}));
  // Sign-out sends the cookie back empty with Max-Age=0, which makes the browser drop it. The
  // server forgets the session as well, so a kept copy of the token gets 401.
  EXPECT_NE(out.setCookie().find("brimvex_session=;"), std::string::npos) << out.setCookie();
  EXPECT_NE(out.setCookie().find("Max-Age=0"), std::string::npos);
  Reply gone = s.call("GET", "/api/me", nullptr, token);
  EXPECT_EQ(gone.status, 401);
  EXPECT_EQ(gone.message(), kExpired);
  Reply none = s.call("GET", "/api/me");
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.message(), "Vui lòng đăng nhập");
  // Sign-out needs no session.
  EXPECT_EQ(s.call("POST", "/api/logout", json::object()).status, 200);
  // Signing the owner out ended one session only; the cashier's is untouched.
  EXPECT_EQ(s.call("GET", "/api/me", nullptr, cashierToken).status, 200);

  // Signing in again from a device replaces that device's session instead of adding one.
  int64_t sessions = s.count("SELECT COUNT(*) FROM sessions");
  // The old token travels with the sign-in, which is how the server knows what to replace. The
  // session count stays the same, the old token stops working and the new one takes over.
  Reply again = s.call("POST", "/api/login", {{"staff_id", cashier}, {"pin", kCashierPIN}}, cashierToken);
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM sessions"), sessions);
  EXPECT_EQ(s.call("GET", "/api/me", nullptr, cashierToken).status, 401);
  EXPECT_EQ(s.call("GET", "/api/me", nullptr, again.token()).status, 200);
  (void)waiter;
}

// The sign-in page reads this before anyone has a session. The shift fields are left out, not sent
// as null, while there is no shift to describe.
TEST(SignIn, LoginInfoShowsPrintersAddressAndTheLastShift) {
  SigninServer s;
  int64_t cashier = s.addStaff("Minh", "cashier", kCashierPIN);
  settings::setSetting(*s.st, "shop_address", "12 Lê Lợi, Huế");
  settings::setSetting(*s.st, "printers",
                       R"([{"name":"Quầy","type":"network","address":"192.168.1.50:9100","width":80,"role":"receipt"},)"
                       R"({"name":"Bếp","type":"network","address":"192.168.1.51:9100","width":80,"role":"kitchen"}])");
  // No session needed, and no shift yet.
  Reply before = s.call("GET", "/api/login-info");
  ASSERT_EQ(before.status, 200) << before.body;
  EXPECT_EQ(before.json(), (json{{"printers", 2}, {"printers_ok", 2}, {"shop_address", "12 Lê Lợi, Huế"}}));

  ASSERT_EQ(s.login(cashier, kCashierPIN).status, 200);  // opens the shift
  json open = s.call("GET", "/api/login-info").json();
  // The opening time comes from the fixture's clock, which has not moved since the start. That
  // makes an exact string possible here.
  EXPECT_EQ(open["shift_opened_at"], "2026-03-02T02:00:00Z");
  EXPECT_FALSE(open.contains("shift_closed_at"));
  // Needs no WHERE, since the single sign-in above opened the only shift.
  s.st.Sql("UPDATE shifts SET closed_at = '2026-03-02T10:00:00Z'");
  EXPECT_EQ(s.call("GET", "/api/login-info").json()["shift_closed_at"], "2026-03-02T10:00:00Z");

  // A shift table that cannot be read shows no shift; damaged settings are the store's error.
  s.st.Sql("ALTER TABLE shifts RENAME TO shifts_gone");
  EXPECT_EQ(s.call("GET", "/api/login-info").json(),
            (json{{"printers", 2}, {"printers_ok", 2}, {"shop_address", "12 Lê Lợi, Huế"}}));
  // Cut-off JSON cannot be read as a printer list. Unlike the unreadable shift table, which is
  // simply left out, this makes the whole request fail with 500.
  settings::setSetting(*s.st, "printers", "[{");
  Reply broken = s.call("GET", "/api/login-info");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.error(), "internal");
}

// Opening a shift is a side effect of sign-in: a waiter's does not trigger it, and an error while
// doing it must not cost the cashier the session.
TEST(SignIn, ShiftOpensForOwnersAndCashiersOnlyAndItsFailureDoesNotStopSignIn) {
  SigninServer s;
  int64_t cashier = s.addStaff("Minh", "cashier", kCashierPIN);
  int64_t waiter = s.addStaff("An", "waiter", kWaiterPIN);
  ASSERT_EQ(s.login(waiter, kWaiterPIN).status, 200);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM shifts"), 0);

  // The trigger aborts each insert into shifts, which imitates a failing write at that step while
  // the rest of the database keeps working.
  s.st->Write([](db::Tx& tx) {
    tx.Exec("CREATE TRIGGER no_shift BEFORE INSERT ON shifts BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  });
  Reply in = s.login(cashier, kCashierPIN);
  EXPECT_EQ(in.status, 200) << in.body;
  EXPECT_EQ(in.token().size(), 64u);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM shifts"), 0);

  s.st->Write([](db::Tx& tx) { tx.Exec("DROP TRIGGER no_shift"); });
  // Nothing remembers the failed opening. The next cashier sign-in finds no open shift and opens
  // one with zero cash.
  ASSERT_EQ(s.login(cashier, kCashierPIN).status, 200);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM shifts WHERE closed_at IS NULL AND opening_cash = 0"), 1);
}

// The rules are checked again at sign-in with the PIN just typed, but they only add a warning and
// do not refuse. Otherwise staff with an old PIN could not get in to change it.
TEST(SignIn, OldWeakPINsSignInWithAWarning) {
  SigninServer s;
  // Stored before the rules tightened: the low-level insert does not apply the owner rules.
  int64_t owner = s.addStaff("Lan", "owner", "7391");
  int64_t waiter = s.addStaff("An", "waiter", "1234");
  EXPECT_EQ(s.login(owner, "7391").json()["pin_warning"],
            "PIN chủ quán chỉ có 4 số — nên đổi sang PIN 6 số (Quản lý → Nhân viên).");
  EXPECT_EQ(s.login(waiter, "1234").json()["pin_warning"],
            "PIN là dãy số liên tiếp (như 1234) rất dễ đoán — nên đổi PIN (Quản lý → Nhân viên).");
}

// Walks one member through two locks and a reset. The clock steps matter twice, because they let
// the lock run out and also refill the device's bucket of five sign-ins.
TEST(SignIn, WrongPINsLockTheMemberWithAGrowingWaitAndARightPINResets) {
  SigninServer s;
  int64_t waiter = s.addStaff("An", "waiter", kWaiterPIN);
  // From the server machine: the lock answers before the device's sign-in bucket is asked.
  auto login = [&](const std::string& pin) { return s.login(waiter, pin); };
  // A failed ASSERT inside the lambda leaves only the lambda, so the test itself carries on with
  // the next step.
  auto wrongTimes = [&](int n) {
    for (int i = 0; i < n; ++i) {
      Reply r = login("0000");
      ASSERT_EQ(r.status, 401) << i << r.body;
      ASSERT_EQ(r.error(), "bad_pin");
      ASSERT_EQ(r.message(), "Sai mã PIN");
    }
  };
  wrongTimes(5);
  Reply held = login(kWaiterPIN);  // the right PIN is not even checked while locked
  EXPECT_EQ(held.status, 429);
  EXPECT_EQ(held.error(), "locked");
  EXPECT_EQ(held.message(), lockText("60 giây"));
  EXPECT_TRUE(held.setCookie().empty());
  // The message gives the time left, not the full length: 60 - 30 = 30 s.
  s.clock.advance(30s);
  EXPECT_EQ(login(kWaiterPIN).message(), lockText("30 giây"));

  s.clock.advance(31s);  // the lock ran out: five more wrong PINs lock for 2 minutes
  wrongTimes(5);
  EXPECT_EQ(login(kWaiterPIN).message(), lockText("2 phút"));
  // 90 s into the 120 s lock leaves 30 s, and being under 90 s it is shown in seconds again.
  s.clock.advance(90s);
  EXPECT_EQ(login(kWaiterPIN).message(), lockText("30 giây"));

  // 121 s after the second lock began, so it is over. One miss followed by the right PIN then
  // shows that success clears a partial count together with the earlier lockouts.
  s.clock.advance(31s);
  wrongTimes(1);
  ASSERT_EQ(login(kWaiterPIN).status, 200);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM auth_failures"), 0) << "a right PIN forgets the key";
  // The bucket holds five sign-ins and the single miss above used one; the right PIN gave its own
  // back. Without these 10 s only four would be left, and the fifth wrong PIN would be answered as
  // rate limited instead of wrong.
  s.clock.advance(10s);  // the device's sign-in bucket refills
  wrongTimes(5);
  EXPECT_EQ(login(kWaiterPIN).message(), lockText("60 giây")) << "the backoff starts over";
  // A client on this machine is only ever counted per member.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM auth_failures WHERE key LIKE 'ip:%'"), 0);
}

// The same promise as for the bare gate, now through real requests: 24 shots at one member give
// exactly five answers about the PIN and 19 refusals.
TEST(SignIn, ParallelWrongPINsFromOneDeviceNeverGetMoreGuessesThanThePolicy) {
  SigninServer s;
  int64_t waiter = s.addStaff("An", "waiter", kWaiterPIN);
  constexpr int kShots = 24;
  std::atomic<int> ready{0}, badPIN{0}, locked{0}, other{0};
  std::vector<std::thread> shooters;
  for (int i = 0; i < kShots; ++i)
    shooters.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kShots) std::this_thread::yield();
      // Gives "9100" to "9123", so each shot is a different PIN and none of them is the waiter's.
      Reply r = s.login(waiter, "9" + std::to_string(100 + i));
      if (r.status == 401 && r.error() == "bad_pin") ++badPIN;
      else if (r.status == 429 && (r.error() == "locked" || r.error() == "rate_limited")) ++locked;
      else ++other;
    });
  for (auto& t : shooters) t.join();
  EXPECT_EQ(badPIN.load(), staff::kStaffLockout.threshold);
  EXPECT_EQ(locked.load(), kShots - staff::kStaffLockout.threshold);
  EXPECT_EQ(other.load(), 0);
  // One lockout, not several: the refused shots were not counted as failures, so a burst cannot
  // lengthen the wait. The key joins the member with the device, which is why the member can still
  // sign in elsewhere.
  EXPECT_EQ(s.count("SELECT lockouts FROM auth_failures WHERE key = '" + deviceMemberKey(waiter, "127.0.0.1") + "'"), 1);
  EXPECT_EQ(s.login(waiter, kWaiterPIN).message(), lockText("60 giây"));
  EXPECT_EQ(s.login(waiter, kWaiterPIN, "127.0.0.40").status, 200) << "the member signs in on another device";
}

// Each loopback source address plays a separate device. Three of them guess in different ways, and
// the cases below check that devices without a guess are not held up.
TEST(SignIn, AGuessingDeviceLocksItselfAndNeverTheOwnerOnADeviceThatHasNotGuessed) {
  SigninServer s;
  int64_t owner = s.addStaff("Lan", "owner", kOwnerPIN);
  int64_t cashier = s.addStaff("Minh", "cashier", kCashierPIN);
  // Sends no session cookie, so the server has only the sender's address to count the guesses
  // under.
  auto kioskExit = [&](const std::string& pin, const std::string& from) {
    return testkit::httpCall(s.port(), "POST", "/api/kiosk/exit", json{{"pin", pin}}.dump(), "", {}, from);
  };
  // A stranger with no cookie: five kiosk-exit guesses, then its own lock.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(kioskExit("111111", "127.0.0.5").status, 403) << i;
  EXPECT_EQ(kioskExit(kOwnerPIN, "127.0.0.5").message(), lockText("60 giây"));
  // The shop's owner allowance is spent: a second stranger gets one guess, then waits for the shop.
  EXPECT_EQ(s.login(owner, "000000", "127.0.0.6").status, 401);
  EXPECT_EQ(s.login(owner, kOwnerPIN, "127.0.0.6").message(), lockText("60 giây"));
  // A third guesses the cashier: the sixth try names the lock, not the device's sign-in rate.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(s.login(cashier, "0000", "127.0.0.7").status, 401) << i;
  // The five misses emptied this device's sign-in bucket and also locked the member on it, so both
  // refusals would apply. The lock has to answer first, because its message tells the real wait.
  Reply sixth = s.login(cashier, kCashierPIN, "127.0.0.7");
  EXPECT_EQ(sixth.error(), "locked");
  EXPECT_EQ(sixth.message(), lockText("60 giây"));

  struct Case {
    const char* name;
    std::function<Reply()> call;
    int status;
  } cases[] = {
      {"owner sign-in on a clean device", [&] { return s.login(owner, kOwnerPIN, "127.0.0.8"); }, 200},
      {"owner sign-in on the server machine", [&] { return s.login(owner, kOwnerPIN); }, 200},
      {"kiosk exit on the server machine", [&] { return kioskExit(kOwnerPIN, "127.0.0.1"); }, 200},
      {"kiosk exit on a clean device", [&] { return kioskExit(kOwnerPIN, "127.0.0.9"); }, 200},
      {"the cashier on another device", [&] { return s.login(cashier, kCashierPIN, "127.0.0.10"); }, 200},
  };
  // The calls are stored as functions so that they run only here, with the shop's allowance spent
  // and the cashier locked on another device.
  for (const auto& c : cases) EXPECT_EQ(c.call().status, c.status) << c.name;

  // One second past the 60 s of both the shop's lock and the cashier's. The devices that guessed
  // can sign in again without any other reset.
  s.clock.advance(61s);
  EXPECT_EQ(s.login(owner, kOwnerPIN, "127.0.0.6").status, 200);
  EXPECT_EQ(s.login(cashier, kCashierPIN, "127.0.0.7").status, 200);
}

// Two buckets limit sign-ins: one per device with five tokens and one more every 10 s, and one for
// the whole server with 30 tokens and one more every second. The clock stands still inside the
// loops, so nothing refills there.
TEST(SignIn, AFloodingDeviceSpendsOnlyItsOwnSignInsAndTheSharedBucketStillHolds) {
  SigninServer s;
  int64_t cashier = s.addStaff("Minh", "cashier", kCashierPIN);
  const std::string rateLimited = "Quá nhiều lần đăng nhập, đợi một phút rồi thử lại";
  // Bogus sign-ins from one device, all at one instant: five are checked, the rest cost nothing.
  for (int i = 0; i < 60; ++i) {
    // A new member id each time keeps the member locks out of play, so the refusals after the
    // fifth can come only from the device's bucket.
    Reply r = s.login(1000 + i, "0000", "127.0.0.2");
    ASSERT_EQ(r.status, i < 5 ? 401 : 429) << i;
    if (i >= 5) {
      ASSERT_EQ(r.message(), rateLimited) << i;
    }
  }
  EXPECT_EQ(s.login(cashier, kCashierPIN, "127.0.0.3").status, 200) << "another device still signs in";
  // 10 s bring back exactly one token: the first sign-in is checked and the second is refused.
  s.clock.advance(10s);
  EXPECT_EQ(s.login(1000, "0000", "127.0.0.2").status, 401) << "one more every 10 s";
  EXPECT_EQ(s.login(1000, "0000", "127.0.0.2").error(), "rate_limited");
  // A right PIN gives its token back: a till signing staff in and out is never held up.
  for (int i = 0; i < 12; ++i) ASSERT_EQ(s.login(cashier, kCashierPIN, "127.0.0.4").status, 200) << i;

  // Guesses spread over many devices still meet the one shared bucket: 30 at once, then one a second.
  s.clock.advance(60s);
  int checked = 0, limited = 0;
  // Ten devices with five tries each stay within their own buckets, so only the shared one can
  // refuse: 50 tries against 30 tokens leave 20 refused.
  for (int d = 10; d < 20; ++d)
    for (int i = 0; i < 5; ++i) {
      // The ids run from 2100 to 2194 without a repeat, so no member is guessed twice and no lock
      // mixes with the rate limit.
      Reply r = s.login(2000 + d * 10 + i, "0000", "127.0.0." + std::to_string(d));
      checked += r.status == 401;
      limited += r.error() == "rate_limited";
    }
  EXPECT_EQ(checked, 30);
  EXPECT_EQ(limited, 20);
  // The price of the shared bucket: once it is empty, even a right PIN on an unused device has to
  // wait until a token returns.
  EXPECT_EQ(s.login(cashier, kCashierPIN, "127.0.0.30").message(), rateLimited);
  s.clock.advance(1s);
  EXPECT_EQ(s.login(cashier, kCashierPIN, "127.0.0.30").status, 200);
}

// The handler is called directly so that the request can carry a shop-network address.
TEST(SignIn, FifteenWrongPINsFromOneShopAddressLockItForEveryMember) {
  testkit::FakeClock clock;
  testkit::TestServer s;
  s.st->SetClock(clock);
  std::vector<int64_t> ids;
  for (const char* name : {"A", "B", "C", "D", "E"}) ids.push_back(staff::CreateStaff(*s.st, name, "waiter", "3857"));
  http::Handler h = s->handler();
  auto login = [&](int64_t id, const std::string& pin, const std::string& ip) {
    http::Request r = testkit::makeRequest("POST", "/api/login", json{{"staff_id", id}, {"pin", pin}}.dump());
    r.remote_ip = ip;
    return h(r);
  };
  // Four members, at most four misses each: no member is locked, the address collects fifteen
  // (10 s apart, as the device's own sign-in bucket lets them through).
  int shots = 0;
  // Gives 4 + 4 + 4 + 3 = 15 misses. Each member stays under the limit of five, while the address
  // reaches its own limit of fifteen.
  for (int m = 0; m < 4; ++m)
    for (int i = 0; i < 4 && shots < 15; ++i, ++shots) {
      clock.advance(10s);
      ASSERT_EQ(login(ids[m], "0000", "192.168.1.20").status, 401);
    }
  // The fifth member has no misses and sends the right PIN, so only the address can be the reason
  // for the refusal.
  http::Response held = login(ids[4], "3857", "192.168.1.20");
  EXPECT_EQ(held.status, 429);
  EXPECT_EQ(json::parse(held.body)["message"], lockText("60 giây"));
  // Another device of the shop signs the same member in.
  EXPECT_EQ(login(ids[4], "3857", "192.168.1.21").status, 200);
}

// A session token is only as good as its random bytes, so sign-in has to stop when the source
// fails, even though the PIN was right.
TEST(SignIn, AFailingRandomSourceAnswers500AndMakesNoSession) {
  SigninServer s;
  int64_t waiter = s.addStaff("An", "waiter", kWaiterPIN);
  // Two ways to fail: the source throws, or it quietly returns half of the bytes asked for. The
  // second needs a length check, because a short result would otherwise become a weaker token
  // without any error.
  for (auto random : std::vector<std::function<std::string(size_t)>>{
           [](size_t) -> std::string { throw std::runtime_error("getrandom: no entropy"); },
           [](size_t n) { return std::string(n / 2, 'x'); }}) {
    s->Random = random;
    Reply r = s.login(waiter, kWaiterPIN);
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_EQ(r.error(), "internal");
    EXPECT_EQ(r.message(), "Lỗi hệ thống, vui lòng thử lại");
    EXPECT_TRUE(r.setCookie().empty());
  }
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM sessions"), 0);
  // Clearing the hook puts the normal source back. The sign-in that follows shows that the
  // failures left nothing behind that blocks the member.
  s->Random = nullptr;
  EXPECT_EQ(s.login(waiter, kWaiterPIN).status, 200);
}

// Two limits end a session: 12 hours without use and 7 days in all. Using one keeps the first away
// but not the second.
TEST(Sessions, IdleAndAbsoluteLimitsAndOversizedCookies) {
  SigninServer s;
  int64_t waiter = s.addStaff("An", "waiter", kWaiterPIN);
  std::string idle = s.login(waiter, kWaiterPIN).token();
  // This sign-in sends no earlier token, so it adds a second session for the same member instead
  // of replacing the first.
  std::string busy = s.login(waiter, kWaiterPIN).token();
  s.clock.advance(11h);
  // This request is the use that keeps the session alive: at 12 h 1 s it has been idle for 1 h 1 s
  // only, while the other one has passed the limit.
  ASSERT_EQ(s.call("GET", "/api/me", nullptr, busy).status, 200);
  s.clock.advance(1h + 1s);  // idle 12 h 1 s
  Reply r = s.call("GET", "/api/me", nullptr, idle);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.message(), kExpired);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM sessions"), 1) << "the idle session is deleted when presented";
  ASSERT_EQ(s.call("GET", "/api/me", nullptr, busy).status, 200);
  // Used every 11 hours, the session still ends 7 days after sign-in.
  for (int h = 12; h + 11 <= 168; h += 11) {
    s.clock.advance(11h);
    ASSERT_EQ(s.call("GET", "/api/me", nullptr, busy).status, 200) << h;
  }
  s.clock.advance(11h);
  EXPECT_EQ(s.call("GET", "/api/me", nullptr, busy).message(), kExpired);

  std::string fresh = s.login(waiter, kWaiterPIN).token();
  // 64 characters plus 65 more make a token far longer than a real one. It is answered like an
  // expired session, not with a server error.
  EXPECT_EQ(s.call("GET", "/api/me", nullptr, fresh + std::string(65, 'a')).message(), kExpired);
}

// An owner's sensitive routes need a PIN typed within the last 1800 s. Confirming it renews that
// window on the same session, without a new sign-in.
TEST(Sessions, ConfirmingThePINRenewsTheOwnersSensitiveAccess) {
  SigninServer s;
  int64_t owner = s.addStaff("Lan", "owner", kOwnerPIN);
  int64_t waiter = s.addStaff("An", "waiter", kWaiterPIN);
  std::string token = s.login(owner, kOwnerPIN).token();
  // The caller's own session survives this, because the same token is used again below and is told
  // to confirm the PIN, not that it has expired.
  ASSERT_EQ(s.call("POST", "/api/auth/logout-all", json::object(), token).status, 200);
  // 31 minutes is just past the 30-minute window, yet well within the idle limit, so only the
  // fresh PIN is missing.
  s.clock.advance(31min);
  Reply stale = s.call("POST", "/api/auth/logout-all", json::object(), token);
  EXPECT_EQ(stale.status, 403);
  EXPECT_EQ(stale.error(), "reauth_required");
  EXPECT_EQ(stale.message(), "Nhập lại PIN chủ quán để tiếp tục");
  EXPECT_EQ(s.call("GET", "/api/auth/sessions", nullptr, token).status, 200) << "level 5 needs no fresh PIN";
  EXPECT_EQ(s.call("GET", "/api/me", nullptr, token).json()["pin_fresh_s"], 0);

  Reply wrong = s.call("POST", "/api/auth/confirm", {{"pin", "000000"}}, token);
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.message(), "Sai mã PIN");
  // A wrong confirmation goes into the same counter as a wrong sign-in on this device, so
  // switching between the two routes gains no extra guesses.
  EXPECT_EQ(s.count("SELECT fails FROM auth_failures WHERE key = '" + deviceMemberKey(owner, "127.0.0.1") + "'"), 1);
  Reply ok = s.call("POST", "/api/auth/confirm", {{"pin", kOwnerPIN}}, token);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json(), (json{{"ok", true}}));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM auth_failures WHERE key <> 'owner:shop'"), 0) << "the shop's allowance comes back with time";
  EXPECT_EQ(s.call("GET", "/api/me", nullptr, token).json()["pin_fresh_s"], 1800);
  EXPECT_EQ(s.call("POST", "/api/auth/logout-all", json::object(), token).status, 200);

  // Any role may confirm; a waiter's confirmation locks like a sign-in.
  std::string w = s.login(waiter, kWaiterPIN).token();
  // The waiter's sign-in just before left no misses, so these five are the whole allowance and the
  // right PIN after them is refused.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(s.call("POST", "/api/auth/confirm", {{"pin", "0000"}}, w).status, 401);
  Reply held = s.call("POST", "/api/auth/confirm", {{"pin", kWaiterPIN}}, w);
  EXPECT_EQ(held.status, 429);
  EXPECT_EQ(held.message(), lockText("60 giây"));
  // The waiter is still locked here, yet a body that is not an object is reported as such: its
  // shape is checked before the lock.
  EXPECT_EQ(s.call("POST", "/api/auth/confirm", json::array({1}), w).error(), "bad_json");
}

// Calls ownerApproved directly with an action that records who approved, which shows both whether
// the action ran and whose PIN matched.
TEST(OwnerApproval, WrongCodesCountUnderTheAskerAndLock) {
  testkit::FakeClock clock;
  testkit::TestServer s;
  s.st->SetClock(clock);
  int64_t owner = staff::CreateStaff(*s.st, "Lan", "owner", kOwnerPIN);
  int64_t waiter = staff::CreateStaff(*s.st, "An", "waiter", kWaiterPIN);
  int64_t approver = 0;
  http::Request from = testkit::makeRequest("POST", "/api/orders/1/discount");
  auto ask = [&](const std::string& code) {
    // An empty result means the action ran. A response means it was refused beforehand, and an
    // error from the action itself comes out as an exception.
    return ownerApproved(*s.st, from, ownerKey(waiter), [&] { approver = staff::ApproveAsOwner(*s.st, code).id; });
  };
  EXPECT_FALSE(ask(kOwnerPIN).has_value());
  EXPECT_EQ(approver, owner);
  for (const std::string code : {"", "", "RA-123456"}) {
    try {
      ask(code);
      ADD_FAILURE() << "approved " << code;
    } catch (const base::Error& e) {
      EXPECT_TRUE(e.Is(staff::ErrOwnerPIN));
      EXPECT_EQ(http::storeError(e).status, 403);
    }
  }
  // Three codes were refused but only one was counted, the one that begins with RA-. The two empty
  // ones say nothing about the PIN.
  EXPECT_EQ(s->Store.Read([&](db::Reader& r) {
    return r.QueryInt("SELECT fails FROM auth_failures WHERE key = 'owner:" + std::to_string(waiter) + "'").value_or(0);
  }),
            1)
      << "an empty code is no guess";
  // One counted code plus these four make five, so the waiter's key is locked for the next call.
  for (int i = 0; i < 4; ++i) EXPECT_THROW(ask("111111"), base::Error);
  // Still holds the owner's id from the first approval. Without this reset the check at the end
  // could not show that the action was skipped.
  approver = 0;
  auto held = ask(kOwnerPIN);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->status, 429);
  EXPECT_EQ(json::parse(held->body)["message"], lockText("60 giây"));
  EXPECT_EQ(approver, 0) << "the action does not run while locked";
}

// Guesses at an owner's PIN add up across three routes: three approvals, one sign-in and one
// confirmation make five. No route alone reaches the limit, so the lock that follows can come only
// from the shop's key.
TEST(OwnerApproval, AnOwnersPINCountsUnderTheShopsKeyAtSignInAndConfirmationToo) {
  SigninServer s;
  int64_t owner = s.addStaff("Lan", "owner", kOwnerPIN);
  int64_t waiter = s.addStaff("An", "waiter", kWaiterPIN);
  std::string ownerToken = s.login(owner, kOwnerPIN).token();
  http::Request phone = testkit::makeRequest("POST", "/api/orders/1/discount");
  for (int i = 0; i < 3; ++i)
    EXPECT_THROW(ownerApproved(*s.st, phone, ownerKey(waiter), [&] { ApproveAsOwner(*s.st, "111111"); }), base::Error);
  EXPECT_EQ(s.login(owner, "000000", "127.0.0.2").status, 401);
  EXPECT_EQ(s.call("POST", "/api/auth/confirm", {{"pin", "000000"}}, ownerToken).status, 401);
  // Five guesses at the owner's PIN in all: on a device that guessed it is not compared again.
  EXPECT_EQ(s.login(owner, kOwnerPIN, "127.0.0.2").message(), lockText("60 giây"));
  // This session's device made the wrong confirmation above, so it counts as one that has guessed
  // and waits for the shop too.
  EXPECT_EQ(s.call("POST", "/api/auth/confirm", {{"pin", kOwnerPIN}}, ownerToken).message(), lockText("60 giây"));
  EXPECT_EQ(s.login(owner, kOwnerPIN, "127.0.0.3").status, 200) << "a device that never guessed";
  EXPECT_EQ(s.login(waiter, kWaiterPIN, "127.0.0.4").status, 200) << "another member's PIN is no owner's";
  s.clock.advance(60s);
  EXPECT_EQ(s.login(owner, kOwnerPIN, "127.0.0.2").status, 200);
  // The right PIN removed this device's own count, while the shop's row stays. Otherwise one
  // successful sign-in would hand a fresh allowance to the devices that are still guessing.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM auth_failures WHERE key = 'owner@127.0.0.2'"), 0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM auth_failures WHERE key = 'owner:shop'"), 1) << "it comes back with time";
}

}  // namespace
}  // namespace brimvex::staff
