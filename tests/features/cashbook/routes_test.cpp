// The cash-book routes over real loopback HTTP as a cashier and the owner: the drawer-only rule,
// voids and wages behind the fresh PIN, supplier payments and the profit and loss, each refusal
// with its exact answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/cashbook/pnl.h"
#include "features/shifts/shifts.h"
#include "testkit/signin_fixture.h"

namespace brimvex::cashbook {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testkit::Reply;

// Drives the cash-book, supplier, timesheet and profit routes through real logins and checks what
// each role gets back. The fixture signs in an owner, a cashier and a waiter, and signing in also
// opens the shift that drawer cash is booked to. Requests go through one helper that takes the
// token first, and refusals through another that compares status, error code and message together.
// Some rows are written straight to the database where a test needs stock-ins or a closed shift.
// The clock is moved last in a test, because from then on the owner's PIN counts as stale.
constexpr const char* kOwnerPIN = "482913";

// The ids must be declared before the tokens, as each login uses the id set above it.
struct Book : testkit::SigninServer {
  int64_t ownerID = addStaff("Chủ", "owner", kOwnerPIN);
  int64_t cashierID = addStaff("Lan", "cashier", "2749");
  int64_t waiterID = addStaff("An", "waiter", "3857");
  std::string owner = login(ownerID, kOwnerPIN).token();
  std::string cashier = login(cashierID, "2749").token();
  std::string waiter = login(waiterID, "3857").token();

