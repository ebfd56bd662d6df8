// A kitchen or bar tablet set up by the owner, over real loopback HTTP: it is left a kiosk device
// with no one signed in, works its own station and nothing else, and leaves only with an owner's PIN.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/signin_fixture.h"

namespace brimvex::webapp {
namespace {

using nlohmann::json;
using testkit::Reply;

// Members initialise in declaration order once the SigninServer base is built, so ownerID must
// stay above owner, whose login uses it. Both sessions are open before a test body runs; a
// successful set-up ends the owner's, while the waiter's goes on.
struct Tablet : testkit::SigninServer {
  int64_t ownerID = addStaff("Chủ", "owner", "246813");
  std::string owner = login(ownerID, "246813").token();
  std::string waiter = login(addStaff("An", "waiter", "3857"), "3857").token();

  // The value the answer sets for the cookie, "" when it sets none.
  static std::string cookieSet(const Reply& r, const std::string& name) {
    // The leading line break ties the match to the start of a header line, and the "=" keeps a
    // longer cookie name from matching.
    std::string key = "\r\nSet-Cookie: " + name + "=";
    auto at = r.head.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    // The value ends at the first ";". A cookie that is being cleared has nothing before it, so it
    // gives "" just like one that is not set.
    return r.head.substr(at, r.head.find(';', at) - at);
  }
  Reply asKiosk(const std::string& kiosk, const std::string& method, const std::string& path,
                const json& body = nullptr) {
    // dump() would turn a null body into the text "null", so it is sent as an empty string
    // instead. The cookie goes in as a raw header line and so brings its own line end.
    return send(method, path, body.is_null() ? "" : body.dump(), "", {"", "Cookie: brimvex_kiosk=" + kiosk + "\r\n", {}});
  }
  // Uses up the `owner` token, so a test that needs the owner afterwards has to sign in again. The
  // check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  std::string setUp(const std::string& screen) {
    Reply r = call("POST", "/api/kiosk/station", {{"screen", screen}}, owner);
    EXPECT_EQ(r.status, 200) << r.body;
    return cookieSet(r, "brimvex_kiosk");
  }
};

TEST(KioskStation, SettingUpLeavesTheTabletAKioskWithTheOwnerSignedOut) {
  Tablet s;
  // The refusals come before the successful set-up, since that one ends the owner's session and
  // would turn the 400 below into a 401.
  EXPECT_EQ(s.call("POST", "/api/kiosk/station", {{"screen", "kitchen"}}, s.waiter).status, 403);
  Reply bad = s.call("POST", "/api/kiosk/station", {{"screen", "till"}}, s.owner);
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.message(), "Chọn màn hình BAR, BẾP hoặc TẤT CẢ");

  Reply r = s.call("POST", "/api/kiosk/station", {{"screen", "kitchen"}}, s.owner);
  ASSERT_EQ(r.status, 200) << r.body;
  // The inner braces hold one element and build an array, so stations must be ["kitchen"]; the
  // outer name and value pairs build an object.
  EXPECT_EQ(r.json(), (json{{"screen", "kitchen"}, {"stations", {"kitchen"}}}));
  std::string kiosk = Tablet::cookieSet(r, "brimvex_kiosk");
  ASSERT_EQ(kiosk.size(), 64u);
  EXPECT_EQ(Tablet::cookieSet(r, "brimvex_session"), "");  // cleared on the tablet
  EXPECT_NE(r.head.find("brimvex_kiosk=" + kiosk + "; Path=/; Max-Age="), std::string::npos);
  EXPECT_NE(r.head.find("; HttpOnly; SameSite=Strict"), std::string::npos);
  // Her session on the tablet is over; only the token's hash is kept.
  EXPECT_EQ(s.call("GET", "/api/me", nullptr, s.owner).status, 401);
  // The count is 1 only if the kitchen row exists and its token_hash differs from the cookie's
  // value, so one query covers both.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM kiosk_devices WHERE screen = 'kitchen' AND token_hash <> '" + kiosk + "'"), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action = 'security' AND detail LIKE '%kiosk_setup%'"), 1);

  EXPECT_EQ(s.asKiosk(kiosk, "GET", "/api/kiosk/station").json()["screen"], "kitchen");
  // Without the cookie there is no device to describe, and the answer is 404 rather than a demand
  // to sign in.
  EXPECT_EQ(s.call("GET", "/api/kiosk/station").status, 404);
}

