/*
 * Follows an e-invoice row from a paid bill to the provider and back, using a real store, a fake
 * provider and a fake clock. Queued makes a paid bill with a waiting row, Run performs one pass of
 * the worker and returns how many invoices it issued, and Row reads the stored outcome. The
 * payment hooks are then tested on their own, since they create the row inside the payment's
 * transaction. Rows, notices, events and the provider's call counts are the evidence, so a
 * repeated or needless call fails a test as well.
 */
#include "features/einvoice/worker.h"

#include <gtest/gtest.h>

#include "shop_fixture.h"

namespace brimvex::einvoice {
namespace {

// Covers a plain dish, a dish with an option and a weighed dish on one bill. The invoice must keep
// the bill's discount and total, and Validate must accept the result.
TEST(Build, ABillBecomesLinesWhoseSumIsExactWithTheDiscountAndPaymentMethod) {
  EInvoiceShop s;
  s.Sql("INSERT INTO option_groups(id, name) VALUES(1, 'Đường');"
        "INSERT INTO options(id, group_id, name, price_delta) VALUES(1, 1, 'Ít đường', 0);"
        "INSERT INTO item_option_groups(item_id, group_id) VALUES(" + std::to_string(s.coffee) + ", 1);");
  int64_t big = s.Insert("INSERT INTO items(category_id, name, price) VALUES(2, 'Lẩu', 180000)");
  int64_t bill = s.Bill({{big, 1}});
  bills::AddItem(*s.store, bill, s.coffee, 2, {1}, "", s.cashier);
  bills::AddItemWith(*s.store, bill, s.fish, 1, {}, "", s.cashier, {.weight_g = 350});
  // The weighed line's total is read back from the bill instead of being worked out here, so the
  // test does not repeat the weight and rounding rules.
  int64_t fishTotal = bills::GetOrder(*s.store, bill).items.back().line_total;
  bills::SetDiscount(*s.store, bill, "amount", 23000, s.owner, billtest::kOwnerPIN);
  int64_t total = bills::GetOrder(*s.store, bill).total;
  // Part cash and part transfer, which is the mix that must come out as TM/CK.
  bills::Pay(*s.store, bill, {billtest::Cash(10000), billtest::Other("transfer", total - 10000)}, s.cashier);
  EInvoice row = EInvoiceEnqueue(*s.store, bill, 0, "misa", {}).second;

  Invoice inv = s.worker.Build(row);
  EXPECT_EQ(inv.ref_id, row.ref_id);
  ASSERT_EQ(inv.lines.size(), 3u);
  EXPECT_EQ(inv.lines[0].name, "Lẩu");
  EXPECT_EQ(inv.lines[1].name, "Cà phê sữa (Ít đường)");
  EXPECT_EQ(inv.lines[1].qty, 2);
  EXPECT_EQ(inv.lines[1].unit_price, 25000);
  EXPECT_EQ(inv.lines[1].unit, "Phần");
  EXPECT_EQ(inv.lines[2].name, "Cá chẽm");
  EXPECT_EQ(inv.lines[2].qty, 1) << "a weighed line is one unit at its total";
  EXPECT_EQ(inv.lines[2].unit_price, fishTotal);
  EXPECT_EQ(inv.discount, 23000);
  EXPECT_EQ(inv.total, total);
  EXPECT_EQ(inv.payment_method, "TM/CK");
  EXPECT_NO_THROW(inv.Validate());
  EXPECT_EQ(inv.seller.tax_code, "0312345678");
}

TEST(Worker, IssuesDueRowsAndARefusalFailsOnlyItsOwnRowWithOneNotice) {
  EInvoiceShop s;
  EInvoice a = s.Queued({{s.coffee, 1}});
  EInvoice b = s.Queued({{s.rice, 1}});
  EInvoice c = s.Queued({{s.coffee, 3}});
  // A one-off reply that refuses the first row by its own reference. The provider is asked row by
  // row, so the other two rows get the fake's normal success.
  s.misa.publishOnce({200, json{{"Success", true},
                                {"PublishInvoiceResult",
                                 json::array({{{"RefID", a.ref_id}, {"ErrorCode", "InvalidItem"},
                                               {"DescriptionErrorCode", "Tên hàng <sai>"}}})}}
                               .dump()});
  EXPECT_EQ(s.Run(), 2);
  EXPECT_EQ(s.Row(a.order_id).status, "failed");
  EXPECT_EQ(s.Row(a.order_id).error, "Tên hàng <sai> (InvalidItem)");
  EXPECT_EQ(s.Row(b.order_id).status, "issued");
  // The refused row used up no number, so the second bill gets the first one.
  EXPECT_EQ(s.Row(b.order_id).number, "0000001");
  EXPECT_EQ(s.Row(b.order_id).lookup_code, "TX-" + b.ref_id);
  EXPECT_EQ(s.Row(c.order_id).status, "issued");
  ASSERT_EQ(s.notices.size(), 1u);
  EXPECT_EQ(s.notices[0].kind, "einvoice");
  EXPECT_EQ(s.notices[0].ref, "einv_fail:" + std::to_string(a.id));
  // The row keeps the provider's words as they came, but the notice is markup, so < and > must be
  // escaped there or they would be read as a tag.
  EXPECT_EQ(s.notices[0].text, "⚠️ <b>Hoá đơn điện tử bị từ chối</b>\nHĐ " + a.code +
                                   " · 25.000đ\nTên hàng &lt;sai&gt; (InvalidItem)\nMở Quản lý → Hoá đơn điện tử để "
                                   "sửa và thử lại.");
  // The refusal stays visible as the run's error even though two later rows were issued after it.
  EXPECT_EQ(s.worker.LastRun().second, "Tên hàng <sai> (InvalidItem)");
  EXPECT_EQ(s.Run(), 0) << "a failed row waits for a retry";
}

// The wait doubles from 60 seconds and is capped: after 480 it would be 960, so it becomes 900 and
// stays there. A temporary failure is taken as trouble with the provider and not with the row, so
// the pass stops and later rows lose no attempt.
TEST(Worker, ATemporaryFailureEndsTheRunAndBacksOffFrom60To900Seconds) {
  EInvoiceShop s;
  EInvoice a = s.Queued({{s.coffee, 1}});
  EInvoice b = s.Queued({{s.rice, 1}});
  int waits[] = {60, 120, 240, 480, 900, 900};
  for (int wait : waits) {
    s.misa.publishOnce({503, ""});
    // The fake clock stands still during Run, so the wait can be compared exactly.
    base::Time before = s.clock.get();
    EXPECT_EQ(s.Run(), 0);
    EInvoice row = s.Row(a.order_id);
    EXPECT_EQ(row.status, "queued");
    EXPECT_EQ(row.error, "tạm thời không gửi được: HTTP 503");
    EXPECT_EQ(row.next_try_at - before, std::chrono::seconds(wait));
    EXPECT_EQ(s.Row(b.order_id).attempts, 0) << "the run stopped at the first temporary failure";
    // Moving by exactly the wait also shows that a row is due at next_try_at itself, not some time
    // after it.
    s.clock.advance(std::chrono::seconds(wait));
    // Each later attempt first asks whether an earlier one got through; the fake knows nothing yet.
  }
  EXPECT_EQ(s.Run(), 2);
  // Six failed tries of the first bill, then one success for each of the two bills.
  EXPECT_EQ(s.misa.calls("publishing"), 8u);
}

// The provider issues the invoice but its answer is lost, so the worker cannot tell success from
// failure. The next try must ask for the status first; publishing again could give one bill two
// invoices.
TEST(Worker, AnAttemptCutShortIsFoundByStatusNotIssuedTwice) {
  EInvoiceShop s;
  EInvoice a = s.Queued({{s.coffee, 1}});
  s.misa.loseNextAnswer();
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Row(a.order_id).status, "queued");
  s.clock.advance(std::chrono::seconds(60));
  EXPECT_EQ(s.Run(), 1);
  EXPECT_EQ(s.Row(a.order_id).number, "0000001");
  EXPECT_EQ(s.misa.calls("publishing"), 1u);
  EXPECT_EQ(s.misa.calls("status"), 1u);
}

TEST(Worker, TheSweepFillsALateTaxCodeEveryFewMinutesForThreeDays) {
  EInvoiceShop s;
  EInvoice a = s.Queued({{s.coffee, 1}});
  EXPECT_EQ(s.Run(), 1);
  EXPECT_EQ(s.Row(a.order_id).tax_code, "");
  // Counts are taken as a baseline and compared later, so the test does not depend on how many
  // status calls came before.
  size_t asked = s.misa.calls("status");
  s.misa.taxCode("M1-26-ABC");
  s.clock.advance(std::chrono::minutes(1));
  s.Run();
  EXPECT_EQ(s.misa.calls("status"), asked) << "no sweep within five minutes of the last";
  // Six minutes have now passed since the first run, so the sweep is due and picks up the code.
  s.clock.advance(std::chrono::minutes(5));
  s.Run();
  EXPECT_EQ(s.Row(a.order_id).tax_code, "M1-26-ABC");

  EInvoice old = s.Queued({{s.rice, 1}});
  s.Run();
  s.misa.taxCode("");
  // After 73 hours the sweep itself is long due and the first row already has its code, so the age
  // of this row is what keeps the worker from asking.
  s.clock.advance(std::chrono::hours(73));
  asked = s.misa.calls("status");
  s.misa.taxCode("LATE");
  s.Run();
  EXPECT_EQ(s.misa.calls("status"), asked) << "rows issued more than 72 hours ago are not asked";
  EXPECT_EQ(s.Row(old.order_id).tax_code, "");
}

// A refused login says nothing about a single bill, so the rows stay queued instead of failing.
TEST(Worker, ARefusedLoginKeepsRowsQueuedWithOneNoticeAndRestsUntilTheSettingsChange) {
  EInvoiceShop s;
  EInvoice a = s.Queued({{s.coffee, 1}});
  EInvoice b = s.Queued({{s.rice, 1}});
  s.misa.refuseLogin(true);
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Row(a.order_id).status, "queued");
  EXPECT_EQ(s.Row(b.order_id).status, "queued");
  EXPECT_EQ(s.Row(b.order_id).attempts, 0);
  EXPECT_EQ(s.worker.LastRun().second, "Sai mật khẩu (auth)");
  ASSERT_EQ(s.notices.size(), 1u);
  // The reference holds the shop's date and no row, which ties the notice to the day and not to a
  // bill.
  EXPECT_EQ(s.notices[0].ref, "einv_auth:" + base::ShopDate(s.clock.get()));
  s.clock.advance(std::chrono::minutes(1));
  s.Run();
  EXPECT_EQ(s.misa.calls("token"), 1u) << "no login again while the account stays refused";
  s.misa.refuseLogin(false);
  // The stored password has to change for the worker to try again; the provider accepting logins
  // once more is not something it can notice by itself.
  s.store->Write([&](db::Tx& tx) { settings::setSecretSetting(tx, "einv_password", "mật khẩu mới"); });
  EXPECT_EQ(s.Run(), 2);
  EXPECT_EQ(s.Row(b.order_id).status, "issued");
}

