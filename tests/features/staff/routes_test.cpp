// The owner's staff and session routes over real loopback HTTP: answers, refusals, live events and
// which changes sign a member out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/signin_fixture.h"
#include "features/settings/settings.h"

namespace brimvex::staff {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testkit::Reply;
using testkit::SigninServer;

// Six digits meet the owner minimum that the list reports as owner_pin_min. The five-digit 48291
// in the refusal table is this PIN with its last digit cut off.
constexpr const char* kOwnerPIN = "482913";
// Four digits are enough for a waiter, and this PIN earns no warning: adding Tú with it below
// returns an empty one.
constexpr const char* kWaiterPIN = "3857";

// A signed-in owner and waiter, and a live stream that records what the routes publish.
struct StaffShop : SigninServer {
  // These members initialise in declaration order, so both rows must stay above the logins that
  // use their ids. The order also fixes the ids: Lan becomes 1 and An 2, which the expected list
  // in the first test spells out.
  int64_t owner = addStaff("Lan", "owner", kOwnerPIN);
  int64_t waiter = addStaff("An", "waiter", kWaiterPIN);
  std::string ownerToken = login(owner, kOwnerPIN).token();
  std::string waiterToken = login(waiter, kWaiterPIN).token();
  // The constructor body runs after the member initialisers, so recording starts once both staff
  // rows and both logins exist.
  StaffShop() { record(); }
  // Asks the server rather than the sessions table, so a token whose row still exists but is no
  // longer accepted counts as signed out.
  bool signedIn(const std::string& token) { return call("GET", "/api/me", nullptr, token).status == 200; }
};

TEST(StaffRoutes, ListAddAndUpdate) {
  StaffShop s;
  // The stray spaces must come back collapsed as "Bảo Ngọc" in the list. PIN 1234 is weak but
  // allowed for a cashier, so the answer is 201 with a warning.
  Reply add = s.call("POST", "/api/admin/staff", {{"name", "  Bảo   Ngọc "}, {"role", "cashier"}, {"pin", "1234"}},
                     s.ownerToken);
  ASSERT_EQ(add.status, 201) << add.body;
  int64_t id = add.json()["id"];
  EXPECT_EQ(add.json()["warning"], "PIN là dãy số liên tiếp (như 1234) rất dễ đoán");
  EXPECT_EQ(s.published("staff"), 1);
  // The active flag in an add is ignored: Tú is sent as inactive, yet the list below shows him
  // active.
  Reply plain = s.call("POST", "/api/admin/staff", {{"name", "Tú"}, {"role", "waiter"}, {"pin", "3857"}, {"active", false}},
                       s.ownerToken);
  ASSERT_EQ(plain.status, 201);
  EXPECT_EQ(plain.json()["warning"], "") << plain.body;

  Reply list = s.call("GET", "/api/admin/staff", nullptr, s.ownerToken);
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(list.json()["owner_pin_min"], 6);
  // Among active members the order is by role, owner then cashier then waiter, and not by id: 1,
  // 3, 2, 4.
  EXPECT_EQ(list.json()["staff"], json::parse(R"([{"id":1,"name":"Lan","role":"owner","active":true},)"
                                              R"({"id":3,"name":"Bảo Ngọc","role":"cashier","active":true},)"
                                              R"({"id":2,"name":"An","role":"waiter","active":true},)"
                                              R"({"id":4,"name":"Tú","role":"waiter","active":true}])"));

  // Only the PIN and the active flag are sent. Fields left out of an update keep their stored
  // values.
  Reply upd = s.call("PUT", "/api/admin/staff/" + std::to_string(id), {{"pin", "1111"}, {"active", false}}, s.ownerToken);
  ASSERT_EQ(upd.status, 200) << upd.body;
  EXPECT_EQ(upd.json(), (json{{"ok", true}, {"warning", "PIN toàn một chữ số (như 1111) rất dễ đoán"}}));
  // Two adds and one update make three events, and the audit log must hold the same three rows.
  EXPECT_EQ(s.published("staff"), 3);
  // Deactivation moves a member behind all the active ones. Bảo Ngọc was second in the list and is
  // now last, so back() finds that row.
  EXPECT_EQ(s.call("GET", "/api/admin/staff", nullptr, s.ownerToken).json()["staff"].back()["active"], false);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action = 'staff'"), 3);
}

// One row of the refusal table. asWaiter picks which of the two tokens is sent, and what labels a
// failed expectation.
struct Refusal {
  const char* what;
  const char* method;
  std::string path;
  json body;
  bool asWaiter;
  int status;
  const char* error;
  const char* message;
};

TEST(StaffRoutes, EveryRefusalAnswersItsMessageAndChangesNothing) {
  StaffShop s;
  std::string w = std::to_string(s.waiter);
  std::string o = std::to_string(s.owner);
  // All rows run against one shop, so none may change it for the next. Ids 1 and 2 are taken,
  // which leaves 999 unknown. Where a PIN breaks two rules the length answers first: an owner PIN
  // of 1234 is both short and weak, and gets the six-digit message.
  const Refusal cases[] = {
      {"waiter lists staff", "GET", "/api/admin/staff", nullptr, true, 403, "forbidden", "Bạn không có quyền làm việc này"},
      {"waiter adds", "POST", "/api/admin/staff", {{"name", "X"}, {"role", "waiter"}, {"pin", "3857"}}, true, 403,
       "forbidden", "Bạn không có quyền làm việc này"},
      {"waiter lists sessions", "GET", "/api/auth/sessions", nullptr, true, 403, "forbidden",
       "Bạn không có quyền làm việc này"},
      {"waiter signs others out", "POST", "/api/auth/logout-all", json::object(), true, 403, "forbidden",
       "Bạn không có quyền làm việc này"},
      {"path id 0", "PUT", "/api/admin/staff/0", {{"name", "X"}}, false, 400, "bad_id", "Mã không hợp lệ"},
      {"path id -3", "PUT", "/api/admin/staff/-3", {{"name", "X"}}, false, 400, "bad_id", "Mã không hợp lệ"},
      {"path id 12a", "PUT", "/api/admin/staff/12a", {{"name", "X"}}, false, 400, "bad_id", "Mã không hợp lệ"},
      {"body not an object", "PUT", "/api/admin/staff/" + w, json::array({1}), false, 400, "bad_json",
       "Dữ liệu gửi lên không hợp lệ"},
      {"pin of the wrong type", "POST", "/api/admin/staff", {{"name", "X"}, {"role", "waiter"}, {"pin", 3857}}, false,
       400, "bad_json", "Dữ liệu gửi lên không hợp lệ"},
      {"unknown member", "PUT", "/api/admin/staff/999", {{"name", "X"}}, false, 404, "not_found", "Không tìm thấy"},
      {"pin with a letter", "POST", "/api/admin/staff", {{"name", "X"}, {"role", "waiter"}, {"pin", "38a7"}}, false, 400,
       "invalid", "PIN phải gồm 4–8 chữ số"},
      {"pin of nine digits", "PUT", "/api/admin/staff/" + w, {{"pin", "385738573"}}, false, 400, "invalid",
       "PIN phải gồm 4–8 chữ số"},
      {"owner pin of five", "POST", "/api/admin/staff", {{"name", "X"}, {"role", "owner"}, {"pin", "48291"}}, false, 400,
       "invalid", "PIN chủ quán cần ít nhất 6 chữ số"},
      {"owner pin common", "POST", "/api/admin/staff", {{"name", "X"}, {"role", "owner"}, {"pin", "147258"}}, false,
       400, "invalid", "PIN này rất phổ biến, dễ bị đoán — chọn PIN khác cho chủ quán"},
      {"owner pin weak four", "POST", "/api/admin/staff", {{"name", "X"}, {"role", "owner"}, {"pin", "1234"}}, false,
       400, "invalid", "PIN chủ quán cần ít nhất 6 chữ số"},
      {"unknown role on add", "POST", "/api/admin/staff", {{"name", "X"}, {"role", "chef"}, {"pin", "3857"}}, false, 400,
       "invalid", "Vai trò không hợp lệ"},
      {"unknown role on update", "PUT", "/api/admin/staff/" + w, {{"role", "boss"}}, false, 400, "invalid",
       "Vai trò không hợp lệ"},
      {"blank name", "POST", "/api/admin/staff", {{"name", "   "}, {"role", "waiter"}, {"pin", "3857"}}, false, 400,
       "invalid", "Nhập tên tên nhân viên"},
      {"demote the last owner", "PUT", "/api/admin/staff/" + o, {{"role", "cashier"}}, false, 400, "invalid",
       "Phải còn ít nhất một chủ quán đang hoạt động"},
      {"deactivate the last owner", "PUT", "/api/admin/staff/" + o, {{"active", false}}, false, 400, "invalid",
       "Phải còn ít nhất một chủ quán đang hoạt động"},
      {"promote without a pin", "PUT", "/api/admin/staff/" + w, {{"role", "owner"}}, false, 400, "invalid",
       "Đặt PIN mới (ít nhất 6 số) khi chuyển thành chủ quán"},
  };
  for (const Refusal& c : cases) {
    Reply r = s.call(c.method, c.path, c.body, c.asWaiter ? s.waiterToken : s.ownerToken);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(r.message(), c.message) << c.what;
  }
  // Checked once after the loop, so a stray write by any row fails here without naming the row.
  // The staff count is still the two members from the set-up.
  EXPECT_EQ(s.published("staff"), 0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM staff"), 2);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action IN ('staff', 'security')"), 0);
  // Several refused rows target the waiter with a new PIN or role, changes that would end the
  // waiter's sessions if they were accepted.
  EXPECT_TRUE(s.signedIn(s.waiterToken)) << "a refused change signs nobody out";
  EXPECT_TRUE(s.signedIn(s.ownerToken));

