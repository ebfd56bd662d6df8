// Cancelling lines, quantities, the bill discount with the owner and the pre-bill guard; the
// open-bills list and voiding.
#include <nlohmann/json.hpp>

#include "testkit/bill_fixture.h"

using namespace brimvex;
using namespace brimvex::billtest;

namespace {

// A line still "new" can be cancelled by the cashier alone; once sent, it takes the owner's PIN,
// and the audit row then names the owner as approver.
TEST(CancelItem, NewLineNeedsNoPinSentLineNeedsTheOwner) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.coffee, 1}, {shop.rice, 2}});
  // The two lines were added one after the other, so the coffee's id is one below the last.
  int64_t coffee = shop.LastLine(bill) - 1, rice = shop.LastLine(bill);

  CancelItem(*shop.store, coffee, shop.cashier, "", "nhầm món");
  EXPECT_EQ(shop.Text("SELECT status FROM order_items WHERE id=" + std::to_string(coffee)), "cancelled");
  EXPECT_EQ(shop.Text("SELECT cancel_reason FROM order_items WHERE id=" + std::to_string(coffee)), "nhầm món");
  auto d = shop.Detail("cancel_item");
  // The audit keeps the status from before the cancel, which the line itself no longer shows.
  EXPECT_EQ(d["was"], "new");
  EXPECT_EQ(d["amount"], 25000);
  EXPECT_EQ(shop.Int("SELECT approved_by IS NULL FROM audit_log WHERE action='cancel_item'"), 1);
  // A second cancel succeeds and changes nothing.
  EXPECT_EQ(Thrown([&] { CancelItem(*shop.store, coffee, shop.cashier, "", ""); }), "(ok)");
  EXPECT_EQ(shop.Audits("cancel_item"), 1);

  shop.Sql("UPDATE order_items SET status='sent' WHERE id=" + std::to_string(rice));
  // A missing PIN and a wrong one give the same error.
  EXPECT_EQ(Thrown([&] { CancelItem(*shop.store, rice, shop.cashier, "", ""); }), "owner PIN required");
  EXPECT_EQ(Thrown([&] { CancelItem(*shop.store, rice, shop.cashier, "111111", ""); }), "owner PIN required");
  CancelItem(*shop.store, rice, shop.cashier, kOwnerPIN, "khách về");
  EXPECT_EQ(shop.Detail("cancel_item")["was"], "sent");
  EXPECT_EQ(shop.Detail("cancel_item")["qty"], 2);
  EXPECT_EQ(shop.Int("SELECT approved_by FROM audit_log WHERE action='cancel_item' ORDER BY id DESC LIMIT 1"),
            shop.owner);
  EXPECT_EQ(GetOrder(*shop.store, bill).total, 0);

  EXPECT_EQ(Thrown([&] { CancelItem(*shop.store, 999, shop.cashier, "", ""); }), "not found");
}

// After 140 000 was printed, a coffee raises the bill to 165 000. Cancelling that coffee returns
// it to the printed sum and needs no PIN; cancelling the rice would bring it down to 50 000 and
// does.
TEST(CancelItem, PrintedPrebillGuardsItsLinesButNotLaterOnes) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.coffee, 2}, {shop.rice, 2}});  // 140 000
  int64_t onPaper = shop.LastLine(bill);
  shop.Prebill(bill);
  // Time must pass here so that the added line is later than the printed pre-bill.
  shop.Later(60);
  AddItem(*shop.store, bill, shop.coffee, 1, {}, "", shop.cashier);
  int64_t later = shop.LastLine(bill);

  EXPECT_EQ(Thrown([&] { CancelItem(*shop.store, onPaper, shop.cashier, "", ""); }),
            "pre-bill printed: owner PIN required to lower the total");
  CancelItem(*shop.store, later, shop.cashier, "", "");
  EXPECT_EQ(shop.Audits("prebill_edit"), 0);

  // The owner's PIN lets the cancel through, but a flagged row still records the sums before and
  // after and what was removed.
  CancelItem(*shop.store, onPaper, shop.cashier, kOwnerPIN, "hết món");
  auto d = shop.Detail("prebill_edit");
  EXPECT_EQ(d["before"], 140000);
  EXPECT_EQ(d["after"], 50000);
  EXPECT_EQ(d["what"], "Huỷ món 2 × Cơm gà");
  EXPECT_EQ(d["reason"], "hết món");
  EXPECT_EQ(d["flagged"], true);
}