// Reusing the client keeps its token, so two runs need one login. A changed setting replaces the
// client, and the new login comes with it even though the series has nothing to do with the
// account.
TEST(Worker, KeepsOneClientAndItsLoginWhileTheSettingsStayTheSame) {
  EInvoiceShop s;
  s.Queued({{s.coffee, 1}});
  s.Run();
  s.Queued({{s.rice, 1}});
  s.clock.advance(std::chrono::seconds(30));
  s.Run();
  EXPECT_EQ(s.misa.calls("token"), 1u);
  s.store->Write([&](db::Tx& tx) { settings::setSetting(tx, "einv_series", "1C26MAB"); });
  s.Queued({{s.coffee, 2}});
  s.Run();
  EXPECT_EQ(s.misa.calls("token"), 2u) << "changed settings make a new client";
  EXPECT_EQ(s.misa.lastInvoice()["InvSeries"], "1C26MAB");
}

// The bill is looked at again just before sending, because its state may have changed while the
// row waited.
TEST(Worker, ABillNoLongerPaidIsCancelledNotIssued) {
  EInvoiceShop s;
  EInvoice a = s.Queued({{s.coffee, 1}});
  // Paid bills cannot be voided in this build; a later refund would leave the bill like this.
  s.Sql("UPDATE orders SET status='cancelled' WHERE id=" + std::to_string(a.order_id));
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Row(a.order_id).status, "cancelled");
  EXPECT_EQ(s.misa.calls("publishing"), 0u);
}