  // Without a token the answer is 401, whereas a waiter sending the same kind of request gets 403.
  Reply anon = s.call("POST", "/api/admin/staff", {{"name", "X"}, {"role", "waiter"}, {"pin", "3857"}});
  EXPECT_EQ(anon.status, 401);
  EXPECT_EQ(anon.message(), "Vui lòng đăng nhập");
  // An owner's PIN entry stays fresh for 30 minutes. At 31 the session itself is still live, so
  // the answer is 403 with reauth_required and not 401.
  s.clock.advance(31min);
  Reply stale = s.call("PUT", "/api/admin/staff/" + w, {{"name", "X"}}, s.ownerToken);
  EXPECT_EQ(stale.status, 403);
  EXPECT_EQ(stale.error(), "reauth_required");
}

TEST(StaffRoutes, WhichChangesSignTheMemberOut) {
  StaffShop s;
  std::string path = "/api/admin/staff/" + std::to_string(s.waiter);
  // A second session for the same member shows that a PIN change ends all of them, not just one.
  std::string otherDevice = s.login(s.waiter, kWaiterPIN).token();

  // Neither a new name nor active=true on a member who is already active touches the sessions.
  ASSERT_EQ(s.call("PUT", path, {{"name", "An Nhiên"}}, s.ownerToken).status, 200);
  ASSERT_EQ(s.call("PUT", path, {{"active", true}}, s.ownerToken).status, 200);
  EXPECT_TRUE(s.signedIn(s.waiterToken)) << "a rename or a re-activation keeps the sessions";

  // A new PIN ends both sessions at once, and the old PIN stops working for later sign-ins.
  ASSERT_EQ(s.call("PUT", path, {{"pin", "5918"}}, s.ownerToken).status, 200);
  EXPECT_FALSE(s.signedIn(s.waiterToken));
  EXPECT_FALSE(s.signedIn(otherDevice));
  EXPECT_EQ(s.login(s.waiter, kWaiterPIN).status, 401);

  // The PIN change ended the earlier tokens, so each further step needs a new sign-in to have a
  // session to lose.
  std::string t = s.login(s.waiter, "5918").token();
  ASSERT_EQ(s.call("PUT", path, {{"role", "waiter"}}, s.ownerToken).status, 200);
  EXPECT_FALSE(s.signedIn(t)) << "any role given signs out, even the same one";

  t = s.login(s.waiter, "5918").token();
  ASSERT_EQ(s.call("PUT", path, {{"active", false}}, s.ownerToken).status, 200);
  EXPECT_FALSE(s.signedIn(t));
  // The PIN is right here, but an inactive member gets the same text as someone who typed a wrong
  // one.
  EXPECT_EQ(s.login(s.waiter, "5918").message(), "Sai mã PIN");

  // Owners changing their own PIN stay on this device only.
  std::string phone = s.login(s.owner, kOwnerPIN).token();
  // The session making the request is spared, while the owner's other session ends.
  Reply own = s.call("PUT", "/api/admin/staff/" + std::to_string(s.owner), {{"pin", "604817"}}, s.ownerToken);
  ASSERT_EQ(own.status, 200) << own.body;
  EXPECT_TRUE(s.signedIn(s.ownerToken));
  EXPECT_FALSE(s.signedIn(phone));
  // Six updates succeeded: the rename, the re-activation, the new PIN, the role, the deactivation
  // and the owner's own PIN.
  EXPECT_EQ(s.published("staff"), 6);
}

