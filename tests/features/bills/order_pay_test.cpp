// Paying a bill: change from cash, split payments, the shift, the refusals, a bill that changes
// under a payment, timers left running by a refused payment.
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "features/shifts/shifts.h"
#include "testkit/bill_fixture.h"

using namespace brimvex;
using namespace brimvex::billtest;

namespace {

// Follows a cash payment from the due to the stored rows. The amount settles the bill and the
// received sum only decides the change, so the two are checked separately.
TEST(Pay, CashWithChangeOpensAShiftAndClosesTheBill) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.coffee, 1}, {shop.rice, 1}, {shop.coffee, 1}});  // 95 000
  // Lowers the second coffee from 25 000 to 15 000 directly in the table, which brings the bill
  // from 95 000 to 85 000. The due must follow the stored line prices.
  shop.Sql("UPDATE order_items SET qty=1, unit_price=15000 WHERE id=" + std::to_string(shop.LastLine(bill)));
  ASSERT_EQ(GetOrder(*shop.store, bill).due, 85000);
  // Proves that the shift found after the payment was opened by the payment itself.
  ASSERT_EQ(shop.Int("SELECT COUNT(*) FROM shifts"), 0);

  // Change is what was received less the amount: 100 000 - 85 000 = 15 000.
  EXPECT_EQ(Pay(*shop.store, bill, {Cash(85000, 100000)}, shop.cashier), 15000);

  Order o = GetOrder(*shop.store, bill);
  EXPECT_EQ(o.status, "paid");
  // The bill counts the 85 000 it was owed; the 100 000 handed over is kept only in the payment's
  // received column.
  EXPECT_EQ(o.paid, 85000);
  EXPECT_EQ(o.due, 0);
  EXPECT_EQ(shop.Int("SELECT received FROM payments"), 100000);
  // A shift opened by a payment starts with no cash and belongs to whoever took the money.
  EXPECT_EQ(shop.Int("SELECT opening_cash FROM shifts"), 0);
  EXPECT_EQ(shop.Int("SELECT opened_by FROM shifts"), shop.cashier);
  EXPECT_EQ(shop.Int("SELECT shift_id FROM payments"), shop.Int("SELECT id FROM shifts"));
  EXPECT_EQ(shop.Text("SELECT closed_at FROM orders WHERE id=" + std::to_string(bill)), base::ts(shop.clock.get()));
}

// The owner opens the shift and the cashier takes the money: both payments must join the running
// shift instead of opening a second one.
TEST(Pay, SplitBetweenTransferAndCashGoesIntoTheOpenShift) {
  BillShop shop;
  int64_t shift = shifts::StartShift(*shop.store, shop.owner, 500000);
  int64_t bill = shop.Bill({{shop.coffee, 1}, {shop.rice, 1}});  // 70 000
  Payment transfer = Other("transfer", 50000);
  // A pending transfer still counts towards the bill: 50 000 pending and 20 000 cash cover 70 000,
  // so the bill closes while the transfer row stays "pending".
  transfer.pending = true;
  // The spaces at both ends must be gone from the stored note.
  transfer.note = "  chờ tiền về  ";
  EXPECT_EQ(Pay(*shop.store, bill, {transfer, Cash(20000)}, shop.cashier), 0);

  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM payments WHERE shift_id=" + std::to_string(shift)), 2);
  EXPECT_EQ(shop.Text("SELECT status FROM payments WHERE method='transfer'"), "pending");
  EXPECT_EQ(shop.Text("SELECT note FROM payments WHERE method='transfer'"), "chờ tiền về");
  EXPECT_EQ(shop.Text("SELECT status FROM payments WHERE method='cash'"), "ok");
  EXPECT_EQ(shop.Detail("transfer_pending")["amount"], 50000);
  EXPECT_EQ(shop.Detail("transfer_pending")["outcome"], "pending");
  EXPECT_EQ(GetOrder(*shop.store, bill).status, "paid");
}