  // Puts the token first so that each call reads as who does what. A null body is the default, for
  // GET requests.
  Reply as(const std::string& token, const std::string& method, const std::string& path, const json& body = nullptr) {
    return call(method, path, body, token);
  }
  // The category has to fit the kind: here 3 and 7 go with expense and 8 with income, and a
  // mismatch is refused by the store.
  static json drawer(const std::string& kind, int64_t category, int64_t amount) {
    return {{"kind", kind}, {"category_id", category}, {"amount", amount}, {"method", "cash"}, {"drawer", true},
            {"note", "mua đá"}};
  }
  // The count helper returns the integer the query selects, so here it yields the id of the open
  // shift and not a number of rows.
  int64_t shift() { return count("SELECT id FROM shifts WHERE closed_at IS NULL"); }
};

// Uses EXPECT, not ASSERT, so one wrong answer reports all its differences and the test goes on.
// The label tells which call failed, since failures are reported at these lines.
void expectAnswer(const Reply& r, int status, const std::string& error, const std::string& message,
                  const std::string& what) {
  EXPECT_EQ(r.status, status) << what << ": " << r.body;
  EXPECT_EQ(r.error(), error) << what;
  EXPECT_EQ(r.message(), message) << what;
}

TEST(CashierDrawer, RecordsDrawerCashIntoTheOpenShiftAndNothingElse) {
  Book b;
  b.record();
  int64_t shift = b.shift();
  ASSERT_GT(shift, 0) << "signing in opened a shift";
  // Read before any posting, so the check below measures only the change, -45,000 + 100,000,
  // whatever cash the shift opened with.
  int64_t before = shifts::GetShiftSummary(*b.st, shift).expected_cash;
  Reply out = b.as(b.cashier, "POST", "/api/cashbook", Book::drawer("expense", 3, 45000));
  ASSERT_EQ(out.status, 201) << out.body;
  EXPECT_TRUE(out.json()["ok"]);
  ASSERT_EQ(b.as(b.cashier, "POST", "/api/cashbook", Book::drawer("income", 8, 100000)).status, 201);
  EXPECT_EQ(shifts::GetShiftSummary(*b.st, shift).expected_cash, before - 45000 + 100000);
  // Two events for each posting, in this order: the entry changes the book and, as drawer cash,
  // the shift too.
  EXPECT_EQ(b.published(), (std::vector<std::string>{"cashbook", "shift", "cashbook", "shift"}));

  // The owner's non-drawer entry is not in the cashier's view, nor the supplier debt.
  ASSERT_EQ(b.as(b.owner, "POST", "/api/cashbook",
                 {{"kind", "expense"}, {"category_id", 4}, {"amount", 9000000}, {"method", "transfer"}})
                .status,
            201);
  b.st.Sql("INSERT INTO suppliers(id, name) VALUES(1, 'Gạo');"
           "INSERT INTO stock_ins(at, supplier_id, total, staff_id) VALUES('2026-03-02T01:00:00Z', 1, 700000, 1)");
  json mine = b.as(b.cashier, "GET", "/api/cashbook").json();
  // The cashier sees her two drawer entries, newest first, and not the owner's transfer of
  // 9,000,000.
  ASSERT_EQ(mine["entries"].size(), 2u);
  EXPECT_EQ(mine["entries"][0]["amount"], 100000);
  EXPECT_EQ(mine["drawer_out"], 45000);
  // Zero although 700,000 is owed, as the owner's view of the same route shows next. The debt is
  // withheld from the cashier, not missing.
  EXPECT_EQ(mine["supplier_due"], 0);
  EXPECT_EQ(b.as(b.owner, "GET", "/api/cashbook").json()["supplier_due"], 700000);

  const std::string only = "Thu ngân chỉ ghi được tiền mặt chi/thu tại két";
  json transfer = Book::drawer("expense", 3, 1000);
  transfer["method"] = "transfer";
  transfer["drawer"] = false;
  // Still cash but not from the drawer. With the transfer above, this shows that cash alone is not
  // enough for a cashier.
  json cashOutside = Book::drawer("expense", 3, 1000);
  cashOutside["drawer"] = false;
  expectAnswer(b.as(b.cashier, "POST", "/api/cashbook", transfer), 403, "drawer_only", only, "transfer");
  expectAnswer(b.as(b.cashier, "POST", "/api/cashbook", cashOutside), 403, "drawer_only", only, "cash, not drawer");
  expectAnswer(b.as(b.waiter, "POST", "/api/cashbook", Book::drawer("expense", 3, 1)), 403, "forbidden",
               "Bạn không có quyền làm việc này", "waiter");
  // Entry 1 is the cashier's own, and she still may not void it.
  expectAnswer(b.as(b.cashier, "POST", "/api/cashbook/1/void", {{"reason", "x"}}), 403, "forbidden",
               "Bạn không có quyền làm việc này", "cashier void");
  // This body passes the drawer-only rule, so the refusal comes from the category check: 400
  // invalid and not 403.
  expectAnswer(b.as(b.cashier, "POST", "/api/cashbook", Book::drawer("expense", 8, 1000)), 400, "invalid",
               "Danh mục không khớp loại thu/chi", "store rule");
  json withSupplier = Book::drawer("expense", 7, 1000);
  withSupplier["supplier_id"] = 1;
  // The extra field does not fail the request; it is dropped. Supplier links come from the pay
  // route, which checks the debt first.
  ASSERT_EQ(b.as(b.owner, "POST", "/api/cashbook", withSupplier).status, 201);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM cash_entries WHERE supplier_id IS NOT NULL"), 0)
      << "a supplier link is never taken from the body";

  // Closes the shift behind the server's back. The cashier's view is tied to an open shift, so
  // without one it is empty, with no dates, and drawer postings are refused.
  b.st.Sql("UPDATE shifts SET closed_at = '2026-03-02T09:00:00Z'");
  json none = b.as(b.cashier, "GET", "/api/cashbook").json();
  EXPECT_EQ(none["entries"], json::array());
  EXPECT_EQ(none["by_category"], json::array());
  EXPECT_EQ(none["from"], "");
  EXPECT_EQ(none["expense"], 0);
  expectAnswer(b.as(b.cashier, "POST", "/api/cashbook", Book::drawer("expense", 3, 1000)), 400, "invalid",
               "Chưa mở ca: tiền lấy từ két phải thuộc một ca đang mở", "no shift");
}

TEST(OwnerBook, VoidsAndWagesNeedTheFreshPINAndAnswerEachRefusal) {
  Book b;
  // Replaces the timesheet function held in the server's state. Both the wages route and the
  // timesheet route read it, so the two must report the same 1,800,000.
  b.srv->state<cashbook::TimesheetFor>() = [](const base::Period&) { return Timesheet{{{"Lan", 1800000}, {"An", 0}}}; };
  Reply add = b.as(b.owner, "POST", "/api/cashbook",
                   {{"kind", "expense"}, {"category_id", 4}, {"amount", 6000000}, {"method", "transfer"}});
  ASSERT_EQ(add.status, 201);
  std::string entry = "/api/cashbook/" + std::to_string(add.json()["id"].get<int64_t>());
  // A refused void leaves the entry valid, which is why the next call can still void it.
  expectAnswer(b.as(b.owner, "POST", entry + "/void", {{"reason", ""}}), 400, "invalid", "Nhập lý do huỷ", "no reason");
  EXPECT_EQ(b.as(b.owner, "POST", entry + "/void", {{"reason", "nhầm"}}).status, 200);
  expectAnswer(b.as(b.owner, "POST", entry + "/void", {{"reason", "nhầm"}}), 400, "invalid", "Khoản này đã huỷ",
               "twice");
  expectAnswer(b.as(b.owner, "POST", "/api/cashbook/999/void", {{"reason", "x"}}), 404, "not_found", "Không tìm thấy",
               "missing");

  json range{{"from", "2026-02-01"}, {"to", "2026-02-28"}};
  Reply wages = b.as(b.owner, "POST", "/api/cashbook/wages", range);
  ASSERT_EQ(wages.status, 201) << wages.body;
  EXPECT_EQ(wages.json()["method"], "transfer") << "no method: a transfer";
  EXPECT_EQ(wages.json()["amount"], 1800000);
  // Same dates, same key: the second posting is refused until the first one is voided.
  expectAnswer(b.as(b.owner, "POST", "/api/cashbook/wages", range), 400, "invalid", "Khoản này đã được ghi vào sổ",
               "same range");
  std::string posted = "/api/cashbook/" + std::to_string(wages.json()["id"].get<int64_t>());
  ASSERT_EQ(b.as(b.owner, "POST", posted + "/void", {{"reason", "tính lại"}}).status, 200);
  EXPECT_EQ(b.as(b.owner, "POST", "/api/cashbook/wages", range).status, 201) << "free again after the void";
  expectAnswer(b.as(b.owner, "POST", "/api/cashbook/wages", {{"from", "2026-03-01"}, {"to", "2026-01-01"}}), 400,
               "bad_period", "Khoảng ngày không hợp lệ", "bad range");
  EXPECT_EQ(b.as(b.owner, "GET", "/api/timesheet?from=2026-02-01&to=2026-02-28").json()["staff"][0]["wage"], 1800000);

  // Half an hour and a minute later the session still works, as the reads below show, but the PIN
  // is no longer fresh enough for posting wages.
  b.clock.advance(31min);
  // January has not been posted, so the stale PIN is the only reason left to refuse it.
  expectAnswer(b.as(b.owner, "POST", "/api/cashbook/wages", {{"from", "2026-01-01"}, {"to", "2026-01-31"}}), 403,
               "reauth_required", "Nhập lại PIN chủ quán để tiếp tục", "stale PIN");
  EXPECT_EQ(b.as(b.owner, "GET", "/api/cashbook?from=2026-02-01&to=2026-03-31").status, 200)
      << "reading needs no fresh PIN";
  // 1 March 2026 to 3 March 2027 is 368 days, just past the limit of 366.
  expectAnswer(b.as(b.owner, "GET", "/api/cashbook?from=2026-03-01&to=2027-03-03"), 400, "bad_period",
               "Khoảng ngày không hợp lệ (tối đa 366 ngày)", "book over a year");
}

TEST(OwnerSuppliers, PaysUpToTheDebtAndKeepsTheActiveFlagUnlessSent) {
  Book b;
  // Sends active as false on purpose. Creation ignores it, and the later read finds the supplier
  // active.
  Reply made = b.as(b.owner, "POST", "/api/suppliers", {{"name", "Trứng Ba Huân"}, {"phone", "0909"}, {"active", false}});
  ASSERT_EQ(made.status, 201);
  int64_t id = made.json()["id"];
  std::string sup = "/api/suppliers/" + std::to_string(id);
  b.st.Sql("INSERT INTO stock_ins(at, supplier_id, total, staff_id) VALUES('2026-03-01T01:00:00Z', " +
           std::to_string(id) + ", 800000, 1)");
  EXPECT_EQ(b.as(b.owner, "PUT", sup, {{"name", "Trứng Ba Huân"}, {"phone", "0909 000"}, {"note", ""}}).status, 200);
  json one = b.as(b.owner, "GET", sup).json();
  EXPECT_EQ(one["active"], true) << "a body without `active` keeps it";
  EXPECT_EQ(one["balance"], 800000);
  EXPECT_EQ(one["history"].size(), 1u);
  // Both the body and the id are wrong, and the answer names the body, which fixes the order of
  // the two checks.
  expectAnswer(b.as(b.owner, "PUT", "/api/suppliers/abc", "not an object"), 400, "bad_json",
               "Dữ liệu gửi lên không hợp lệ", "bad body before bad id");
  expectAnswer(b.as(b.owner, "POST", "/api/suppliers", {{"name", "trứng ba huân"}}), 400, "invalid",
               "Đã có nhà cung cấp “trứng ba huân”", "same name");

  // One đồng over the 800,000 owed, so the limit is the exact debt. The message tells the owner
  // what is left to pay.
  expectAnswer(b.as(b.owner, "POST", sup + "/pay", {{"amount", 800001}, {"method", "transfer"}}), 400, "invalid",
               "Số tiền lớn hơn số nợ (800.000đ)", "over the debt");
  // Amounts are whole đồng. A fraction fails while the body is read, hence bad_json and not a
  // store refusal.
  expectAnswer(b.as(b.owner, "POST", sup + "/pay", {{"amount", 1.5}, {"method", "transfer"}}), 400, "bad_json",
               "Dữ liệu gửi lên không hợp lệ", "fraction");
  // Recording starts here, after the supplier was made and edited, so the list below holds the
  // events of the payment alone.
  b.record();
  // Drawer cash needs an open shift; the logins in the fixture provided it.
  Reply paid = b.as(b.owner, "POST", sup + "/pay", {{"amount", 300000}, {"method", "cash"}, {"drawer", true}});
  ASSERT_EQ(paid.status, 201) << paid.body;
  EXPECT_EQ(b.published(), (std::vector<std::string>{"cashbook", "shift"}));
  EXPECT_EQ(b.as(b.owner, "GET", "/api/suppliers").json()[0]["balance"], 500000);
  expectAnswer(b.as(b.cashier, "GET", "/api/suppliers"), 403, "forbidden", "Bạn không có quyền làm việc này",
               "cashier");

  Reply pnl = b.as(b.owner, "GET", "/api/pnl?from=2026-02-01&to=2026-03-31");
  ASSERT_EQ(pnl.status, 200) << pnl.body;
  EXPECT_EQ(pnl.json()["months"].size(), 2u);
  // The stock-in counts in full as a purchase, while the 300,000 paid against it leaves the
  // expense total at zero.
  EXPECT_EQ(pnl.json()["total"]["purchases"], 800000);
  EXPECT_EQ(pnl.json()["total"]["expense_total"], 0) << "a supplier payment is no expense";
  expectAnswer(b.as(b.owner, "GET", "/api/pnl?from=2026-13-01"), 400, "bad_period",
               "Khoảng ngày không hợp lệ (tối đa 366 ngày)", "pnl period");
  b.clock.advance(31min);
  // One đồng is well within the 500,000 still owed, so only the PIN can stop it.
  EXPECT_EQ(b.as(b.owner, "POST", sup + "/pay", {{"amount", 1}, {"method", "cash"}}).error(), "reauth_required");
}

}  // namespace
}  // namespace brimvex::cashbook