TEST(KioskStation, TheKioskWorksItsStationAndReachesNoBackOfficeRoute) {
  Tablet s;
  s.st.Sql(
      "INSERT INTO categories(id, name, station) VALUES(1, 'Món chính', 'kitchen');"
      "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cơm gà', 45000);");
  int64_t bill = s.call("POST", "/api/orders", {{"table_id", 0}}, s.waiter).json()["id"];
  s.call("POST", "/api/orders/" + std::to_string(bill) + "/items", {{"item_id", 1}}, s.waiter);
  ASSERT_EQ(s.call("POST", "/api/orders/" + std::to_string(bill) + "/send", json::object(), s.waiter).status, 200);
  // count() hands back the number the query selects, so it can fetch an id too. The bill has a
  // single line, which leaves no doubt about the row.
  int64_t line = s.count("SELECT id FROM order_items WHERE order_id = " + std::to_string(bill));
  std::string kiosk = s.setUp("kitchen");

  Reply queue = s.asKiosk(kiosk, "GET", "/api/stations/kitchen/queue");
  ASSERT_EQ(queue.status, 200) << queue.body;
  EXPECT_EQ(queue.json()["tickets"].size(), 1u);
  // 403, not 401: the device is recognised, but the bar is not its station.
  EXPECT_EQ(s.asKiosk(kiosk, "GET", "/api/stations/bar/queue").status, 403);
  Reply done = s.asKiosk(kiosk, "POST", "/api/order-items/" + std::to_string(line) + "/done", json::object());
  ASSERT_EQ(done.status, 200) << done.body;
  // Recorded under the owner who set the tablet up: the device is no staff member.
  EXPECT_EQ(s.count("SELECT done_by FROM order_items WHERE id = " + std::to_string(line)), s.ownerID);

  // These routes answer 401, as they would to a caller with no session: the kiosk cookie does not
  // count as a sign-in here.
  for (std::string path : {"/api/me", "/api/settings", "/api/reports/summary", "/api/reports/bills",
                           "/api/admin/staff", "/api/auth/sessions", "/api/orders/1"}) {
    Reply r = s.asKiosk(kiosk, "GET", path);
    EXPECT_EQ(r.status, 401) << path << " " << r.body;
  }
  // A kiosk cannot move itself to another screen; that takes an owner's session.
  EXPECT_EQ(s.asKiosk(kiosk, "POST", "/api/kiosk/station", {{"screen", "bar"}}).status, 401);
  EXPECT_EQ(s.asKiosk(kiosk, "POST", "/api/orders", {{"table_id", 0}}).status, 401);
  // Anyone else still needs to sign in for the station routes.
  EXPECT_EQ(s.call("GET", "/api/stations/kitchen/queue").status, 401);
  // As long as a real token but never issued, so the right length alone opens nothing.
  EXPECT_EQ(s.asKiosk(std::string(64, 'a'), "GET", "/api/stations/kitchen/queue").status, 401);
  EXPECT_EQ(s.call("GET", "/api/stations/bar/queue", nullptr, s.waiter).status, 200);
}

TEST(KioskStation, LeavingNeedsTheOwnersPINAndEndsTheDevice) {
  Tablet s;
  // Gives the shop a second valid PIN, so that the refusal below is about the role and not about
  // an unknown number.
  s.addStaff("Thu", "cashier", "5821");
  std::string kiosk = s.setUp("all");
  EXPECT_EQ(s.asKiosk(kiosk, "GET", "/api/stations/bar/queue").status, 200);

  EXPECT_EQ(s.asKiosk(kiosk, "POST", "/api/kiosk/exit", json::object()).status, 403);
  Reply cashier = s.asKiosk(kiosk, "POST", "/api/kiosk/exit", {{"pin", "5821"}});
  EXPECT_EQ(cashier.status, 403);
  EXPECT_EQ(cashier.message(), "Sai mã PIN chủ quán");
  // Neither failed attempt has ended the device or cut it off from its stations.
  EXPECT_EQ(s.asKiosk(kiosk, "GET", "/api/stations/kitchen/queue").status, 200);

  Reply out = s.asKiosk(kiosk, "POST", "/api/kiosk/exit", {{"pin", "246813"}});
  ASSERT_EQ(out.status, 200) << out.body;
  // An empty value with an expiry at the epoch makes the browser drop the cookie.
  EXPECT_NE(out.head.find("Set-Cookie: brimvex_kiosk=; Path=/; Expires=Thu, 01 Jan 1970"), std::string::npos);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM kiosk_devices"), 0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action = 'kiosk_exit' AND detail LIKE '%all%'"), 1);
  // The old cookie is nothing now: the tablet shows the sign-in.
  EXPECT_EQ(s.asKiosk(kiosk, "GET", "/api/stations/kitchen/queue").status, 401);
  EXPECT_EQ(s.asKiosk(kiosk, "GET", "/api/kiosk/station").status, 404);
}

}  // namespace
}  // namespace brimvex::webapp