TEST(CancelItem, RunningTimerLineAndClosedBill) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.coffee, 1}});
  int64_t line = shop.LastLine(bill);
  // The session and the line are linked by hand, so that the line looks like a running time
  // charge.
  shop.Sql("INSERT INTO time_sessions(id, order_item_id, status) VALUES(3, " + std::to_string(line) +
           ", 'running'); UPDATE order_items SET time_session_id=3 WHERE id=" + std::to_string(line));
  EXPECT_EQ(Thrown([&] { CancelItem(*shop.store, line, shop.cashier, "", ""); }),
            "Dừng đồng hồ trước khi huỷ tiền giờ");
  // The timer is stopped as well, so the refusal that follows can only come from the bill being
  // closed.
  shop.Sql("UPDATE time_sessions SET status='stopped'; UPDATE orders SET status='paid'");
  EXPECT_EQ(Thrown([&] { CancelItem(*shop.store, line, shop.cashier, "", ""); }), "order is not open");
}

TEST(CancelItem, ADatabaseFailureIsReportedAsItself) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.coffee, 1}});
  // Breaks the update itself. The database's own message must come through, not be turned into
  // "not found" or "invalid input", and no audit row may claim a cancel.
  shop.Sql("CREATE TRIGGER broken BEFORE UPDATE ON order_items BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
  std::string err = Thrown([&] { CancelItem(*shop.store, shop.LastLine(bill), shop.cashier, "", ""); });
  EXPECT_NE(err.find("disk I/O error"), std::string::npos) << err;
  EXPECT_EQ(shop.Audits("cancel_item"), 0);
}

// Going from 3 to 1 is recorded as a cancel of 2 × 45 000 = 90 000, with a reason of its own.
// Raising it to 4 adds no row, so the audit count stays at 1.
TEST(SetNewItemQty, LoweringAuditsRaisingDoesNot) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.rice, 3}});
  int64_t line = shop.LastLine(bill);
  SetNewItemQty(*shop.store, line, 1, shop.cashier, "");
  auto d = shop.Detail("cancel_item");
  EXPECT_EQ(d["qty"], 2);
  EXPECT_EQ(d["amount"], 90000);
  EXPECT_EQ(d["reason"], "bớt số lượng");
  SetNewItemQty(*shop.store, line, 4, shop.cashier, "");
  EXPECT_EQ(shop.Audits("cancel_item"), 1);
  EXPECT_EQ(GetOrder(*shop.store, bill).total, 180000);

  // Zero is refused, not taken as a cancel, so lowering the quantity can't remove a line.
  for (int64_t q : {0, 100, -1}) EXPECT_EQ(Thrown([&] { SetNewItemQty(*shop.store, line, q, shop.cashier, ""); }), "invalid input");
  AddItemWith(*shop.store, bill, shop.fish, 1, {}, "", shop.cashier, AddOpts{800, 0, ""});
  int64_t weighed = shop.LastLine(bill);
  // A weighed line is refused whatever the quantity, and so is a line already sent, below.
  EXPECT_EQ(Thrown([&] { SetNewItemQty(*shop.store, weighed, 2, shop.cashier, ""); }), "invalid input");
  shop.Sql("UPDATE order_items SET status='sent' WHERE id=" + std::to_string(line));
  EXPECT_EQ(Thrown([&] { SetNewItemQty(*shop.store, line, 2, shop.cashier, ""); }), "invalid input");
}

TEST(SetNewItemQty, LoweringBelowAPrebillNeedsTheOwner) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.rice, 3}});
  shop.Prebill(bill);
  int64_t line = shop.LastLine(bill);
  // Going from 3 to 2 takes the bill from 135 000 to 90 000, under the printed sum. With no PIN
  // the error explains why one is needed; a wrong PIN gets the general message.
  EXPECT_EQ(Thrown([&] { SetNewItemQty(*shop.store, line, 2, shop.cashier, ""); }),
            "pre-bill printed: owner PIN required to lower the total");
  EXPECT_EQ(Thrown([&] { SetNewItemQty(*shop.store, line, 2, shop.cashier, "000000"); }), "owner PIN required");
  SetNewItemQty(*shop.store, line, 2, shop.cashier, kOwnerPIN);
  EXPECT_EQ(shop.Detail("prebill_edit")["what"], "Bớt 1 × Cơm gà");
  EXPECT_EQ(shop.Detail("prebill_edit")["after"], 90000);
}