TEST(StaffRoutes, DeactivationEndsSessionsEvenWhenTheirDeletionFails) {
  StaffShop s;
  // The trigger aborts every delete on sessions, so the sign-out that follows a deactivation
  // cannot remove the row.
  s.st->Write([](db::Tx& tx) {
    tx.Exec("CREATE TRIGGER keep_sessions BEFORE DELETE ON sessions BEGIN SELECT RAISE(ABORT, 'locked'); END");
  });
  Reply r = s.call("PUT", "/api/admin/staff/" + std::to_string(s.waiter), {{"active", false}}, s.ownerToken);
  // The update must still answer 200, because a failed session clean-up does not undo or fail the
  // deactivation.
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM sessions WHERE staff_id = " + std::to_string(s.waiter)), 1);
  // The row is still there, but a lookup also requires an active member, so the token is dead
  // anyway.
  EXPECT_FALSE(s.signedIn(s.waiterToken));
}

TEST(StaffRoutes, SessionListAndSigningOutEveryOtherDevice) {
  StaffShop s;
  // With the two logins of the set-up this makes three sessions: the owner's, this one and the
  // waiter's.
  std::string tablet = s.login(s.owner, kOwnerPIN).token();
  Reply list = s.call("GET", "/api/auth/sessions", nullptr, s.ownerToken);
  ASSERT_EQ(list.status, 200) << list.body;
  ASSERT_EQ(list.json().size(), 3u);
  int current = 0;
  for (const json& v : list.json()) {
    // Adding up the flags proves that exactly one entry is the caller's, wherever it stands in the
    // list.
    current += v["current"].get<bool>();
    EXPECT_EQ(v["device"], "iPhone");
    EXPECT_EQ(v["ip"], "127.0.0.1");
    EXPECT_FALSE(v.contains("hash"));
  }
  EXPECT_EQ(current, 1);

  Reply out = s.call("POST", "/api/auth/logout-all", json::object(), s.ownerToken);
  ASSERT_EQ(out.status, 200) << out.body;
  // The two removed are the tablet and the waiter: sessions of every member go, except the
  // caller's own.
  EXPECT_EQ(out.json(), (json{{"ok", true}, {"removed", 2}}));
  EXPECT_TRUE(s.signedIn(s.ownerToken));
  EXPECT_FALSE(s.signedIn(tablet));
  EXPECT_FALSE(s.signedIn(s.waiterToken));
  EXPECT_EQ(s.published("sessions"), 1);
  // A repeat finds nothing to remove, yet still succeeds and leaves its own audit row, counting 0
  // sessions.
  EXPECT_EQ(s.call("POST", "/api/auth/logout-all", json::object(), s.ownerToken).json()["removed"], 0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action = 'security' AND "
                    "json_extract(detail, '$.summary') = 'Đăng xuất tất cả thiết bị khác (0 phiên)'"),
            1);
}

}  // namespace
}  // namespace brimvex::staff