// Runs the refused payments one after another on the same bill. That works only because each
// refusal leaves the bill open and unpaid; a case that wrote something would also upset the ones
// after it.
TEST(Pay, RefusalsChangeNothing) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.coffee, 1}, {shop.rice, 1}});  // 70 000
  Payment bank = Other("vietqr", 70000);
  // Method and amount would be fine on their own; claiming the bank as the source of the
  // confirmation is what gets this payment refused.
  bank.verified_via = "bank";
  Payment pendingCash = Cash(70000);
  pendingCash.pending = true;
  Payment longNote = Other("card", 70000);
  longNote.note = std::string(121, 'x');
  Payment okNote = Other("card", 70000);
  okNote.note = std::string(40, 'x');
  // Apart from the wrong sums, the cases cover the 70 000 so that the fault under test decides. In
  // "zero amount" the second payment already pays everything, yet the zero one sinks the whole
  // call. "over" is refused too: extra cash belongs in received, not in amount.
  struct Case {
    const char* name;
    std::vector<Payment> payments;
    std::string error;
  } cases[] = {
      {"received below amount", {Cash(70000, 50000)}, "invalid input"},
      {"zero amount", {Cash(0), Cash(70000)}, "invalid input"},
      {"negative amount", {Cash(-1)}, "invalid input"},
      {"unknown method", {Other("bitcoin", 70000)}, "invalid input"},
      {"deposit from the till", {Other("deposit", 70000)}, "invalid input"},
      {"app without a channel", {Other("app", 70000)}, "invalid input"},
      {"bank from the till", {bank}, "invalid input"},
      {"pending cash", {pendingCash}, "invalid input"},
      {"note of 121 characters", {longNote}, "invalid input"},
      {"short", {Cash(69000)}, "payment does not cover the bill"},
      {"over", {Cash(71000)}, "invalid input"},
      {"amount over the cap", {Cash(kMaxPaymentAmount + 1)}, "Số tiền quá lớn (tối đa 10.000.000.000đ)"},
      {"received over the cap", {Cash(70000, kMaxPaymentAmount + 1)}, "Số tiền quá lớn (tối đa 10.000.000.000đ)"},
      {"received near int64 max", {Cash(70000, INT64_MAX)}, "Số tiền quá lớn (tối đa 10.000.000.000đ)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Thrown([&] { Pay(*shop.store, bill, c.payments, shop.cashier); }), c.error) << c.name;
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM payments"), 0);
  // The first cash payment opens a shift, so this shows that a refused one does not leave an empty
  // shift behind.
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM shifts"), 0);
  EXPECT_EQ(GetOrder(*shop.store, bill).status, "open");

  // A 120-character Vietnamese note counts characters, not bytes.
  okNote.note = std::string();
  // Each letter takes three bytes in UTF-8, so the note is 360 bytes long and a limit counted in
  // bytes would refuse it.
  for (int i = 0; i < 120; ++i) okNote.note += "ệ";
  EXPECT_EQ(Thrown([&] { Pay(*shop.store, bill, {okNote}, shop.cashier); }), "(ok)");
}

// Whether the bill is open is checked before the sums: Cash(1) gets "order is not open" here, not
// a complaint about the amount. An unknown bill is told apart as "not found".
TEST(Pay, SecondPaymentOfAPaidBillIsOrderNotOpen) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.coffee, 2}});
  Pay(*shop.store, bill, {Cash(50000)}, shop.cashier);
  EXPECT_EQ(Thrown([&] { Pay(*shop.store, bill, {Cash(50000)}, shop.owner); }), "order is not open");
  EXPECT_EQ(Thrown([&] { Pay(*shop.store, bill, {Cash(1)}, shop.owner); }), "order is not open");
  EXPECT_EQ(Thrown([&] { Pay(*shop.store, 999, {Cash(1)}, shop.owner); }), "not found");
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM payments"), 1);
}

// The pre-bill showed 70 000, then the rice at 45 000 is cancelled and 25 000 is paid. The audit
// entry keeps both totals and their difference, 45 000, and is flagged even though the owner's PIN
// approved the cancellation.
TEST(Pay, BelowAPrintedPrebillIsAuditedFlagged) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.coffee, 1}, {shop.rice, 1}});  // 70 000
  shop.Prebill(bill);
  shop.Later(60);
  CancelItem(*shop.store, shop.LastLine(bill), shop.cashier, kOwnerPIN, "khách đổi ý");
  Pay(*shop.store, bill, {Cash(25000)}, shop.cashier);
  auto d = shop.Detail("prebill_short");
  EXPECT_EQ(d["prebill_total"], 70000);
  EXPECT_EQ(d["total"], 25000);
  EXPECT_EQ(d["amount"], 45000);
  EXPECT_EQ(d["flagged"], true);
}