// Settings are checked before a row is picked up, so a half-finished setup costs no attempts and
// no waiting time.
TEST(Worker, IncompleteSettingsTouchNoRow) {
  EInvoiceShop s;
  EInvoice a = s.Queued({{s.coffee, 1}});
  s.store->Write([&](db::Tx& tx) { settings::setSecretSetting(tx, "einv_client_secret", ""); });
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.worker.LastRun().second, "Chưa cài đủ thông tin nhà cung cấp hoá đơn điện tử");
  EXPECT_EQ(s.Row(a.order_id).attempts, 0);
  s.store->Write([&](db::Tx& tx) { settings::setSetting(tx, "einv_base_url", "http://einvoice.example.vn/m"); });
  // The secret is restored after the address was changed, so the plain http address is the one
  // reason left for the worker to hold back.
  s.store->Write([&](db::Tx& tx) { settings::setSecretSetting(tx, "einv_client_secret", "CS"); });
  EXPECT_EQ(s.Run(), 0) << "a password never goes to a plain http address on the network";
  EXPECT_EQ(s.Row(a.order_id).attempts, 0);
}

// The wanted bill is the newest of 21 rows, so taking rows in order of age would reach it last.
// TryNow must go straight to it and leave the others waiting.
TEST(Worker, TheTryAfterAPaymentIssuesThatBillEvenBehindTwentyWaitingRows) {
  EInvoiceShop s;
  for (int i = 0; i < 20; i++) s.Queued({{s.coffee, 1}});
  EInvoice mine = s.Queued({{s.rice, 1}});
  s.worker.TryNow(mine.order_id);
  EXPECT_EQ(s.Row(mine.order_id).status, "issued");
  EXPECT_EQ(s.misa.calls("publishing"), 1u) << "only that bill";
  EXPECT_EQ(s.worker.LastRun().first, base::Time{}) << "a run for one bill is not recorded";
}