// Unlike a cancel, a discount takes the owner's PIN even when no pre-bill was printed.
TEST(SetDiscount, OwnerAlwaysPercentAndAmount) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.rice, 2}, {shop.coffee, 2}});  // 140 000
  EXPECT_EQ(Thrown([&] { SetDiscount(*shop.store, bill, "percent", 10, shop.cashier, ""); }), "owner PIN required");
  // The right PIN is given here, so these errors are about the type and the value alone.
  EXPECT_EQ(Thrown([&] { SetDiscount(*shop.store, bill, "percent", 101, shop.cashier, kOwnerPIN); }), "invalid input");
  EXPECT_EQ(Thrown([&] { SetDiscount(*shop.store, bill, "amount", -1, shop.cashier, kOwnerPIN); }), "invalid input");
  EXPECT_EQ(Thrown([&] { SetDiscount(*shop.store, bill, "gift", 1, shop.cashier, kOwnerPIN); }), "invalid input");

  SetDiscount(*shop.store, bill, "percent", 15, shop.cashier, kOwnerPIN);
  Order o = GetOrder(*shop.store, bill);
  // 15 % of 140 000 is 21 000, which leaves 119 000.
  EXPECT_EQ(o.discount, 21000);
  EXPECT_EQ(o.total, 119000);
  EXPECT_EQ(shop.Detail("discount")["amount"], 21000);
  EXPECT_EQ(shop.Int("SELECT approved_by FROM audit_log WHERE action='discount'"), shop.owner);

  // An amount above the bill is accepted and capped when the total is worked out, so the total is
  // 0, not negative.
  SetDiscount(*shop.store, bill, "amount", 500000, shop.cashier, kOwnerPIN);
  EXPECT_EQ(GetOrder(*shop.store, bill).total, 0);
  // An empty type removes the discount: the 7 is dropped, 0 is audited and the stored type becomes
  // NULL.
  SetDiscount(*shop.store, bill, "", 7, shop.cashier, kOwnerPIN);
  EXPECT_EQ(GetOrder(*shop.store, bill).total, 140000);
  EXPECT_EQ(shop.Detail("discount")["value"], 0);
  EXPECT_EQ(shop.Text("SELECT COALESCE(discount_type,'NULL') FROM orders"), "NULL");
}

TEST(SetDiscount, BelowAPrebillWritesTheEdit) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.rice, 2}, {shop.coffee, 2}});  // 140 000
  shop.Prebill(bill);
  SetDiscount(*shop.store, bill, "percent", 20, shop.cashier, kOwnerPIN);
  auto d = shop.Detail("prebill_edit");
  // A percentage is written with the money it came to, 20 % of 140 000; a fixed amount shows just
  // the sum.
  EXPECT_EQ(d["what"], "Giảm giá 20% = 28.000đ");
  EXPECT_EQ(d["after"], 112000);
  SetDiscount(*shop.store, bill, "amount", 40000, shop.cashier, kOwnerPIN);
  EXPECT_EQ(shop.Detail("prebill_edit")["what"], "Giảm giá 40.000đ");
}

TEST(OpenOrders, CountsAndPlainFigures) {
  BillShop shop;
  int64_t a = OpenOrder(*shop.store, 1, shop.cashier);
  AddItem(*shop.store, a, shop.coffee, 3, {}, "", shop.cashier);
  AddItem(*shop.store, a, shop.rice, 1, {}, "", shop.cashier);
  // The coffee is the one line with a quantity of 3, so this sends it and leaves the rice new.
  shop.Sql("UPDATE order_items SET status='sent' WHERE qty=3");
  // Written straight into the table, which needs no PIN and leaves no audit row.
  shop.Sql("UPDATE orders SET discount_type='percent', discount_value=10 WHERE id=" + std::to_string(a));
  int64_t b = shop.Bill({{shop.coffee, 1}});
  // With its only line cancelled, this bill stays open and must still be listed, with zero
  // figures.
  CancelItem(*shop.store, shop.LastLine(b), shop.cashier, "", "");
  int64_t paid = shop.Bill({{shop.coffee, 1}});
  Pay(*shop.store, paid, {Cash(25000)}, shop.cashier);

  auto list = OpenOrders(*shop.store);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, a);
  EXPECT_EQ(list[0].table_name, "Bàn 1");
  // Counts portions, not lines: 3 coffees and 1 rice. new_items leaves out the coffees already
  // sent, and the paid bill is not in the list at all.
  EXPECT_EQ(list[0].item_count, 4);
  EXPECT_EQ(list[0].new_items, 1);
  EXPECT_EQ(list[0].subtotal, 120000);
  EXPECT_EQ(list[0].discount, 12000);
  EXPECT_EQ(list[0].total, 108000);
  EXPECT_EQ(list[1].id, b);
  EXPECT_EQ(list[1].item_count, 0);
  EXPECT_EQ(list[1].total, 0);
  EXPECT_FALSE(list[1].table_id);
  // A bill without a table has no table_id key in its JSON, not even a null one.
  EXPECT_EQ(nlohmann::json(list[1]).count("table_id"), 0u);
}

