/*
 * Checks how an e-invoice row lives in the store: the buyer is validated, a paid bill is queued,
 * and the row then moves to issued, failed or cancelled. A failed row can be queued again, while
 * issued and cancelled rows refuse it. Tests read the row back after each change, since a row held
 * in a variable keeps its old state. The audit log and the counters are checked along with it.
 */
#include "features/einvoice/outbox.h"

#include <gtest/gtest.h>

#include "shop_fixture.h"

namespace brimvex::einvoice {
namespace {

using billtest::Thrown;

// Some inputs break two rules at once, so the message shows which check comes first: a tax code
// without a name is reported before the bad address "sai".
TEST(CleanBuyer, ChecksTaxCodeThenNameAndAddressThenEmailThenLengths) {
  struct Case {
    EInvoiceBuyer in;
    std::string want;  // the tax code as stored, or the refusal
  } cases[] = {
      {{" 0101 234 567 ", "Công ty A", "Hà Nội", ""}, "0101234567"},
      {{"0101234567-001", "Công ty A", "Hà Nội", ""}, "0101234567-001"},
      {{"001099012345", "Nguyễn Văn A", "Huế", ""}, "001099012345"},
      {{"01012345678", "Công ty A", "Hà Nội", ""}, "Mã số thuế không hợp lệ (10 số, 10 số-3 số, hoặc 12 số CCCD)"},
      {{"0101234567", "", "Hà Nội", "sai"}, "Có mã số thuế thì cần tên đơn vị và địa chỉ"},
      {{"", "Lan", "", "lan@quan.vn"}, ""},
      {{"", "Lan", "", "lan@quan"}, "Email không hợp lệ"},
      {{"", "Lan", "", "lan @quan.vn"}, "Email không hợp lệ"},
      {{"", std::string(401, 'a'), "", ""}, "Thông tin người mua quá dài"},
      {{"", "", "", std::string(190, 'a') + "@quan.vn.xx"}, "Thông tin người mua quá dài"},
      {{" ", " ", "", ""}, ""},
  };
  // The long e-mail is 190 + 11 = 201 bytes and otherwise well formed, so only the length check
  // can refuse it. Spaces inside a tax code are removed before it is checked, and fields holding
  // just a space are accepted as empty.
  for (const auto& c : cases) {
    // Holds either the stored tax code or the refusal text. It stays empty for an accepted buyer
    // without a tax code, which is what the "" cases expect.
    std::string got;
    try {
      got = bills::Clean(c.in).tax_code;
    } catch (const base::UserError& e) {
      got = e.Msg();
    }
    EXPECT_EQ(got, c.want) << c.in.tax_code << " / " << c.in.email;
  }
}

TEST(Enqueue, QueuesOnlyPaidBillsAndKeepsTheStoredBuyerWhenNoneIsGiven) {
  EInvoiceShop s;
  int64_t open = s.Bill({{s.coffee, 1}});
  EXPECT_EQ(Thrown([&] { EInvoiceEnqueue(*s.store, open, 0, "misa", {}); }),
            "Chỉ xuất hoá đơn điện tử cho hoá đơn đã thanh toán");
  // A discount of 100 percent lets the bill be paid with no payment at all. It passes the paid
  // check, so the refusal that follows comes from the zero amount.
  int64_t free = s.Bill({{s.coffee, 1}});
  bills::SetDiscount(*s.store, free, "percent", 100, s.owner, billtest::kOwnerPIN);
  bills::Pay(*s.store, free, {}, s.cashier);
  EXPECT_EQ(Thrown([&] { EInvoiceEnqueue(*s.store, free, 0, "misa", {}); }), "Hoá đơn 0đ không cần hoá đơn điện tử");

  int64_t bill = s.Paid({{s.coffee, 2}});
  auto [created, row] = EInvoiceEnqueue(*s.store, bill, s.cashier, "misa", {"0101234567", "Công ty A", "Hà Nội", ""});
  EXPECT_TRUE(created);
  EXPECT_EQ(row.ref_id, "BVEX-" + bills::GetOrder(*s.store, bill).code);
  EXPECT_EQ(row.amount, 50000);
  EXPECT_EQ(row.status, "queued");
  EInvoiceFailed(*s.store, row.id, "từ chối");
  // Queueing a failed row again reuses it: nothing is created, the error is cleared and the status
  // returns to queued. The provider stays misa even though this call names another one.
  auto [again, after] = EInvoiceEnqueue(*s.store, bill, s.cashier, "viettel", {});
  EXPECT_FALSE(again);
  EXPECT_EQ(after.status, "queued");
  EXPECT_EQ(after.error, "");
  EXPECT_EQ(after.buyer_name, "Công ty A") << "an empty buyer keeps the stored one";
  EXPECT_EQ(after.provider, "misa");

  EInvoiceIssued(*s.store, row.id, "misa", {"0000042", "1C26MAA", "L", "", "T"});
  EXPECT_EQ(Thrown([&] { EInvoiceEnqueue(*s.store, bill, 0, "misa", {}); }),
            "Hoá đơn điện tử đã phát hành (số 0000042)");
  // Cancelling does not free the bill for a new e-invoice; the refusal only changes its text from
  // issued to cancelled.
  EInvoiceCancelled(*s.store, "cancel_manual", "khách đổi ý", s.owner, s.Row(bill));
  EXPECT_EQ(Thrown([&] { EInvoiceEnqueue(*s.store, bill, 0, "misa", {}); }),
            "Hoá đơn điện tử của hoá đơn này đã bị huỷ");
}

TEST(Outbox, CutsLongTextsAtALetterAndKeepsTheWholeReasonInTheAudit) {
  EInvoiceShop s;
  EInvoice row = s.Queued({{s.coffee, 1}});
  // Cutting inside the three-byte letter would leave broken UTF-8, so the whole letter is dropped
  // and 299 bytes remain.
  std::string error = std::string(299, 'x') + "ệ" + std::string(98, 'y');  // "ệ" spans bytes 300-302
  EInvoiceRetryLater(*s.store, row.id, error, s.clock.get());
  EXPECT_EQ(s.Row(row.order_id).error, std::string(299, 'x'));
  // The same test for the cancel reason: the letter takes bytes 255-257, so 254 are stored, while
  // the audit below keeps all 254 + 3 + 43 = 300.
  std::string reason = std::string(254, 'r') + "ổ" + std::string(43, 'z');
  EInvoiceCancelled(*s.store, "cancelled", reason, s.owner, s.Row(row.order_id));
  EXPECT_EQ(s.Row(row.order_id).cancel_reason, std::string(254, 'r'));
  json audit = s.Detail("einvoice");
  EXPECT_EQ(audit["reason"], reason);
  EXPECT_EQ(audit["flagged"], false);
  EXPECT_EQ(audit["summary"], "Huỷ HĐĐT chưa phát hành · HĐ " + row.code);
}

TEST(Outbox, AStaleCancelIsRefusedAndLeavesNoAuditRow) {
  EInvoiceShop s;
  EInvoice row = s.Queued({{s.coffee, 1}});
  EInvoiceFailed(*s.store, row.id, "từ chối");
  // The row passed in was read while still queued, but the store now says failed. The cancel
  // compares the two and refuses, and the checks below show that neither the row nor the audit log
  // was changed.
  EXPECT_EQ(Thrown([&] { EInvoiceCancelled(*s.store, "cancelled", "khách đổi ý", s.owner, row); }),
            "Hoá đơn điện tử vừa thay đổi, mở lại để xem");
  EXPECT_EQ(s.Audits("einvoice"), 0);
  EXPECT_EQ(s.Row(row.order_id).status, "failed");
}

TEST(Outbox, TheLateTaxCodeFillsOnlyAnIssuedRowWithoutOne) {
  EInvoiceShop s;
  EInvoice row = s.Queued({{s.coffee, 1}});
  EInvoiceSetTaxCode(*s.store, row.id, "CQT1");
  EXPECT_EQ(s.Row(row.order_id).tax_code, "") << "a queued row is not touched";
  EInvoiceIssued(*s.store, row.id, "misa", {"1", "S", "L", "", "T"});
  EInvoiceSetTaxCode(*s.store, row.id, "CQT1");
  // The first code stays: a second one must not overwrite it. With the code filled in, the row
  // also leaves the list of those still missing one.
  EInvoiceSetTaxCode(*s.store, row.id, "CQT2");
  EXPECT_EQ(s.Row(row.order_id).tax_code, "CQT1");
  EXPECT_EQ(EInvoiceMissingCQT(*s.store, 20).size(), 0u);
}

// Two rows are made on each of two days, so the counters tied to the day can be told apart from
// those that cover everything.
TEST(Outbox, CountersOfAPastDayStillCountEveryWaitingAndRefusedRow) {
  EInvoiceShop s;
  EInvoice first = s.Queued({{s.coffee, 1}});
  EInvoice refused = s.Queued({{s.rice, 1}});
  EInvoiceFailed(*s.store, refused.id, "từ chối");
  std::string yesterday = base::ShopDate(s.clock.get());
  s.Later(24 * 3600);
  EInvoice today = s.Queued({{s.coffee, 2}});
  EInvoiceIssued(*s.store, today.id, "misa", {"9", "S", "L", "", "T"});
  s.Queued({{s.rice, 2}});

  // Only yesterday is asked for, so today's issued row is not counted. Queued still gives 2, one
  // row from each day, and the oldest is dated by when its bill was paid.
  EInvoiceStats past = EInvoiceStatsOf(*s.store, {yesterday, yesterday});
  EXPECT_EQ(past.issued, 0);
  EXPECT_EQ(past.failed, 1);
  EXPECT_EQ(past.queued, 2) << "queued rows of every day";
  EXPECT_EQ(past.oldest_queued, first.paid_at);
  EXPECT_EQ(past.failed_all, 1);
  std::string now = base::ShopDate(s.clock.get());
  EInvoiceStats cur = EInvoiceStatsOf(*s.store, {now, now});
  EXPECT_EQ(cur.issued, 1);
  EXPECT_EQ(cur.issued_amount, 50000);
  // An empty status means no filter, so all four rows of the two days come back; "failed" leaves
  // the one refused yesterday.
  EXPECT_EQ(EInvoices(*s.store, {yesterday, now}, "").size(), 4u);
  EXPECT_EQ(EInvoices(*s.store, {yesterday, now}, "failed").size(), 1u);
}

}  // namespace
}  // namespace brimvex::einvoice
