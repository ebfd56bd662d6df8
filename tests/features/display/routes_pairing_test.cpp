// Pairing a display over real loopback HTTP: the cookie, codes that pair once, the lockout, the
// device format, unpairing, and the hello limit that keeps a flood away from the real codes and
// the staff screens' stream slots.
#include <gtest/gtest.h>

#include "features/display/registry.h"
#include "features/display/pairing.h"
#include "display_fixture.h"

namespace brimvex::display {
namespace {

using namespace std::chrono_literals;

// The full header is compared, so a changed attribute fails. 157680000 seconds are five years of
// 365 days, and the Path keeps browsers from sending the cookie to the staff routes.
TEST(DisplayPairing, TheCookieIsLongLivedAndOnlyForTheScreenPaths) {
  DisplayShop s;
  Reply h = s.hello();
  ASSERT_EQ(h.status, 200) << h.body;
  std::string token = DisplayShop::tokenOf(h);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(h.setCookie(),
            "brimvex_display=" + token + "; Path=/api/display/screen; Max-Age=157680000; HttpOnly; SameSite=Strict");
  EXPECT_EQ(h.json()["paired"], false);
  std::string code = h.json()["code"];
  // Only the token's hash is stored, once paired.
  ASSERT_EQ(s.call("POST", "/api/display/pair", {{"code", code}, {"device", kTill}}, s.cashier).status, 200);
  // The pair of queries shows that the stored value is the hash and that the token itself is not
  // there.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM display_pairings WHERE token_hash = '" + hashToken(token) + "'"), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM display_pairings WHERE token_hash = '" + token + "'"), 0);
}

TEST(DisplayPairing, ACodePairsOnceAndTheDisplayThenFollowsTheTill) {
  DisplayShop s;
  Reply h = s.hello();
  std::string token = DisplayShop::tokenOf(h), code = h.json()["code"];
  // The token is still waiting, so the hello gives back the same code and sets no new cookie.
  Reply again = s.hello(token);
  EXPECT_EQ(again.json()["code"], code) << "a reload shows the same code";
  EXPECT_EQ(again.setCookie(), "");
  EXPECT_EQ(s.view(token), (json{{"paired", false}, {"code", code}}));

  // The guess switches to 000001 when the real code happens to be 000000, so it is certain to be
  // wrong.
  Reply wrong = s.call("POST", "/api/display/pair", {{"code", code == "000000" ? "000001" : "000000"}, {"device", kTill}},
                       s.cashier);
  EXPECT_EQ(wrong.status, 404);
  EXPECT_EQ(wrong.error(), "bad_code");
  EXPECT_EQ(wrong.message(), "Mã không đúng hoặc đã hết hạn — xem mã mới trên màn hình khách");

  // Blanks around the code are trimmed. The failed guess before it must not have used up the real
  // code.
  Reply paired = s.call("POST", "/api/display/pair", {{"code", " " + code + " "}, {"device", kTill}}, s.cashier);
  ASSERT_EQ(paired.status, 200) << paired.body;
  EXPECT_EQ(paired.json(), (json{{"ok", true}, {"displays", 1}}));
  Reply used = s.call("POST", "/api/display/pair", {{"code", code}, {"device", kTill}}, s.cashier);
  EXPECT_EQ(used.error(), "bad_code") << "the same till cannot use a code twice";

  EXPECT_EQ(s.hello(token).json(), (json{{"paired", true}}));
  EXPECT_EQ(s.view(token)["phase"], "idle");
  // The status is asked per till: the paired one counts one display, the other none.
  EXPECT_EQ(s.call("GET", std::string("/api/display/status?device=") + kTill, nullptr, s.cashier).json(),
            (json{{"paired", true}, {"displays", 1}}));
  EXPECT_EQ(s.call("GET", std::string("/api/display/status?device=") + kOtherTill, nullptr, s.cashier).json(),
            (json{{"paired", false}, {"displays", 0}}));
}

TEST(DisplayPairing, ExpiredCodesAndTypedBlanksAnswerBadCode) {
  DisplayShop s;
  Reply h = s.hello();
  std::string token = DisplayShop::tokenOf(h), code = h.json()["code"];
  // A blank in the middle is not removed, unlike those at the ends, so 123 456 is a wrong code.
  Reply blank = s.call("POST", "/api/display/pair",
                       {{"code", code.substr(0, 3) + " " + code.substr(3)}, {"device", kTill}}, s.cashier);
  EXPECT_EQ(blank.error(), "bad_code");
  // One second past the ten minutes a code lives. The test clock is moved by hand, so nothing
  // waits.
  s.clock.advance(10min + 1s);
  EXPECT_EQ(s.call("POST", "/api/display/pair", {{"code", code}, {"device", kTill}}, s.cashier).error(), "bad_code");
  Reply fresh = s.hello(token);
  EXPECT_NE(DisplayShop::tokenOf(fresh), "") << "an expired code brings a new token";
  EXPECT_NE(DisplayShop::tokenOf(fresh), token);
}

// After five wrong codes even the right one gets 429, so the lock is checked before the code is
// looked at. The 61 seconds outlast the lock but stay well within the ten minutes of the code,
// which lets the last call prove that the code survived.
TEST(DisplayPairing, WrongCodesLockTheCashierOut) {
  DisplayShop s;
  std::string code = s.hello().json()["code"];
  std::string wrong = code == "000000" ? "000001" : "000000";
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(s.call("POST", "/api/display/pair", {{"code", wrong}, {"device", kTill}}, s.cashier).error(), "bad_code");
  Reply locked = s.call("POST", "/api/display/pair", {{"code", code}, {"device", kTill}}, s.cashier);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.error(), "locked");
  // rfind from position 0 tests for a prefix; the waiting time that follows is left unchecked.
  EXPECT_EQ(locked.message().rfind("Nhập sai mã quá nhiều lần, thử lại sau ", 0), 0u) << locked.message();
  s.clock.advance(61s);
  EXPECT_EQ(s.call("POST", "/api/display/pair", {{"code", code}, {"device", kTill}}, s.cashier).status, 200)
      << "the code was not used up while locked";
}

TEST(DisplayPairing, RefusesBadDevicesAndStaffWhoCannotTakePayment) {
  DisplayShop s;
  std::string code = s.hello().json()["code"];
  // In turn: seven characters where eight are needed, one over the limit of 64, a dot, and a
  // letter outside ASCII. Status must refuse the same ids as pairing.
  for (const std::string& device : {std::string("till-01"), std::string(65, 'a'), std::string("till.0123456"),
                                    std::string("till-Đ012345")}) {
    EXPECT_EQ(s.call("POST", "/api/display/pair", {{"code", code}, {"device", device}}, s.cashier).error(), "invalid")
        << device;
    EXPECT_EQ(s.call("GET", "/api/display/status?device=" + device, nullptr, s.cashier).status, 400) << device;
  }
  // A missing device is refused like a malformed one.
  EXPECT_EQ(s.call("POST", "/api/display/pair", {{"code", code}}, s.cashier).error(), "invalid");
  EXPECT_EQ(s.call("POST", "/api/display/pair", {{"code", code}, {"device", kTill}}, s.waiter).status, 403);
  EXPECT_EQ(s.call("POST", "/api/display/pair", {{"code", code}, {"device", kTill}}, s.cashier).status, 200)
      << "refused requests did not use the code";
}

TEST(DisplayPairing, UnpairingRemovesEveryDisplayOfTheTillAndTheyAskForNewCodes) {
  DisplayShop s;
  std::string a = s.pairedDisplay(), b = s.pairedDisplay(), c = s.pairedDisplay();
  std::string other = s.pairedDisplay(kOtherTill);
  int woken = 0;
  // Listens on display b under its token's hash, the key the registry uses. The callback refers to
  // a local variable, so stop() must run before that goes out of scope.
  auto stop = s->state<display::Displays>().subscribe(hashToken(b), [&woken] { ++woken; });
  Reply r = s.call("POST", "/api/display/unpair", {{"device", kTill}}, s.cashier);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json(), (json{{"ok", true}, {"removed", 3}}));
  // Woken exactly once, and already when the unpair answer has arrived.
  EXPECT_EQ(woken, 1);
  stop();
  for (const auto& t : {a, b, c}) {
    Reply v = s.screen("GET", "/api/display/screen/view", t);
    EXPECT_EQ(v.status, 401);
    EXPECT_EQ(v.error(), "unpaired");
    EXPECT_EQ(v.message(), "Màn hình chưa được kết nối");
    // The old token is no longer known, so a hello with it starts again as unpaired.
    EXPECT_EQ(s.hello(t).json()["paired"], false);
  }
  EXPECT_EQ(s.view(other)["paired"], true);
}

