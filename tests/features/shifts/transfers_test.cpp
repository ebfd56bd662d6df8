/*
 * Follows payments made without cash from the till to the moment someone confirms or gives up on
 * the money. Payments enter through the shop fixture as settled or pending; MatchTransfer then
 * ticks them off against money received, while ResolvePending settles a pending one or writes it
 * off. The later tests read the same payments through the shift reports: each cashier's share of
 * non-cash takings, the transfer list and the unmatched totals. Statuses drive it all, because a
 * payment's status decides which calls accept it and which totals include it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/bills/payment_checks.h"
#include "shift_fixture.h"

namespace brimvex::shifttest {
namespace {

TEST(TransferMatch, TicksUnticksAndSettlesAPendingPayment) {
  ShiftShop shop;
  int64_t ok = shop.PaidBy("transfer", 50000);
  int64_t pending = shop.PaidBy("vietqr", 80000, 0, /*pending=*/true);
  EXPECT_EQ(shop.Audits("transfer_pending"), 1);  // written by the payment

  bills::MatchTransfer(*shop, ok, shop.owner, true);
  // Ticking twice is harmless: the repeated call neither fails nor writes a second audit row.
  bills::MatchTransfer(*shop, ok, shop.owner, true);
  EXPECT_EQ(shop.Audits("transfer_match"), 1);
  bills::MatchTransfer(*shop, pending, shop.owner, false);  // never matched: nothing to do
  EXPECT_EQ(shop.Audits("transfer_match"), 1);

  // Separates the confirmation from the payment, so the times checked below can only come from the
  // tick at 03:00:30.
  shop.Later(30);
  bills::MatchTransfer(*shop, pending, shop.owner, true);
  // In SQL a NULL operand makes the whole concatenation NULL, so this one comparison also proves
  // that all five columns are filled. Ticking a pending payment both matches and resolves it.
  EXPECT_EQ(shop.Text("SELECT status || matched_at || matched_by || resolved_at || resolved_by FROM payments WHERE id=" +
                      std::to_string(pending)),
            "ok2026-12-18T03:00:30Z" + std::to_string(shop.owner) + "2026-12-18T03:00:30Z" +
                std::to_string(shop.owner));
  EXPECT_EQ(shop.Detail("transfer_match")["was_pending"], true);
  EXPECT_EQ(shop.Detail("transfer_match")["amount"], 80000);

  // Unticking keeps the status.
  bills::MatchTransfer(*shop, pending, shop.owner, false);
  // COALESCE is needed because matched_at is NULL again after unticking and would otherwise blank
  // out the status as well.
  EXPECT_EQ(shop.Text("SELECT status || COALESCE(matched_at,'-') FROM payments WHERE id=" + std::to_string(pending)),
            "ok-");
}

TEST(TransferMatch, RefusesCashLikeAndWrittenOffPayments) {
  ShiftShop shop;
  int64_t cash = shop.PaidCash(30000);
  int64_t lost = shop.PaidBy("card", 40000, 0, true);
  // Writing off is final for matching: the payment can no longer be ticked, although card payments
  // are not cash.
  bills::ResolvePending(*shop, lost, shop.owner, "written_off", "khách không chuyển");
  EXPECT_EQ(Thrown([&] { bills::MatchTransfer(*shop, cash, shop.owner, true); }), "invalid input");
  EXPECT_EQ(Thrown([&] { bills::MatchTransfer(*shop, lost, shop.owner, true); }), "invalid input");
  EXPECT_EQ(Thrown([&] { bills::MatchTransfer(*shop, 999, shop.owner, true); }), "not found");
  // The refusals must leave the rows untouched, not merely report an error.
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM payments WHERE matched_at IS NOT NULL"), 0);
}

TEST(TransferResolve, SettlesOnlyPendingPayments) {
  ShiftShop shop;
  int64_t a = shop.PaidBy("transfer", 60000, 0, true);
  int64_t b = shop.PaidBy("momo", 70000, 0, true);
  int64_t ok = shop.PaidBy("transfer", 10000);
  const std::string gone = "Khoản này không còn ở trạng thái chờ tiền về";
  // Only a known outcome is accepted. The refused attempts leave the payment pending, which is why
  // it can still be settled further down.
  EXPECT_EQ(Thrown([&] { bills::ResolvePending(*shop, a, shop.owner, "later", ""); }), "invalid input");
  EXPECT_EQ(Thrown([&] { bills::ResolvePending(*shop, a, shop.owner, "written_off", "  "); }),
            "Ghi lý do (VD: khách không chuyển, đã gọi không được)");
  // A payment that was never pending gets the same message as one already written off.
  EXPECT_EQ(Thrown([&] { bills::ResolvePending(*shop, ok, shop.owner, "ok", ""); }), gone);
  EXPECT_EQ(Thrown([&] { bills::ResolvePending(*shop, 999, shop.owner, "ok", ""); }), "not found");

  bills::ResolvePending(*shop, a, shop.owner, "ok", "");
  // Settling as "ok" also ticks the payment, so no separate MatchTransfer call is needed.
  EXPECT_EQ(shop.Int("SELECT matched_by FROM payments WHERE id=" + std::to_string(a)), shop.owner);
  bills::ResolvePending(*shop, b, shop.owner, "written_off", " gọi không được ");
  EXPECT_EQ(shop.Detail("transfer_pending")["reason"], "gọi không được");
  EXPECT_EQ(shop.Text("SELECT status FROM payments WHERE id=" + std::to_string(b)), "written_off");
  EXPECT_EQ(Thrown([&] { bills::ResolvePending(*shop, b, shop.owner, "ok", ""); }), gone);
  // The bill stays paid and the amount stays on it.
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM orders WHERE status='paid'"), 3);
  // One payment was settled and one written off, and neither may go on counting as money awaited.
  EXPECT_EQ(shifts::PendingTotal(*shop).count, 0);
}