// The list must agree with the full bill for points and time charges too, or staff would see one
// sum in the list and another on opening the bill.
TEST(OpenOrders, RedeemedAndTimedBillsShowTheBillComputationsFigures) {
  BillShop shop;
  int64_t redeemed = shop.Bill({{shop.coffee, 2}, {shop.rice, 1}});  // 95 000
  shop.Sql("UPDATE orders SET discount_type='percent', discount_value=10, redeem_amount=5000 WHERE id=" +
           std::to_string(redeemed));
  int64_t timed = shop.Bill({{shop.rice, 1}, {shop.coffee, 1}});
  shop.Sql("UPDATE orders SET discount_type='amount', discount_value=3000 WHERE id=" + std::to_string(timed));
  shop.Sql("UPDATE order_items SET time_session_id=7 WHERE id=" + std::to_string(shop.LastLine(timed)));
  int64_t plain = shop.Bill({{shop.coffee, 3}});
  shop.Sql("UPDATE orders SET redeem_amount=1000 WHERE id=" + std::to_string(plain));
  CancelItem(*shop.store, shop.LastLine(plain), shop.cashier, "", "");

  auto list = OpenOrders(*shop.store);
  ASSERT_EQ(list.size(), 3u);
  // 95 000 less 10 % (9 500) less 5 000 of points.
  EXPECT_EQ(list[0].subtotal, 95000);
  // The list has one discount figure, which holds promotions, the manual discount and redeemed
  // points together.
  EXPECT_EQ(list[0].discount, 14500);
  EXPECT_EQ(list[0].total, 80500);
  for (const auto& row : {list[0], list[1]}) {
    Order full = GetOrder(*shop.store, row.id);
    EXPECT_EQ(row.subtotal, full.subtotal) << row.id;
    EXPECT_EQ(row.discount, full.promo_discount + full.discount + full.redeem) << row.id;
    EXPECT_EQ(row.total, full.total) << row.id;
  }
  // Only cancelled lines: the plain zero figures, whatever points the bill carries.
  EXPECT_EQ(list[2].item_count, 0);
  EXPECT_EQ(list[2].total, 0);
}

// A bill can be voided when it is open, has no live line and holds no payment. Cancelled lines
// don't block it, but a deposit does.
TEST(VoidOrder, OnlyAnEmptyUnpaidOpenBill) {
  BillShop shop;
  int64_t bill = shop.Bill({{shop.coffee, 1}});
  EXPECT_EQ(Thrown([&] { VoidOrder(*shop.store, bill, shop.cashier); }), "invalid input");
  CancelItem(*shop.store, shop.LastLine(bill), shop.cashier, "", "");
  shop.Sql("INSERT INTO payments(order_id, method, amount, created_by) VALUES(" + std::to_string(bill) +
           ", 'deposit', 50000, 1)");
  EXPECT_EQ(Thrown([&] { VoidOrder(*shop.store, bill, shop.cashier); }), "invalid input");
  shop.Sql("DELETE FROM payments");

  VoidOrder(*shop.store, bill, shop.cashier);
  // No WHERE is needed while the store holds a single bill; a second one would make this read
  // ambiguous.
  EXPECT_EQ(shop.Text("SELECT status FROM orders"), "cancelled");
  EXPECT_EQ(shop.Text("SELECT closed_at FROM orders"), base::ts(shop.clock.get()));
  EXPECT_EQ(shop.Detail("void_order"), nlohmann::json::object());
  EXPECT_TRUE(OpenOrders(*shop.store).empty());
  // A second void is an error, whereas a second cancel of a line passes quietly.
  EXPECT_EQ(Thrown([&] { VoidOrder(*shop.store, bill, shop.cashier); }), "order is not open");
  EXPECT_EQ(Thrown([&] { VoidOrder(*shop.store, 999, shop.cashier); }), "not found");
  // The table is free again.
  int64_t t = OpenOrder(*shop.store, 1, shop.cashier);
  // Voiding this bill in turn must let the table be opened once more.
  VoidOrder(*shop.store, t, shop.cashier);
  EXPECT_NO_THROW(OpenOrder(*shop.store, 1, shop.cashier));
}

}  // namespace
