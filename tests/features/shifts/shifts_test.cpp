/*
 * Drives a shop through whole shifts in a test database and checks the drawer arithmetic: what
 * cash should be there, what was counted, and the difference between them. A shift is started,
 * sales and raw fixture rows put money in, a count may be stored and corrected, and the close
 * freezes the figures. Outcomes are read back three ways: the returned summary, the columns of the
 * shifts table and the audit detail. Refusals go through Thrown, which yields the error message,
 * or "(ok)" when the call succeeds. The shop's clock stands still unless a test moves it with
 * Later, so expected timestamps can be exact.
 */
#include <gtest/gtest.h>

#include <latch>
#include <nlohmann/json.hpp>
#include <thread>

#include "shift_fixture.h"

namespace brimvex::shifttest {
namespace {

using shifts::Denominations;

// Takes the character as a string because the Vietnamese letters used here need several bytes each
// in UTF-8, which the fill constructor of std::string could not repeat. A count of zero or less
// gives an empty string.
std::string Chars(const std::string& one, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += one;
  return s;
}

// Expected cash is float plus cash sales, cash deposits and drawer income, minus drawer expenses:
// 200000 + 320000 + 100000 + 20000 - 50000 = 590000.
TEST(ShiftCash, ExpectedCashCountsDepositsAndDrawerEntriesButNeverChange) {
  ShiftShop shop;
  int64_t shift = shifts::StartShift(*shop, shop.cashier, 200000);
  // The customer hands over 500000 for a 320000 bill. The drawer gains only 320000, and the 180000
  // given back is reported separately and must not be subtracted a second time.
  shop.PaidCash(320000, 500000);
  shop.PaidBy("transfer", 80000);
  shop.Deposit(shift, 100000, "cash");
  shop.Deposit(shift, 70000, "transfer");
  shop.DrawerEntry(shift, "expense", 50000);
  // Of this entry and those after it, just the 20000 income may reach the drawer totals. The
  // others each miss one condition: this one is voided, the 90000 was paid by transfer, and the
  // 40000 has the drawer flag at 0.
  shop.DrawerEntry(shift, "expense", 30000, /*voided=*/true);
  shop.DrawerEntry(shift, "income", 20000);
  shop.DrawerEntry(shift, "expense", 90000, false, "transfer");
  shop.DrawerEntry(shift, "expense", 40000, false, "cash", /*drawer=*/0);

  shifts::ShiftSummary s = shifts::GetShiftSummary(*shop, shift);
  EXPECT_EQ(s.cash_in, 320000);
  EXPECT_EQ(s.change_given, 180000);
  EXPECT_EQ(s.deposit_cash, 100000);
  EXPECT_EQ(s.drawer_out, 50000);
  EXPECT_EQ(s.drawer_in, 20000);
  EXPECT_EQ(s.expected_cash, 200000 + 320000 + 100000 + 20000 - 50000);
  // Revenue is 320000 + 80000 over both payment methods. The deposits raise the expected cash but
  // are not revenue.
  EXPECT_EQ(s.revenue, 400000);
  EXPECT_EQ(s.bills, 2);
  ASSERT_EQ(s.by_method.size(), 2u);
  EXPECT_EQ(s.by_method[0].method, "cash");
  EXPECT_EQ(s.by_method[0].label, "Tiền mặt");
  EXPECT_EQ(s.by_method[1].label, "Chuyển khoản");
  EXPECT_FALSE(s.counted);
  // Until a count exists the difference is absent, not zero, since zero would read as a drawer
  // that balances.
  EXPECT_FALSE(s.difference.has_value());

  // The count and the close evaluate the same formula in their own transaction.
  s = shifts::CountShift(*shop, shift, shop.cashier, 590000, {});
  EXPECT_EQ(s.difference, std::optional<int64_t>(0));
  EXPECT_EQ(shop.Detail("shift_count")["expected"], 590000);
  s = shifts::CloseShift(*shop, shift, shop.cashier, 590000, "");
  EXPECT_EQ(shop.Int("SELECT expected_cash FROM shifts"), 590000);
}

TEST(ShiftCash, TheNoteCheck) {
  struct Case {
    int64_t counted;
    Denominations notes;
    std::string refusal;  // "" when accepted
    Denominations kept;
  };
  // An empty note list skips the sum check, so 123456 passes as a typed total. Otherwise the notes
  // must add up to the count: one 500000 note matches 500000 but not 520000, and entries with zero
  // notes are dropped from the result. The rows with a 500 note and with 100001 notes of 1000 do
  // add up, so it is the denomination or the number of notes that gets them refused.
  const Case cases[] = {
      {500000, {{500000, 1}, {20000, 0}}, "", {{500000, 1}}},
      {520000, {{500000, 1}, {20000, 0}}, "Tổng theo mệnh giá 500.000đ khác số tiền đếm 520.000đ", {}},
      {123456, {}, "", {}},
      {0, {{1000, 0}}, "", {}},
      {500, {{500, 1}}, "Mệnh giá 500đ không hợp lệ", {}},
      {100001000, {{1000, 100001}}, "Số tờ 1.000đ không hợp lệ", {}},
      {-1, {}, "Số tiền đếm không hợp lệ", {}},
      {10'000'000'001, {}, "Số tiền đếm không hợp lệ", {}},
      // Two bad entries: the largest note is named, whatever order they came in.
      {0, {{700, 1}, {5000, -1}, {500, 1}}, "Số tờ 5.000đ không hợp lệ", {}},
      {0, {{700, 1}, {500, 1}}, "Mệnh giá 700đ không hợp lệ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counted);
    try {
      EXPECT_EQ(shifts::CheckNotes(c.counted, c.notes), c.kept);
      // Reached when CheckNotes returned normally, so a row that should have been refused fails
      // here even if its result happens to equal the expected notes.
      EXPECT_EQ(c.refusal, "");
    } catch (const base::UserError& e) {
      EXPECT_EQ(e.Msg(), c.refusal);
    }
  }
}

TEST(ShiftCount, CountsOnceAndStoresTheNotes) {
  ShiftShop shop;
  int64_t shift = shifts::StartShift(*shop, shop.cashier, 0);
  shop.PaidCash(1003000);
  // Moves the clock so that the time of the count, 03:01:00, can be told apart from the start of
  // the shift.
  shop.Later(60);
  // The notes add up: 2 x 500000 + 3 x 1000 = 1003000. The 2000 entry has no notes and must vanish
  // from both the summary and the stored JSON.
  auto s = shifts::CountShift(*shop, shift, shop.cashier, 1003000, {{500000, 2}, {1000, 3}, {2000, 0}});
  EXPECT_TRUE(s.counted);
  EXPECT_EQ(s.counted_by, "Lan");
  EXPECT_EQ(s.counted_at, std::optional<std::string>("2026-12-18T03:01:00Z"));
  EXPECT_EQ(s.denominations, (Denominations{{500000, 2}, {1000, 3}}));
  // This compares raw text, so key order matters: 1000 is stored before 500000 although the notes
  // were passed the other way round.
  EXPECT_EQ(shop.Text("SELECT denominations FROM shifts"), R"({"1000":3,"500000":2})");
  EXPECT_EQ(shop.Detail("shift_count"),
            nlohmann::json::parse(R"({"shift_id":)" + std::to_string(shift) +
                                  R"(,"counted":1003000,"expected":1003000,"difference":0,"amount":0,)"
                                  R"("denominations":{"1000":3,"500000":2}})"));

  // A second count is refused even for the owner; changing a stored count goes through
  // CorrectCount with a reason and the owner's PIN.
  EXPECT_EQ(Thrown([&] { shifts::CountShift(*shop, shift, shop.owner, 1000000, {}); }), "shift cash already counted");
  EXPECT_EQ(Thrown([&] { shifts::CountShift(*shop, 999, shop.owner, 1000000, {}); }), "not found");
  shifts::CloseShift(*shop, shift, shop.cashier, 1003000, "");
  // The shift is now both counted and closed, and the closed state is the one reported.
  EXPECT_EQ(Thrown([&] { shifts::CountShift(*shop, shift, shop.owner, 1000000, {}); }), "shift already closed");
  EXPECT_EQ(Thrown([&] { shifts::SetOpeningCash(*shop, shift, 1000, shop.owner); }), "shift already closed");
  // The refused counts above must not leave audit rows behind.
  EXPECT_EQ(shop.Audits("shift_count"), 1);
  // A typed total keeps no notes.
  int64_t next = shifts::StartShift(*shop, shop.cashier, 0);
  shifts::CountShift(*shop, next, shop.cashier, 0, {});
  // The column must be NULL, not an empty JSON object, when no notes were given.
  EXPECT_EQ(shop.Int("SELECT denominations IS NULL FROM shifts WHERE id=" + std::to_string(next)), 1);
}

// Two devices confirm a count (or a close) of the same shift at the same moment.
template <typename Op>
std::vector<std::string> Together(Op op) {
  // Holds both threads until each has arrived, so that the two calls start as close together as
  // possible and really compete.
  std::latch start(2);
  // Sized before the threads start and written at a separate index by each, so no lock is needed;
  // the joins come before the results are read.
  std::vector<std::string> out(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; i++)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      out[i] = Thrown([&] { op(i); });
    });
  for (auto& t : threads) t.join();
  // Which thread wins is not predictable, so the results are sorted. "(ok)" comes first because
  // "(" sorts before letters.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ShiftCount, TwoAtOnceGiveOneCountAndOneRefusal) {
  ShiftShop shop;
  int64_t shift = shifts::StartShift(*shop, shop.cashier, 0);
  // The two counts differ, 1000 and 2000, and either may win. What matters is that the loser is
  // told so instead of overwriting the first count.
  EXPECT_EQ(Together([&](int i) { shifts::CountShift(*shop, shift, shop.cashier, 1000 * (i + 1), {}); }),
            (std::vector<std::string>{"(ok)", "shift cash already counted"}));
  EXPECT_EQ(Together([&](int i) { shifts::CloseShift(*shop, shift, shop.cashier, 0, ""); }),
            (std::vector<std::string>{"(ok)", "shift already closed"}));
  EXPECT_EQ(shop.Audits("shift_count"), 1);
  EXPECT_EQ(shop.Audits("shift_close"), 1);
}

TEST(ShiftCorrection, NeedsTheOwnerAndRefreezesTheDifferenceOfAClosedShift) {
  ShiftShop shop;
  int64_t shift = shifts::StartShift(*shop, shop.cashier, 20000);
  shop.PaidCash(1000000);
  // The cashier is the acting staff member in each attempt, so only the amount, the reason and the
  // PIN decide the outcome.
  auto correct = [&](int64_t counted, const std::string& reason, const std::string& pin) {
    return Thrown([&] { shifts::CorrectCount(*shop, shift, shop.cashier, counted, {}, reason, pin); });
  };
  EXPECT_EQ(correct(1000000, "sót", kOwnerPIN), "Ca này chưa đếm tiền");
  // Closing an uncounted shift also stores the count, which is what makes the corrections below
  // possible. Expected is 20000 + 1000000 = 1020000, so the difference is -20000.
  shifts::CloseShift(*shop, shift, shop.cashier, 1000000, "thiếu 20k");
  EXPECT_EQ(shop.Int("SELECT cash_difference FROM shifts"), -20000);

  EXPECT_EQ(correct(1050000, "  ", kOwnerPIN), "Ghi lý do sửa số đếm");
  EXPECT_EQ(correct(1050000, "sót", "000000"), "owner PIN required");
  EXPECT_EQ(correct(1050000, "sót", ""), "owner PIN required");
  EXPECT_EQ(correct(1050000, "sót", kOwnerPIN), "(ok)");
  auto s = shifts::GetShiftSummary(*shop, shift);
  EXPECT_EQ(s.counted_cash, std::optional<int64_t>(1050000));
  EXPECT_EQ(s.expected_cash, 1020000);
  // The expected cash stays frozen and only the difference is worked out again: 1050000 - 1020000
  // = 30000.
  EXPECT_EQ(s.difference, std::optional<int64_t>(30000));
  // The audited amount is the change in the count, 1050000 - 1000000 = 50000, not the new
  // difference.
  EXPECT_EQ(shop.Detail("shift_count_fix")["amount"], 50000);
  EXPECT_EQ(shop.Detail("shift_count_fix")["from"], 1000000);
  EXPECT_EQ(shop.Int("SELECT approved_by FROM audit_log WHERE action='shift_count_fix'"), shop.owner);
  // The first count's time and counter stay.
  EXPECT_EQ(s.counted_by, "Lan");
}

TEST(ShiftTexts, NotesAndReasonsAreCountedInCharactersAtTheTillsLimits) {
  ShiftShop shop;
  int64_t shift = shifts::StartShift(*shop, shop.cashier, 0);
  // A correction needs an existing count; without this one the calls below would be refused for
  // that reason and never show the length limit.
  shifts::CountShift(*shop, shift, shop.cashier, 0, {});
  // "Đ" is two bytes: 200 of them pass the till but are 400 bytes, 300 are 600 bytes.
  EXPECT_EQ(Thrown([&] { shifts::CorrectCount(*shop, shift, shop.cashier, 0, {}, Chars("Đ", 201), kOwnerPIN); }),
            "Lý do sửa số đếm dài quá 200 ký tự — rút gọn rồi gửi lại");
  EXPECT_EQ(Thrown([&] { shifts::CorrectCount(*shop, shift, shop.cashier, 0, {}, Chars("Đ", 200), kOwnerPIN); }),
            "(ok)");
  EXPECT_EQ(Thrown([&] { shifts::CloseShift(*shop, shift, shop.cashier, 0, Chars("ữ", 301)); }),
            "Ghi chú chốt ca dài quá 300 ký tự — rút gọn rồi chốt lại");
  // The blanks at both ends are trimmed before measuring: 304 characters are typed, 300 remain and
  // are stored. The refused close above must have left the shift open for this to succeed.
  EXPECT_EQ(Thrown([&] { shifts::CloseShift(*shop, shift, shop.cashier, 0, "  " + Chars("ữ", 300) + "  "); }), "(ok)");
  EXPECT_EQ(shop.Text("SELECT note FROM shifts"), Chars("ữ", 300));
}

TEST(ShiftClose, FreezesTheFiguresAndStampsAnUncountedCount) {
  ShiftShop shop;
  int64_t shift = shifts::StartShift(*shop, shop.cashier, 100000);
  shop.PaidCash(50000);
  shop.Later(3600);
  // The other cashier closes without a prior count, so she becomes the counter too, with the
  // closing time as the counting time. The drawer should hold 100000 + 50000, so 140000 is 10000
  // short.
  auto s = shifts::CloseShift(*shop, shift, shop.cashier2, 140000, " bàn giao ");
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(s.closed_by, "Hoa");
  EXPECT_EQ(s.counted_by, "Hoa");
  EXPECT_EQ(s.counted_at, s.closed_at);
  EXPECT_EQ(s.difference, std::optional<int64_t>(-10000));
  EXPECT_EQ(shop.Detail("shift_close"),
            nlohmann::json::parse(R"({"shift_id":)" + std::to_string(shift) +
                                  R"(,"opening_cash":100000,"expected":150000,"counted":140000,"difference":-10000,)"
                                  R"("amount":-10000,"reason":"bàn giao"})"));
  // A cash entry booked late to the closed shift leaves its frozen figures alone.
  shop.DrawerEntry(shift, "income", 5000);
  // Worked out afresh, the late entry would make the expected cash 155000 and the difference
  // -15000; a closed shift must report its stored values instead.
  s = shifts::GetShiftSummary(*shop, shift);
  EXPECT_EQ(s.expected_cash, 150000);
  EXPECT_EQ(s.difference, std::optional<int64_t>(-10000));
  EXPECT_EQ(Thrown([&] { shifts::CloseShift(*shop, shift, shop.cashier, 1, ""); }), "shift already closed");
  // The shift is already closed, yet the message is about the input: the amount is checked before
  // the state of the shift.
  EXPECT_EQ(Thrown([&] { shifts::CloseShift(*shop, shift, shop.cashier, -1, ""); }), "invalid input");
}

TEST(ShiftOpen, OneShiftAtATimeEachOpeningAudited) {
  ShiftShop shop;
  EXPECT_TRUE(shifts::Shifts(*shop, 60).empty());
  EXPECT_EQ(Thrown([&] { shifts::StartShift(*shop, shop.cashier, -1); }), "invalid input");
  int64_t first = shifts::StartShift(*shop, shop.cashier, 300000);
  // The refused negative float above left no shift open, otherwise the first start would have
  // failed like this one.
  EXPECT_EQ(Thrown([&] { shifts::StartShift(*shop, shop.owner, 0); }), "a shift is already open");
  EXPECT_EQ(shop.Detail("shift_open")["amount"], 300000);
  shifts::SetOpeningCash(*shop, first, 350000, shop.owner);
  // Here the audited amount is the new float itself, not the 50000 it rose by.
  EXPECT_EQ(shop.Detail("shift_opening_cash"),
            nlohmann::json::parse(R"({"shift_id":)" + std::to_string(first) +
                                  R"(,"from":300000,"to":350000,"amount":350000})"));
  shop.PaidCash(45000);
  // Uses the changed float: 350000 + 45000 = 395000, so this shift closes with no difference.
  shifts::CloseShift(*shop, first, shop.cashier, 395000, "");

  // A payment with no shift open opens one with no float, audited like any opening.
  shop.PaidBy("card", 25000);
  int64_t second = shifts::CurrentShift(*shop);
  EXPECT_EQ(shop.Audits("shift_open"), 2);
  EXPECT_EQ(shop.Detail("shift_open"),
            nlohmann::json::parse(R"({"shift_id":)" + std::to_string(second) + R"(,"opening_cash":0,"amount":0})"));
  // The newest shift comes first. The number passed limits how many shifts are returned, as the
  // call with 1 at the end shows.
  auto list = shifts::Shifts(*shop, 60);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, second);
  EXPECT_EQ(list[0].opening_cash, 0);
  EXPECT_FALSE(list[0].closed_at.has_value());
  EXPECT_EQ(list[0].revenue, 25000);
  EXPECT_EQ(list[1].expected, std::optional<int64_t>(395000));
  EXPECT_EQ(list[1].difference, std::optional<int64_t>(0));
  EXPECT_EQ(shifts::Shifts(*shop, 1).size(), 1u);
}

TEST(ShiftSummary, DiscountsCancellationsAndDrawerControl) {
  ShiftShop shop;
  int64_t shift = shifts::StartShift(*shop, shop.cashier, 0);
  // Ten percent of 55555 is 5555.5. The discount comes out as 5555, which leaves exactly the 50000
  // paid below.
  int64_t bill = shop.Sale(55555);
  shop.Sql("UPDATE orders SET discount_type='percent', discount_value=10 WHERE id=" + std::to_string(bill));
  Pay(*shop, bill, {Cash(50000)}, shop.cashier);

  shop.Later(60);
  int64_t cancelled = shop.Sale(45000);
  shop.Sql("UPDATE order_items SET status='cancelled', cancelled_at='2026-12-18T03:01:00Z' WHERE order_id=" +
           std::to_string(cancelled));
  VoidOrder(*shop, cancelled, shop.cashier);
  shop.Sale(10000);  // stays open
  shop.PaidBy("vietqr", 30000, 0, /*pending=*/true);
  const std::string id = std::to_string(shift);
  // Drawer openings are tied to a shift by the shift_id in their detail, so three count and the
  // one for 999 does not. The prebill edits carry no shift_id and are placed by time: the one at
  // 03:00:30 falls within the shift, the one from 2020 does not.
  shop.Sql("INSERT INTO audit_log(at, staff_id, action, detail) VALUES"
           "('2026-12-18T03:02:00Z', 1, 'drawer_open', '{\"shift_id\":" + id + ",\"reason_label\":\"Đổi tiền lẻ\"}'),"
           "('2026-12-18T03:02:00Z', 1, 'drawer_open', '{\"shift_id\":" + id + ",\"reason_label\":\"Đổi tiền lẻ\"}'),"
           "('2026-12-18T03:02:00Z', 1, 'drawer_open', '{\"shift_id\":" + id + "}'),"
           "('2026-12-18T03:02:00Z', 1, 'drawer_open', '{\"shift_id\":999}'),"
           "('2026-12-18T03:00:30Z', 1, 'prebill_edit', '{}'), ('2020-01-01T00:00:00Z', 1, 'prebill_edit', '{}')");

  auto s = shifts::GetShiftSummary(*shop, shift);
  EXPECT_EQ(s.discounts, 5555);
  // The discounted bill and the vietqr bill count, the latter although its money is still pending.
  // The voided and the open bill are left out.
  EXPECT_EQ(s.bills, 2);
  EXPECT_EQ(s.cancelled_qty, 1);
  EXPECT_EQ(s.cancelled_amt, 45000);
  EXPECT_EQ(s.voided_bills, 1);
  EXPECT_EQ(s.open_bills, 1);
  EXPECT_EQ(s.drawer_opens, 3);
  ASSERT_EQ(s.drawer_reasons.size(), 2u);
  EXPECT_EQ(s.drawer_reasons[0].reason, "Đổi tiền lẻ");
  EXPECT_EQ(s.drawer_reasons[0].count, 2);
  // An opening without a reason label is kept as its own group under an empty reason, so the
  // groups still add up to the three openings.
  EXPECT_EQ(s.drawer_reasons[1].reason, "");
  EXPECT_EQ(s.prebill_edits, 1);
  EXPECT_EQ(s.pending_count, 1);
  EXPECT_EQ(s.pending_amount, 30000);
  ASSERT_EQ(s.non_cash.size(), 1u);
  EXPECT_EQ(s.non_cash[0].pending, 30000);
}

}  // namespace
}  // namespace brimvex::shifttest