TEST(NonCashShare, FlagsTheCashierWhoseTransfersStandOut) {
  ShiftShop shop;
  int64_t shift = shifts::StartShift(*shop, shop.cashier, 0);
  shop.PaidCash(1000000);
  shop.PaidBy("transfer", 200000);
  shop.PaidCash(100000, 0, shop.cashier2);
  shop.PaidBy("transfer", 800000, shop.cashier2);
  shop.PaidBy("zalopay", 100000, shop.cashier2, /*pending=*/true);
  // The shop took 1100000 of 2200000 without cash, a share of 0.5. Hoa took 900000 of 1000000, or
  // 0.9, with her pending wallet payment included; Lan took 200000 of 1200000, about 0.17. Hoa is
  // listed first and is the only one flagged.
  auto split = shifts::NonCashForShift(*shop, shift);
  EXPECT_DOUBLE_EQ(split.shop_share, 0.5);
  ASSERT_EQ(split.cashiers.size(), 2u);
  const auto& hoa = split.cashiers[0];
  EXPECT_EQ(hoa.name, "Hoa");
  EXPECT_EQ(hoa.non_cash, 900000);
  EXPECT_EQ(hoa.wallet, 100000);
  EXPECT_EQ(hoa.pending, 100000);
  EXPECT_DOUBLE_EQ(hoa.share, 0.9);
  EXPECT_TRUE(hoa.flag);
  EXPECT_FALSE(split.cashiers[1].flag);

  // Alone, the same figures flag nobody.
  shifts::CloseShift(*shop, shift, shop.cashier, 0, "");
  // The first shift had to be closed, since two cannot be open at once. With a single cashier her
  // share of 0.9 is also the shop's, so there is nobody to stand out from.
  int64_t alone = shifts::StartShift(*shop, shop.cashier2, 0);
  shop.PaidCash(100000, 0, shop.cashier2);
  shop.PaidBy("transfer", 900000, shop.cashier2);
  EXPECT_FALSE(shifts::NonCashForShift(*shop, alone).cashiers[0].flag);
}

TEST(NonCashShare, AnAppOnlyCashierIsListedWithZerosAndCounts) {
  ShiftShop shop;
  int64_t shift = shifts::StartShift(*shop, shop.cashier, 0);
  shop.PaidBy("transfer", 400000);
  int64_t app = shop.Sale(50000);
  shop.Sql("UPDATE orders SET channel_id=(SELECT MIN(id) FROM channels) WHERE id=" + std::to_string(app));
  // An app payment counts as neither cash nor non-cash, yet its cashier still appears in the list.
  Pay(*shop, app, {Other("app", 50000)}, shop.cashier2);
  auto split = shifts::NonCashForShift(*shop, shift);
  ASSERT_EQ(split.cashiers.size(), 2u);
  EXPECT_EQ(split.cashiers[1].name, "Hoa");
  EXPECT_EQ(split.cashiers[1].non_cash + split.cashiers[1].cash, 0);
  // With no takings to divide by, the share must come out as 0.
  EXPECT_EQ(split.cashiers[1].share, 0);
  // Two cashiers, so the rule applies: Lan's share 1.0 against the shop's 1.0 is not above it.
  EXPECT_FALSE(split.cashiers[0].flag);
}

TEST(TransferList, KeepsEveryStatusWithLabelsAndCountsUnmatchedOkOnly) {
  ShiftShop shop;
  Payment spoken = Other("momo", 30000);
  spoken.verified_via = "speaker";
  int64_t wallet = shop.Paid(30000, spoken);
  int64_t pending = shop.PaidBy("transfer", 40000, 0, true);
  int64_t lost = shop.PaidBy("card", 50000, 0, true);
  shop.PaidCash(10000);
  bills::ResolvePending(*shop, lost, shop.owner, "written_off", "mất");
  auto rows = shifts::Transfers(*shop, base::Period{"2026-12-18", "2026-12-18"});
  // Pending and written-off payments stay in the list beside the settled one; the cash payment is
  // left out.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].payment_id, wallet);
  EXPECT_EQ(rows[0].method_label, "MoMo");
  EXPECT_EQ(rows[0].table, "Mang về");
  EXPECT_EQ(rows[0].cashier, "Lan");
  EXPECT_EQ(rows[0].purpose, rows[0].code);
  EXPECT_EQ(rows[0].verified, "Loa báo");
  EXPECT_EQ(rows[2].status, "written_off");
  EXPECT_EQ(rows[2].resolved_by, "Chủ");
  EXPECT_EQ(shifts::PendingTransfers(*shop).at(0).payment_id, pending);
  // The two times lie an hour either side of the payments, so status and method decide alone. The
  // pending 40000, the written-off 50000 and the cash 10000 drop out, leaving the 30000 that is
  // settled but not ticked.
  auto unmatched = shifts::UnmatchedBefore(*shop, shop.clock.get() + std::chrono::hours(1),
                                           shop.clock.get() - std::chrono::hours(1));
  EXPECT_EQ(unmatched.count, 1);
  EXPECT_EQ(unmatched.amount, 30000);
  EXPECT_TRUE(shifts::Transfers(*shop, base::Period{"2026-12-19", "2026-12-19"}).empty());
}

}  // namespace
}  // namespace brimvex::shifttest
