// The bar routes over real loopback HTTP as a waiter, a cashier and the owner: tabs, stored
// bottles, pours and give-backs, expiry by the clock, the masks each role sees, and racing pours.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "testkit/images.h"
#include "testkit/signin_fixture.h"

namespace brimvex::bar {
namespace {

using nlohmann::json;
using testkit::Reply;

// Shared by the owner's login and by the cancel requests that need the owner's approval, so the
// two cannot drift apart.
constexpr const char* kOwnerPIN = "482913";

// A running server with one staff member per role and a small menu. Requests go through HTTP,
// while the state behind them is read straight from the database, so a test can compare what a
// role is shown with what is stored.
struct Bar : testkit::SigninServer {
  std::string owner, waiter, cashier;
  // The whisky id must match the item inserted by the constructor's script. The staff ids are kept
  // because signing in again needs them after the clock has moved.
  int64_t whisky = 1, ownerID = 0, waiterID = 0, cashierID = 0;

  Bar() {
    ownerID = addStaff("Chủ", "owner", kOwnerPIN);
    waiterID = addStaff("An", "waiter", "3857");
    cashierID = addStaff("Minh", "cashier", "2749");
    // Needs the three staff rows added above, since each login goes by staff id.
    signIn();
    st->Write([&](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
          "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1'), (2, 1, 'Bàn 2');"
          "INSERT INTO categories(id, name, station) VALUES(1, 'Rượu', 'bar');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Chivas 18', 1850000);");
    });
  }
  // Sessions end while the clock runs days ahead.
  void signIn() {
    // Overwrites the tokens in place, so requests that read these fields afterwards use the new
    // sessions; a copy taken earlier keeps the old one.
    owner = login(ownerID, kOwnerPIN).token();
    waiter = login(waiterID, "3857").token();
    cashier = login(cashierID, "2749").token();
  }
  Reply as(const std::string& token, const std::string& method, const std::string& path, const json& body = nullptr) {
    return call(method, path, body, token);
  }
  int64_t tab(const json& body) {
    // Opening as the waiter means the reply carries a waiter's masks. A failed open is recorded
    // without stopping the test, and the id then falls back to 0 if the reply has none.
    Reply r = as(waiter, "POST", "/api/tabs", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json().value("id", int64_t(0));
  }
  // A line of the bottle on the bill; its id.
  int64_t sell(int64_t bill, int64_t qty = 1) {
    Reply r = as(waiter, "POST", "/api/orders/" + std::to_string(bill) + "/items", {{"item_id", whisky}, {"qty", qty}});
    EXPECT_EQ(r.status, 200) << r.body;
    // Finds the new line as the highest id on the bill, which holds as long as nothing else adds
    // lines to that bill at the same time.
    return count("SELECT MAX(id) FROM order_items WHERE order_id=" + std::to_string(bill));
  }
  // Table 0 opens an order that occupies no table, so a test can have several open at once.
  int64_t takeaway() { return as(waiter, "POST", "/api/orders", {{"table_id", 0}}).json()["id"]; }
  json bottle(int64_t line, const std::string& phone, const json& more = json::object()) {
    json body{{"order_item_id", line}, {"phone", phone}, {"unit", "pct"}, {"remaining", 70}, {"shelf", "a-03"}};
    // Keys in the extra object replace the defaults, so a test passes just what differs, such as a
    // remaining amount of 15 instead of 70.
    body.update(more);
    Reply r = as(waiter, "POST", "/api/bottles", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json();
  }
  Reply pour(int64_t bottle, int64_t bill, int64_t amount, const std::string& token = "") {
    // The status is left unchecked because many callers expect a refusal. An empty token stands
    // for the waiter.
    return as(token.empty() ? waiter : token, "POST", "/api/bottles/" + std::to_string(bottle) + "/pour",
              {{"order_id", bill}, {"amount", amount}});
  }
  int64_t remaining(int64_t bottle) {
    // Reads the stored amount rather than an API answer, so it also shows whether a refused or
    // cancelled pour changed the bottle.
    return count("SELECT remaining FROM stored_bottles WHERE id=" + std::to_string(bottle));
  }
};

TEST(BarTabs, OpenEditAndListWithTheMasksOfEachRole) {
  Bar s;
  // Recording has to start before the tab is opened, or the order_opened event counted below would
  // be missed.
  s.record();
  Reply opened = s.as(s.waiter, "POST", "/api/tabs",
                      {{"phone", " 0912 345 678 "}, {"id_note", "CCCD 079123456789"},
                       {"preauth_note", "Visa 4111 1111 1111 1111 giữ 2tr"}, {"table_id", 1}});
  ASSERT_EQ(opened.status, 201) << opened.body;
  int64_t bill = opened.json()["id"];
  json tab = opened.json()["tab"];
  // No name was given, so the tab is named after the phone, and that name must be masked as well
  // or it would give the number away.
  EXPECT_EQ(tab["name"], "***5678");
  EXPECT_EQ(tab["phone"], "***5678");
  EXPECT_EQ(tab["id_note"], "CCCD ***6789");
  EXPECT_EQ(tab["preauth_note"], "Visa ***1111 giữ 2tr");
  EXPECT_EQ(s.published("order_opened"), 1);
  // The two fields are protected differently: the phone is stored in full and masked when read,
  // while the note loses its long number before it is stored.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM bar_tabs WHERE phone='0912345678' AND id_note='CCCD ***6789'"), 1);
  EXPECT_EQ(s.count("SELECT table_id FROM orders WHERE id=" + std::to_string(bill)), 1);

  // Sending back the masked phone keeps the number; a table in the edit moves nothing.
  Reply edited = s.as(s.cashier, "PUT", "/api/tabs/" + std::to_string(bill),
                      {{"name", "Anh Tuan"}, {"phone", "***5678"}, {"id_note", "CCCD 079123456789"}, {"table_id", 2}});
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["tab"]["phone"], "***5678");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM bar_tabs WHERE phone='0912345678' AND name='Anh Tuan'"), 1);
  EXPECT_EQ(s.count("SELECT table_id FROM orders WHERE id=" + std::to_string(bill)), 1);
  // The note as a cashier reads it, sent back with an edit, keeps the stored note.
  json shown = s.as(s.cashier, "GET", "/api/tabs").json()[0];
  // Sends the phone and the note back just as the cashier was shown them, as an edit form would
  // after changing another field.
  Reply again = s.as(s.cashier, "PUT", "/api/tabs/" + std::to_string(bill),
                     {{"name", "Anh Tuan"}, {"phone", shown["phone"]}, {"id_note", shown["id_note"]}});
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM bar_tabs WHERE id_note='CCCD ***6789'"), 1);
  // The mask stands for the stored number only when its last four digits agree. 5679 does not
  // match 5678, so the text is treated as a newly typed number and refused.
  EXPECT_EQ(s.as(s.cashier, "PUT", "/api/tabs/" + std::to_string(bill), {{"name", "Anh Tuan"}, {"phone", "***5679"}})
                .message(),
            "Số điện thoại không đúng");

  json mine = s.as(s.owner, "GET", "/api/tabs").json();
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["phone"], "0912345678");
  // Even the owner sees the shortened note here, because the full number was never stored.
  EXPECT_EQ(mine[0]["id_note"], "CCCD ***6789");
  EXPECT_EQ(mine[0]["table"], "Bàn 1");
  json theirs = s.as(s.waiter, "GET", "/api/tabs").json();
  EXPECT_EQ(theirs[0]["phone"], "***5678");
  EXPECT_EQ(s.as(s.waiter, "GET", "/api/orders/" + std::to_string(bill)).json()["tab"]["phone"], "***5678");
  // One opening and two accepted edits make three entries; the refused edit leaves none.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action IN ('tab_open','tab_edit')"), 3);
}

// Staff read a note's words as typed; only a number long enough to be a card or ID is cut to its
// last four, also for a note stored in full before notes were masked on the way in.
TEST(BarTabs, NotesShowTheirWordsAndHideOnlyLongNumbers) {
  Bar s;
  // Neither note has a long number: "500k" has three digits, so both must come back word for word.
  int64_t words = s.tab({{"name", "Anh Tuan"}, {"id_note", "giữ CCCD"}, {"preauth_note", "cọc 500k"}});
  int64_t old = s.tab({{"name", "Chị Lan"}, {"id_note", "x"}});
  s.st->Write([&](db::Tx& tx) {
    // Written directly to the table because the route would shorten the number before storing it.
    tx.Exec("UPDATE bar_tabs SET id_note='CCCD 079123456789 bàn 5' WHERE order_id=?", old);
  });
  for (const std::string& who : {s.waiter, s.cashier}) {
    json tab = s.as(who, "GET", "/api/orders/" + std::to_string(words)).json()["tab"];
    EXPECT_EQ(tab["id_note"], "giữ CCCD");
    EXPECT_EQ(tab["preauth_note"], "cọc 500k");
    // The twelve digits shrink to their last four, while the separate "5" after them stays
    // readable.
    EXPECT_EQ(s.as(who, "GET", "/api/orders/" + std::to_string(old)).json()["tab"]["id_note"], "CCCD ***6789 bàn 5");
  }
  EXPECT_EQ(s.as(s.owner, "GET", "/api/orders/" + std::to_string(old)).json()["tab"]["id_note"],
            "CCCD 079123456789 bàn 5");
  // The masked note sent back with an edit keeps the stored one.
  ASSERT_EQ(s.as(s.cashier, "PUT", "/api/tabs/" + std::to_string(old),
                 {{"name", "Chị Lan"}, {"id_note", "CCCD ***6789 bàn 5"}})
                .status,
            200);
  // Without this rule a cashier's unrelated edit would replace the stored number with its mask and
  // lose the digits for good.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM bar_tabs WHERE id_note='CCCD 079123456789 bàn 5'"), 1);
}

TEST(BarTabs, RefusalsAnswerWithTheirExactMessages) {
  Bar s;
  // The guest that the “ANH TUAN” case collides with, although that case differs in letter case
  // and in the spacing of the phone.
  s.tab({{"name", "Anh Tuan"}, {"phone", "0912345678"}});
  // Occupies table 2 for the table_busy case. Table 9 was never created, which gives not_found
  // instead.
  s.as(s.waiter, "POST", "/api/orders", {{"table_id", 2}});
  struct Case {
    json body;
    int status;
    std::string error, message;
  } cases[] = {
      {{{"name", "  "}}, 400, "invalid", "Nhập tên hoặc số điện thoại khách"},
      {{{"phone", "02838123456"}}, 400, "invalid", "Số điện thoại không đúng"},
      {{{"name", std::string(61, 'a')}}, 400, "invalid", "Tên tối đa 60 ký tự, ghi chú tối đa 120 ký tự"},
      {{{"name", "ANH TUAN"}, {"phone", "0912 345 678"}}, 400, "invalid", "Tab “ANH TUAN” đang mở"},
      {{{"name", "Chị Hoa"}, {"table_id", 9}}, 404, "not_found", ""},
      {{{"name", "Chị Hoa"}, {"table_id", 2}}, 409, "table_busy", ""},
      {{{"name", 5}}, 400, "bad_json", ""},
  };
  for (const auto& c : cases) {
    Reply r = s.as(s.waiter, "POST", "/api/tabs", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << r.body;
    EXPECT_EQ(r.error(), c.error) << c.body;
    // An empty message in the table means that the text is not checked, not that it must be empty.
    if (!c.message.empty()) EXPECT_EQ(r.message(), c.message) << c.body;
  }
  // The one row is the tab opened at the start, so no refusal left a half-made tab behind.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM bar_tabs"), 1);
  // Sixty characters of name and 120 of note are the limits themselves.
  EXPECT_EQ(s.as(s.waiter, "POST", "/api/tabs", {{"name", std::string(60, 'b')}, {"id_note", std::string(120, 'c')}}).status,
            201);
}

// Follows one bottle through its whole life. The amounts run 70, 50, 20, back to 50 after the
// cancel, and finally 0, and each step depends on the one before it.
TEST(BarBottles, RegisterPourTwiceGiveBackOneAndExpireByTheClock) {
  Bar s;
  int64_t bill = s.tab({{"name", "Anh Tuan"}, {"phone", "0912345678"}});
  int64_t line = s.sell(bill);
  // An empty phone takes the tab's number.
  json b = s.bottle(line, "");
  int64_t id = b["id"];
  EXPECT_EQ(b["phone"], "***5678");
  // A bottle measured in percent starts from 100 even though it was handed in with 70 left. This
  // is the ceiling that later give-backs are held to.
  EXPECT_EQ(b["initial"], 100);
  EXPECT_EQ(b["shelf"], "A-03");
  // Without a date in the request the bottle is kept for 90 days, counted from 2026-03-02.
  EXPECT_EQ(b["expires_on"], "2026-05-31");
  // The line sold one bottle and one is already stored from it, so a second cannot be registered.
  EXPECT_EQ(s.as(s.waiter, "POST", "/api/bottles", {{"order_item_id", line}, {"phone", "0912345678"}, {"unit", "pct"}, {"remaining", 50}})
                .message(),
            "Đã gửi đủ 1 chai của dòng này");

  // A separate bill, because a stored bottle is usually poured on a later visit than the one that
  // paid for it.
  int64_t later = s.takeaway();
  Reply first = s.pour(id, later, 20);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["pour"]["before"], 70);
  EXPECT_EQ(first.json()["pour"]["after"], 50);
  // The pour adds a line to the bill but no money, since the bottle was paid for when it was sold.
  EXPECT_EQ(first.json()["order"]["total"], 0);
  ASSERT_EQ(s.pour(id, later, 30).status, 200);
  EXPECT_EQ(s.remaining(id), 20);
  // The upper bound in the message is what is left now, 70 - 20 - 30 = 20, so 21 is one too many.
  EXPECT_EQ(s.pour(id, later, 21).message(), "Rót 1–20%");

  json full = s.as(s.cashier, "GET", "/api/bottles/" + std::to_string(id)).json();
  ASSERT_EQ(full["pours"].size(), 2u);
  // The history runs newest first, so the pour of 30 comes before the pour of 20.
  EXPECT_EQ(full["pours"][0]["amount"], 30);
  EXPECT_EQ(full["left"], "20%");

  // Cancelling the second pour line gives its 30 back and takes it out of the history.
  int64_t pourLine = s.count("SELECT order_item_id FROM bottle_pours WHERE amount=30");
  // The waiter sends the request, and the owner's PIN in the body authorises it.
  Reply cancel = s.as(s.waiter, "POST", "/api/order-items/" + std::to_string(pourLine) + "/cancel",
                      {{"owner_pin", kOwnerPIN}, {"reason", "rót nhầm"}});
  ASSERT_EQ(cancel.status, 200) << cancel.body;
  // 20 left plus the 30 given back makes 50.
  EXPECT_EQ(s.remaining(id), 50);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM bottle_pours"), 1);

  // Past its expiry a bottle cannot be poured until the owner moves the date.
  s.clock.advance(std::chrono::hours(24 * 91));
  // The 91 days bring the date to 2026-06-01, the day after expiry, and end the old sessions.
  // Without new tokens the pour would fail on sign-in instead of on the bottle's date.
  s.signIn();
  EXPECT_EQ(s.pour(id, later, 10).message(), "Chai đã quá hạn gửi (2026-05-31) — chủ quán gia hạn trong Rượu gửi");
  Reply extended = s.as(s.owner, "PUT", "/api/bottles/" + std::to_string(id), {{"remaining", 50}, {"expires_on", "2026-07-01"}});
  ASSERT_EQ(extended.status, 200) << extended.body;
  // Takes exactly what is left, which must also close the bottle: the next check reads its status,
  // and a further pour of 1 is refused.
  EXPECT_EQ(s.pour(id, later, 50).status, 200);
  EXPECT_EQ(s.count("SELECT status = 'finished' FROM stored_bottles WHERE id=" + std::to_string(id)), 1);
  EXPECT_EQ(s.pour(id, later, 1).message(), "Chai này đã hết / đã huỷ");
  // The accepted pours of 20, 30 and 50 are logged. Refused pours add nothing, and cancelling one
  // does not erase its entry.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='bottle_pour'"), 3);
}

TEST(BarBottles, GivingBackNeverFillsPastTheBottle) {
  Bar s;
  int64_t bill = s.takeaway();
  int64_t id = s.bottle(s.sell(bill), "0912345678")["id"];
  ASSERT_EQ(s.pour(id, bill, 30).status, 200);
  // Raises the amount from 40 to 90 while the pour of 30 is still on the bill, so giving it back
  // would reach 120.
  ASSERT_EQ(s.as(s.owner, "PUT", "/api/bottles/" + std::to_string(id), {{"remaining", 90}}).status, 200);
  int64_t pourLine = s.count("SELECT order_item_id FROM bottle_pours");
  ASSERT_EQ(s.as(s.owner, "POST", "/api/order-items/" + std::to_string(pourLine) + "/cancel",
                 {{"owner_pin", kOwnerPIN}, {"reason", "x"}})
                .status,
            200);
  // The sum of 120 is cut to the bottle's initial 100.
  EXPECT_EQ(s.remaining(id), 100);
}

TEST(BarBottles, RegistrationRefusals) {
  Bar s;
  int64_t bill = s.takeaway();
  // Three sold on one line, so that the limit per line can be tried with more than one bottle.
  int64_t line = s.sell(bill, 3);
  struct Case {
    json body;
    std::string message;
  } cases[] = {
      {{{"phone", "***5678"}, {"unit", "pct"}, {"remaining", 70}}, "Số điện thoại khách không đúng"},
      {{{"unit", "shot"}, {"initial", 20}, {"remaining", 21}}, "Số shot còn lại 1–20"},
      {{{"unit", "shot"}, {"initial", 201}, {"remaining", 1}}, "Số shot của chai 1–200"},
      {{{"unit", "pct"}, {"remaining", 0}}, "Phần còn lại 1–100%"},
      {{{"unit", "ml"}, {"remaining", 1}}, "Chọn đơn vị: % hoặc shot"},
      {{{"unit", "pct"}, {"remaining", 5}, {"expires_on", "2026-03-02"}}, "Hạn gửi phải sau hôm nay, tối đa 2 năm"},
      {{{"unit", "pct"}, {"remaining", 5}, {"expires_on", "2028-03-03"}}, "Hạn gửi phải sau hôm nay, tối đa 2 năm"},
      {{{"unit", "pct"}, {"remaining", 5}, {"shelf", std::string(21, 'x')}},
       "Tên tối đa 60, mã kệ tối đa 20, ghi chú tối đa 200 ký tự"},
      {{{"order_item_id", 999}, {"unit", "pct"}, {"remaining", 5}}, "Chọn chai đã bán trên hoá đơn"},
  };
  for (auto c : cases) {
    // A sound line and phone that each case then overrides, so the field named in the case is what
    // causes the refusal.
    json body{{"order_item_id", line}, {"phone", "0912345678"}};
    body.update(c.body);
    Reply r = s.as(s.waiter, "POST", "/api/bottles", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.message(), c.message) << body;
  }
  // The last day before the two-year bound is taken; a removed bottle still counts for its line.
  json kept = s.bottle(line, "0912345678", {{"expires_on", "2028-03-02"}});
  ASSERT_EQ(s.as(s.owner, "PUT", "/api/bottles/" + std::to_string(int64_t(kept["id"])), {{"remove", true}, {"note", "khách lấy về"}})
                .json()["status"],
            "removed");
  // The removed bottle and these two make three, the full quantity of the line. If removal freed a
  // place, the request after them would be accepted.
  s.bottle(line, "0912345678");
  s.bottle(line, "0912345678");
  EXPECT_EQ(s.as(s.waiter, "POST", "/api/bottles", {{"order_item_id", line}, {"phone", "0912345678"}, {"unit", "pct"}, {"remaining", 5}})
                .message(),
            "Đã gửi đủ 3 chai của dòng này");
  // A voided bill's line cannot become a bottle.
  int64_t voided = s.takeaway();
  int64_t gone = s.sell(voided);
  // Changes the bill alone and leaves its line untouched, so the refusal has to come from the
  // state of the bill.
  s.st->Write([&](db::Tx& tx) { tx.Exec("UPDATE orders SET status='cancelled' WHERE id=?", voided); });
  EXPECT_EQ(s.as(s.waiter, "POST", "/api/bottles", {{"order_item_id", gone}, {"phone", "0912345678"}, {"unit", "pct"}, {"remaining", 5}})
                .message(),
            "Món này đã huỷ");
}

TEST(BarBottles, PhoneSearchAndMasksByRole) {
  Bar s;
  int64_t bill = s.takeaway();
  s.bottle(s.sell(bill), "0912345678");
  // Both numbers end in 5678, so a search by the last four digits finds two guests and a search by
  // the full number finds one.
  s.bottle(s.sell(bill), "0987005678");
  struct Case {
    std::string token, query;
    int status;
    size_t found;
    std::string phone;  // of the first bottle found
  } cases[] = {
      {s.waiter, "", 400, 0, ""},
      {s.waiter, "?phone=678", 400, 0, ""},
      {s.waiter, "?phone=5678", 200, 2, "***5678"},
      {s.cashier, "?phone=5678", 200, 2, "***5678"},
      {s.cashier, "?phone=0912345678", 200, 1, "0912345678"},
      {s.waiter, "?phone=0912345678", 200, 1, "0912345678"},
      {s.owner, "", 200, 2, "0912345678"},
      {s.owner, "?status=nonsense", 400, 0, ""},
  };
  for (const auto& c : cases) {
    Reply r = s.as(c.token, "GET", "/api/bottles" + c.query);
    ASSERT_EQ(r.status, c.status) << c.query << r.body;
    // A refused search has no bottle list to look into.
    if (c.status != 200) continue;
    json answer = r.json();
    ASSERT_EQ(answer["bottles"].size(), c.found) << c.query;
    bool any = false;
    // One bottle showing the expected phone is enough, so the order of the results is not tested.
    // Searching by four digits shows masks, while someone who typed the full number already knows
    // it and sees it unmasked, the waiter included.
    for (const auto& b : answer["bottles"]) any |= b["phone"] == c.phone;
    EXPECT_TRUE(any) << c.query << r.body;
    // The figures cover the whole store: a search that finds one bottle still reports two active.
    EXPECT_EQ(answer["stats"]["active"], 2);
  }
  EXPECT_EQ(s.as(s.waiter, "GET", "/api/bottles").message(), "Nhập số điện thoại khách");
  EXPECT_EQ(s.as(s.waiter, "GET", "/api/bottles?phone=678").message(), "Nhập số điện thoại hoặc ít nhất 4 số cuối");
  // Opening a bottle by its id proves no knowledge of the number, so a cashier gets the mask and
  // the owner the full phone.
  EXPECT_EQ(s.as(s.cashier, "GET", "/api/bottles/1").json()["phone"], "***5678");
  EXPECT_EQ(s.as(s.owner, "GET", "/api/bottles/1").json()["phone"], "0912345678");
}

TEST(BarBottles, PhoneSearchIsRateLimitedPerStaffMember) {
  Bar s;
  int statusAfter = 0;
  // Twenty-one different searches while the fake clock stands still. Each status overwrites the
  // last, so the check below concerns the final one.
  for (int i = 0; i < 21; ++i) statusAfter = s.as(s.cashier, "GET", "/api/bottles?phone=" + std::to_string(1000 + i)).status;
  EXPECT_EQ(statusAfter, 429);
  // Another staff member can still search, so the limit is counted per person and not for the
  // whole shop.
  EXPECT_EQ(s.as(s.waiter, "GET", "/api/bottles?phone=1234").status, 200);
  s.clock.advance(std::chrono::seconds(60));
  EXPECT_EQ(s.as(s.cashier, "GET", "/api/bottles?phone=1234").status, 200);
}

TEST(BarBottles, TwoPoursAtOnceNeverTakeABottleBelowZero) {
  Bar s;
  int64_t bill = s.takeaway();
  // With 15 left, one pour of 10 fits and a second does not, however the requests interleave.
  int64_t id = s.bottle(s.sell(bill), "0912345678", {{"remaining", 15}})["id"];
  // Each thread gets its own bill, so the bottle is the one thing they compete for.
  std::vector<int64_t> bills{s.takeaway(), s.takeaway(), s.takeaway(), s.takeaway()};
  std::atomic<int> ok{0}, raced{0};
  std::vector<std::thread> pourers;
  for (int64_t b : bills)
    pourers.emplace_back([&, b] {
      // A loser may fail in two ways: its write finds the bottle already changed, or it reads the
      // bottle after the winner and sees 5 left. An answer outside these is counted in neither
      // total and makes the checks below fail.
      Reply r = s.pour(id, b, 10);
      if (r.status == 200) ++ok;
      else if (r.message() == "Chai vừa được rót ở máy khác, thử lại" || r.message() == "Rót 1–5%") ++raced;
    });
  // The counters and the database are final only after every thread has ended.
  for (auto& t : pourers) t.join();
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(raced, 3);
  EXPECT_EQ(s.remaining(id), 5);
  // The losing pours must leave no line on their bills, or a bill would show a drink that never
  // left the bottle.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items WHERE bottle_id IS NOT NULL"), 1);
}

TEST(BarBottles, ACommittedPourAnswersSuccessWhenTheBillCannotBeReRead) {
  Bar s;
  int64_t bill = s.takeaway();
  int64_t id = s.bottle(s.sell(bill), "0912345678")["id"];
  // Payments whose sum overflows make the re-read of the bill fail after the pour commits.
  s.st->Write([&](db::Tx& tx) {
    // The trigger runs inside the pour's own transaction, so both payments commit with it. Their
    // sum, 18000000000000000000, exceeds the 64-bit limit of about 9.22 × 10^18, and SQLite's SUM
    // over integers then raises an error.
    tx.ExecScript(
        "CREATE TRIGGER poison AFTER INSERT ON bottle_pours BEGIN"
        " INSERT INTO payments(order_id, method, amount, created_by) VALUES"
        " (NEW.order_id, 'deposit', 9000000000000000000, 1), (NEW.order_id, 'deposit', 9000000000000000000, 1); END;");
  });
  Reply r = s.pour(id, bill, 10);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_GT(r.json()["pour"]["id"].get<int64_t>(), 0);
  // In place of the full bill the answer carries just its id. Reporting an error would suggest
  // that the pour failed and invite a second one.
  EXPECT_EQ(r.json()["order"], (json{{"ok", true}, {"id", bill}}));
  // The pour itself stands: 70 - 10 = 60.
  EXPECT_EQ(s.remaining(id), 60);
}

TEST(BarBottles, PhotosAreNormalisedAndReplaced) {
  Bar s;
  int64_t id = s.bottle(s.sell(s.takeaway()), "0912345678")["id"];
  std::string path = "/api/bottles/" + std::to_string(id) + "/photo";
  Reply first = s.upload(path, "image", testkit::Png(1200, 800, 200, 30, 30, 255), s.waiter);
  ASSERT_EQ(first.status, 200) << first.body;
  std::string name = first.json()["photo"];
  // The name starts with the bottle's id, and a backward search from position 0 tests exactly that
  // prefix.
  EXPECT_EQ(name.rfind("bottle-" + std::to_string(id) + "-", 0), 0u);
  Reply second = s.upload(path, "image", testkit::Png(100, 100, 0, 0, 0, 255), s.waiter);
  ASSERT_EQ(second.status, 200);
  std::string dir = s.st->DataDir() + "/images/";
  // access returns 0 for a file that exists and -1 otherwise: the new photo must be on disk and
  // the replaced one gone.
  EXPECT_NE(access((dir + std::string(second.json()["photo"])).c_str(), F_OK), -1);
  EXPECT_EQ(access((dir + name).c_str(), F_OK), -1);
  EXPECT_EQ(s.upload(path, "image", "not a picture", s.waiter).message(), "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)");
  EXPECT_EQ(s.upload(path, "other", "x", s.waiter).message(), "Chọn ảnh (JPG, PNG, WebP, tối đa 12 MB)");
  // The bytes are no picture either, yet the answer is 404, so the unknown bottle takes precedence
  // over the unreadable image.
  EXPECT_EQ(s.upload("/api/bottles/999/photo", "image", "x", s.waiter).status, 404);
}

}  // namespace
}  // namespace brimvex::bar