// A line added, a discount set or a payment recorded between the read of the due and the payment's
// transaction would close the bill paid short: the transaction sees the change and refuses.
TEST(Pay, ABillChangedAfterItsDueWasReadIsRefused) {
  BillShop shop;
  struct Case {
    const char* name;
    // Each change runs after the bill was read and before it is paid, standing in for a second
    // device at work on the same bill.
    std::function<void(BillShop&, int64_t)> change;
  } cases[] = {
      {"line added", [](BillShop& s, int64_t b) { AddItem(*s.store, b, s.coffee, 1, {}, "", s.cashier); }},
      {"quantity raised", [](BillShop& s, int64_t b) { SetNewItemQty(*s.store, s.LastLine(b), 3, s.cashier, ""); }},
      {"line cancelled", [](BillShop& s, int64_t b) { CancelItem(*s.store, s.LastLine(b), s.cashier, "", ""); }},
      {"discount", [](BillShop& s, int64_t b) { SetDiscount(*s.store, b, "amount", 1000, s.cashier, kOwnerPIN); }},
      {"deposit recorded",
       [](BillShop& s, int64_t b) {
         // Changes no line and no total, only what is already paid, so comparing totals alone
         // would miss it.
         s.Sql("INSERT INTO payments(order_id, method, amount, created_by) VALUES(" + std::to_string(b) +
               ", 'deposit', 5000, 1)");
       }},
  };
  // Every case gets a fresh bill, since the last step of the loop pays it.
  for (const auto& c : cases) {
    int64_t bill = shop.Bill({{shop.coffee, 1}, {shop.rice, 1}});
    Order read = GetOrder(*shop.store, bill);
    c.change(shop, bill);
    try {
      // payWith takes the bill as already read, which lets the test put a change in between. The
      // cash equals the stale due, 70 000, so only the comparison with the current bill can refuse
      // it. Another kind of exception is not caught and fails the test.
      payWith(*shop.store, read, {Cash(read.due)}, shop.cashier, false);
      ADD_FAILURE() << c.name << ": paid";
    } catch (const OrderConflict& e) {
      EXPECT_EQ(e.code, "order_changed") << c.name;
      EXPECT_STREQ(e.what(), "Hoá đơn vừa thay đổi, vui lòng kiểm tra lại số tiền rồi thanh toán") << c.name;
    }
    EXPECT_EQ(shop.Text("SELECT status FROM orders WHERE id=" + std::to_string(bill)), "open") << c.name;
    // Leaves deposits out because one of the cases records a deposit itself.
    EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM payments WHERE method!='deposit' AND order_id=" + std::to_string(bill)), 0);
    // Read again, the bill pays.
    Order now = GetOrder(*shop.store, bill);
    // The fresh due differs by case: 95 000 with the added coffee, 160 000 with three rice, 25 000
    // after the cancellation, 69 000 with the discount and 65 000 after the deposit.
    EXPECT_NO_THROW(Pay(*shop.store, bill, now.due > 0 ? std::vector<Payment>{Cash(now.due)} : std::vector<Payment>{},
                        shop.cashier))
        << c.name;
  }
}

// Paying a bill touches its running time session, so a refusal that came after the timer was
// stopped would leave the guest's table uncounted on an open bill.
TEST(Pay, ARefusedPaymentLeavesTheTimerRunning) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.coffee, 1}});
  int64_t line = shop.LastLine(bill);
  // Links both ways: the session points at the line and the line points back at session 7.
  shop.Sql("INSERT INTO time_sessions(id, order_item_id, table_id, status) VALUES(7, " + std::to_string(line) +
           ", 1, 'running'); UPDATE order_items SET time_session_id=7 WHERE id=" + std::to_string(line));
  // Two refusals of different kinds, a sum too small for the 25 000 due and a method that does not
  // exist; the timer must survive both.
  EXPECT_EQ(Thrown([&] { Pay(*shop.store, bill, {Cash(1000)}, shop.cashier); }), "payment does not cover the bill");
  EXPECT_EQ(Thrown([&] { Pay(*shop.store, bill, {Other("bitcoin", 25000)}, shop.cashier); }), "invalid input");
  EXPECT_EQ(shop.Text("SELECT status FROM time_sessions WHERE id=7"), "running");
  EXPECT_EQ(Thrown([&] { Pay(*shop.store, bill, {Cash(25000)}, shop.cashier); }), "(ok)");
}

}  // namespace