// Two limits are tested in a row, both per client address: first how many hellos get through, then
// how many streams unpaired displays may hold. The other address stands for a real display that
// must not suffer from the flood.
TEST(DisplayPairing, AHelloFloodIsLimitedPerAddressAndPendingStreamsNeverTakeStaffSlots) {
  DisplayShop s;
  std::string real = s.hello("", "127.0.0.2").json()["code"];
  std::vector<std::string> tokens;
  int limited = 0;
  // The clock stands still during the loop, so no allowance comes back: 10 of the 40 pass and 30
  // are refused.
  for (int i = 0; i < 40; ++i) {
    Reply h = s.hello("", "127.0.0.9");
    if (h.status == 429) {
      ++limited;
      EXPECT_EQ(h.error(), "rate_limited");
      continue;
    }
    tokens.push_back(DisplayShop::tokenOf(h));
  }
  EXPECT_EQ(tokens.size(), 10u);
  EXPECT_EQ(limited, 30);
  // The ten that passed plus the real display; refused hellos leave no pending code.
  EXPECT_EQ(s->state<display::Displays>().pendingCount(), 11u);
  EXPECT_EQ(s.call("POST", "/api/display/pair", {{"code", real}, {"device", kTill}}, s.cashier).status, 200)
      << "the real code survived the flood";

  // The flooding address holds its pending streams in a small pool of their own.
  std::vector<std::unique_ptr<testkit::RawClient>> held;
  std::string got;
  int opened = 0, refused = 0;
  // The clients are kept in held so that earlier streams stay open while later ones are tried. Of
  // the ten, four are let in and six refused.
  for (const auto& t : tokens) {
    held.push_back(s.stream("/api/display/screen/events", "brimvex_display=" + t, "127.0.0.9", got));
    opened += got.find("event: hello") != std::string::npos;
    refused += got.find("too_many_streams") != std::string::npos;
  }
  EXPECT_EQ(opened, 4);
  EXPECT_EQ(refused, 6);
  // Four display streams are open at this point, yet the shared count is still zero.
  EXPECT_EQ(s->streams.open(), 0) << "no shared slot was taken";
  // Staff streams come from the same address as the flood on purpose: its used-up display pool
  // must not count against them. All twelve are greeted and take shared slots.
  for (int i = 0; i < 12; ++i) {
    held.push_back(s.stream("/api/events", "brimvex_session=" + s.cashier, "127.0.0.9", got));
    EXPECT_NE(got.find("event: hello"), std::string::npos) << i << got;
  }
  EXPECT_EQ(s->streams.open(), 12);
}

}  // namespace
}  // namespace brimvex::display