// Off ignores even a given buyer, request queues just when a buyer was given, and auto queues
// without one.
TEST(PaymentHooks, QueueTheInvoiceInThePaymentsOwnTransactionByModeAndBuyer) {
  struct Case {
    const char* mode;
    bool buyer;
    bool queued;
  } cases[] = {{"off", true, false}, {"request", false, false}, {"request", true, true}, {"auto", false, true}};
  for (const auto& c : cases) {
    EInvoiceShop s;
    configureMisa(*s.store, s.misa.http.url(), c.mode);
    // The hooks must be registered before Pay, as they run during the payment itself.
    RegisterBillHooks(bills::HooksOf(*s.store), s.worker);
    int64_t bill = s.Bill({{s.coffee, 1}});
    std::optional<EInvoiceBuyer> buyer;
    if (c.buyer) buyer = EInvoiceBuyer{"0312345678", "Công ty Sen", "1 Lê Lợi", ""};
    bills::Pay(*s.store, bill, {billtest::Cash(bills::GetOrder(*s.store, bill).total)}, s.cashier, buyer);
    EXPECT_EQ(s.worker.Queued(bill), c.queued) << c.mode << " " << c.buyer;
    EXPECT_EQ(s.Int("SELECT COUNT(*) FROM einvoices"), c.queued ? 1 : 0) << c.mode;
    if (c.queued && c.buyer) EXPECT_EQ(s.Row(bill).buyer_name, "Công ty Sen");
    // An event sent before the commit could make a screen read a row that is not there yet.
    EXPECT_EQ(s.events.size(), c.queued ? 1u : 0u) << "the screens hear of a queued invoice once it committed";
  }
}

TEST(PaymentHooks, APaymentThatDoesNotCommitLeavesNoInvoiceAndOneThatDoesAlwaysHasIt) {
  EInvoiceShop s;
  RegisterBillHooks(bills::HooksOf(*s.store), s.worker);
  // A step of the payment after the invoice's fails: the whole payment rolls back, the row with it.
  int64_t bill = s.Bill({{s.coffee, 1}});
  int64_t due = bills::GetOrder(*s.store, bill).total;
  auto& afterInvoice = bills::HooksOf(*s.store).paidTx;
  // Added after RegisterBillHooks, so it runs once the invoice row has been written. Its exception
  // must undo that row together with the payment.
  afterInvoice.push_back([](db::Tx&, const bills::PaidBill&) { throw std::runtime_error("disk gone"); });
  EXPECT_THROW(bills::Pay(*s.store, bill, {billtest::Cash(due)}, s.cashier), std::runtime_error);
  // Taking the failing step out again lets the same bill be paid below, which shows that the
  // rollback left it fully usable.
  afterInvoice.pop_back();
  EXPECT_EQ(bills::GetOrder(*s.store, bill).status, "open");
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM einvoices"), 0);

  bills::Pay(*s.store, bill, {billtest::Cash(due)}, s.cashier);
  EXPECT_EQ(s.Row(bill).status, "queued");
  EXPECT_EQ(s.Row(bill).amount, due);
}

}  // namespace
}  // namespace brimvex::einvoice
