// Matching incoming transfers against bills: codes in memos, paying, confirming, the receiving
// account, statements, and the owner's manual match and ignore.
#include "features/bank/bank.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/settings/settings.h"
#include "testkit/bill_fixture.h"

namespace brimvex::bank {
namespace {

using billtest::Thrown;

TEST(BillCodesIn, FindsCodesNotTouchedByDigits) {
  // Thirteen digits can go either way. 2027010153712 splits into 20270101 and 53712, a valid
  // five-digit number, while 2026121800071 would leave 00071, which has a leading zero, so it
  // gives no code. One separator or none is accepted between date and number, two are not, and a
  // repeated code is listed once.
  struct Case {
    std::string memo;
    std::vector<std::string> codes;
  } cases[] = {
      {"TT 20261218-0007 cam on", {"20261218-0007"}},
      {"ban 3 202612180007 xong", {"20261218-0007"}},
      {"20261218_0007 20261218.0008 20261218 0009", {"20261218-0007", "20261218-0008", "20261218-0009"}},
      {"1202612180007", {}},
      {"2026121800071", {}},
      {"20261218-0007 va 20261218-0007", {"20261218-0007"}},
      {"19261218-0007", {}},
      {"20261218--0007", {}},
      // Past 9999 bills a day the number grows, never with a leading zero.
      {"TT 20270101-53712 ok", {"20270101-53712"}},
      {"2027010153712", {"20270101-53712"}},
      {"20270101 100000", {"20270101-100000"}},
      {"20270101-00071", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(BillCodesIn(c.memo), c.codes) << c.memo;
}

struct BankShop : billtest::BillShop {
  std::string Code(int64_t bill) { return Text("SELECT code FROM orders WHERE id=" + std::to_string(bill)); }
  BankResult In(const std::string& provider, const std::string& id, int64_t amount, const std::string& memo,
                const std::string& source = "webhook", const std::string& ref = "", const std::string& account = "") {
    // The second argument is false only for statement rows, the source that may confirm a payment
    // but not create one. The order of the BankTxn fields differs from the order of this helper's
    // parameters: account comes before ref there.
    return BankIncoming(*store, source != "import", 0, BankTxn{provider, id, amount, memo, account, ref, "", source});
  }
  std::string Status(int64_t bill) { return Text("SELECT status FROM orders WHERE id=" + std::to_string(bill)); }
  std::string Row(int64_t id, const std::string& col) {
    // A NULL column reads as an empty string. The col text is pasted into the SQL, so it has to be
    // a column name.
    return Text("SELECT COALESCE(" + col + ",'') FROM bank_txns WHERE id=" + std::to_string(id));
  }
  int64_t Rows() { return Int("SELECT COUNT(*) FROM bank_txns"); }
  int64_t PendingQR(int64_t bill, int64_t amount) {
    bills::Payment p = billtest::Other("vietqr", amount);
    p.pending = true;
    bills::Pay(*store, bill, {p}, cashier);
    // The highest id is the payment just added, because this helper adds one at a time.
    return Int("SELECT MAX(id) FROM payments WHERE order_id=" + std::to_string(bill));
  }
};

TEST(BankIncoming, OverpaymentPaysExactlyTheDueAndNotesTheRest) {
  BankShop s;
  int64_t bill = s.Bill({{s.coffee, 2}});  // 50.000đ
  // The transfer is 60.000đ against 50.000đ due, so 10.000đ is left over. The payment must be
  // recorded as 50000, with the rest only in the reason and the audit detail. The spaces around
  // the id must be gone when it is stored, or a retry sent without them would look like a new
  // transfer.
  BankResult r = s.In("sepay", " 77 ", 60000, "TT " + s.Code(bill), "webhook", "FT123");
  EXPECT_EQ(r.status, "matched");
  EXPECT_TRUE(r.paid);
  EXPECT_EQ(r.reason, "Khách chuyển dư 10.000đ");
  EXPECT_EQ(s.Status(bill), "paid");
  EXPECT_EQ(s.Int("SELECT amount FROM payments WHERE id=" + std::to_string(r.payment_id)), 50000);
  // Several columns are joined into one string so that one comparison covers them. The match time
  // varies, so only its presence is checked, as 1.
  EXPECT_EQ(s.Text("SELECT verified_via || '|' || note || '|' || (matched_at IS NOT NULL) FROM payments WHERE id=" +
                   std::to_string(r.payment_id)),
            "bank|sepay FT123|1");
  EXPECT_EQ(s.Row(r.id, "txn_id"), "77");
  EXPECT_EQ(s.Detail("bank_auto")["over"], 10000);
  EXPECT_EQ(s.Detail("bank_auto")["what"], "paid");
}

TEST(BankIncoming, OutcomesThatLeaveTheTransferWaiting) {
  BankShop s;
  int64_t bill = s.Bill({{s.coffee, 2}});
  std::string code = s.Code(bill);
  struct Case {
    int64_t amount;
    std::string memo;
    std::string reason;
  } cases[] = {
      {40000, "TT " + code, "Chuyển thiếu: nhận 40.000đ, hoá đơn " + code + " cần 50.000đ"},
      {50000, "chuyen tien", "Nội dung chuyển khoản không có mã hoá đơn"},
      {50000, "TT 20200101-0001", "Không tìm thấy hoá đơn 20200101-0001"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Every row needs its own id, since a repeated provider and id would come back as a duplicate
    // before the memo mattered.
    BankResult r = s.In("sepay", std::to_string(++n), c.amount, c.memo);
    EXPECT_EQ(r.status, "unmatched") << c.memo;
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(s.Row(r.id, "reason"), c.reason);
  }
  EXPECT_EQ(s.Status(bill), "open");
  // A zero amount is ignored even with a valid code and leaves no row, so the count stays at 3 and
  // the waiting total is 40000 + 50000 + 50000 = 140000.
  EXPECT_EQ(s.In("sepay", "zero", 0, code).status, "ignored");
  EXPECT_EQ(s.Rows(), 3);
  EXPECT_EQ(BankUnmatchedTotal(*s.store).amount, 140000);
}

TEST(BankIncoming, ConfirmsAPendingPaymentNotAboveTheAmount) {
  BankShop s;
  int64_t small = s.Bill({{s.coffee, 2}, {s.coffee, 1}});  // 75.000đ
  int64_t p = s.PendingQR(small, 75000);
  // 80000 covers the pending 75000, so that payment is confirmed and keeps its id; no second
  // payment is made.
  BankResult r = s.In("casso", "1", 80000, s.Code(small));
  EXPECT_TRUE(r.confirmed);
  EXPECT_EQ(r.payment_id, p);
  EXPECT_EQ(s.Text("SELECT status || verified_via || (resolved_at IS NOT NULL) FROM payments WHERE id=" +
                   std::to_string(p)),
            "okbank1");

  int64_t big = s.Bill({{s.rice, 3}});  // 135.000đ
  s.PendingQR(big, 135000);
  // Here 100000 is below the pending 135000. The reason names the amount recorded on the bill, not
  // the amount due as it does when nothing is pending.
  BankResult low = s.In("casso", "2", 100000, s.Code(big));
  EXPECT_EQ(low.status, "unmatched");
  EXPECT_EQ(low.reason, "Chuyển thiếu: nhận 100.000đ, khoản ghi trên hoá đơn " + s.Code(big) + " là 135.000đ");
}

TEST(BankIncoming, TwoProvidersAndARetryPayTheBillOnce) {
  BankShop s;
  int64_t bill = s.Bill({{s.coffee, 2}});
  std::string code = s.Code(bill);
  BankResult first = s.In("sepay", "9", 50000, code);
  // Provider and id together identify a transfer, so this retry returns the first row and its
  // payment.
  BankResult retry = s.In("sepay", "9", 50000, code);
  EXPECT_EQ(retry.status, "duplicate");
  EXPECT_EQ(retry.id, first.id);
  EXPECT_EQ(retry.payment_id, first.payment_id);
  // Another provider reports the same money under its own id, so it is a new transfer. What
  // prevents a second payment is the bill's state: it is paid and no transfer payment on it is
  // waiting.
  BankResult other = s.In("casso", "abc", 50000, code);
  EXPECT_EQ(other.status, "unmatched");
  EXPECT_EQ(other.reason, "Hoá đơn " + code + " đã thanh toán, không có khoản chuyển khoản nào chờ khớp");
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM payments WHERE order_id=" + std::to_string(bill)), 1);
}

TEST(BankIncoming, AFailureLeavesNothingSoTheRetryStillPays) {
  BankShop s;
  int64_t bill = s.Bill({{s.coffee, 2}});
  // The trigger makes the audit insert fail inside the work of BankIncoming. The transfer row must
  // be rolled back too: if it stayed, the provider's retry would be answered as a duplicate and
  // the bill would never be paid.
  s.Sql("CREATE TRIGGER no_bank_audit BEFORE INSERT ON audit_log WHEN NEW.action='bank_auto'"
        " BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  EXPECT_NE(Thrown([&] { s.In("sepay", "5", 50000, s.Code(bill)); }), "(ok)");
  EXPECT_EQ(s.Rows(), 0);
  EXPECT_EQ(s.Status(bill), "open");
  s.Sql("DROP TRIGGER no_bank_audit");
  BankResult r = s.In("sepay", "5", 50000, s.Code(bill));
  EXPECT_TRUE(r.paid);
  EXPECT_EQ(s.Status(bill), "paid");
}

TEST(BankIncoming, SettlesOnlyTransfersToTheShopsAccount) {
  BankShop s;
  settings::setSetting(*s.store, "bank_account", "0123 456 789");
  int64_t bill = s.Bill({{s.coffee, 2}});
  // Once an account is set, a transfer to a different one is kept but not settled, and so is the
  // next one, which names no account. The last call pays because the spaces in the stored number
  // do not count.
  BankResult other = s.In("sepay", "1", 50000, s.Code(bill), "webhook", "", "999888777");
  EXPECT_EQ(other.status, "unmatched");
  EXPECT_NE(other.reason.find("999888777"), std::string::npos);
  BankResult none = s.In("sepay", "2", 50000, s.Code(bill));
  EXPECT_EQ(none.status, "unmatched");
  EXPECT_EQ(s.Status(bill), "open");
  EXPECT_TRUE(s.In("sepay", "3", 50000, s.Code(bill), "webhook", "", "0123456789").paid);
}

TEST(BankIncoming, CutsTheMemoAtACharacterBoundary) {
  BankShop s;
  // The letter after the 499 a's takes three bytes in UTF-8. A cut that falls inside it has to
  // step back to its first byte, which leaves 499, or the stored text would end in a broken
  // character.
  BankResult r = s.In("sepay", "1", 1000, std::string(499, 'a') + "ạ thêm");
  EXPECT_EQ(s.Row(r.id, "description"), std::string(499, 'a'));
}

TEST(BankIncoming, MergedBillCodeFindsTheBillItWentInto) {
  BankShop s;
  int64_t into = s.Bill({{s.coffee, 2}});
  int64_t gone = s.Bill({{s.rice, 1}});
  // The merge is imitated with SQL alone, so no items move and the receiving bill still owes
  // 50.000đ. The transfer carries the code of the cancelled bill, and the payment must land on the
  // bill it points to.
  s.Sql("UPDATE orders SET status='cancelled', merged_into=" + std::to_string(into) + " WHERE id=" +
        std::to_string(gone));
  BankResult r = s.In("sepay", "1", 50000, s.Code(gone));
  EXPECT_TRUE(r.paid);
  EXPECT_EQ(r.order_id, into);
}

TEST(BankIncoming, StatementRowsConfirmButNeverPay) {
  BankShop s;
  int64_t open = s.Bill({{s.coffee, 2}});
  // Amount and code both fit, and a webhook would pay this bill. A statement row leaves it open
  // and asks for the cashier.
  BankResult st = s.In("import", "row1", 50000, s.Code(open), "import");
  EXPECT_EQ(st.status, "unmatched");
  EXPECT_EQ(st.reason, "Hoá đơn " + s.Code(open) + " chưa thanh toán: thu ngân thu tiền rồi khớp lại");
  EXPECT_EQ(s.Status(open), "open");

  int64_t paid = s.Bill({{s.rice, 1}});
  BankResult live = s.In("sepay", "7", 45000, s.Code(paid), "webhook", "FT9");
  ASSERT_TRUE(live.paid);
  // The row has its own provider and id, so only the bill code leads to the payment that the
  // webhook already made. It reports that payment's id instead of adding another.
  BankResult again = s.In("import", "row2", 45000, "chuyen " + s.Code(paid), "import");
  EXPECT_EQ(again.status, "duplicate");
  EXPECT_EQ(again.payment_id, live.payment_id);
  EXPECT_EQ(s.Row(again.id, "reason"), "Đã nhận qua sepay (giao dịch #" + std::to_string(live.id) + ")");
  // The same reference seen again once the first statement row took the payment: set aside.
  BankResult byRef = s.In("import", "row3", 45000, "khac", "import", "FT9");
  EXPECT_EQ(byRef.status, "duplicate");
  EXPECT_EQ(s.Row(byRef.id, "status"), "ignored");
  EXPECT_EQ(s.Row(byRef.id, "reason"), "Trùng giao dịch #" + std::to_string(live.id) + " đã nhận qua sepay");
  // Importing the same statement twice finds row2 by its own provider and id.
  EXPECT_EQ(s.In("import", "row2", 45000, "chuyen " + s.Code(paid), "import").status, "duplicate");
}

TEST(ManualResolution, MatchAndIgnoreRules) {
  BankShop s;
  int64_t bill = s.Bill({{s.coffee, 2}});
  int64_t pending = s.PendingQR(bill, 50000);
  // Neither memo holds a code, so both transfers wait and can be settled only by hand.
  BankResult t = s.In("sepay", "1", 50000, "no code");
  BankResult u = s.In("sepay", "2", 1000, "no code");
  EXPECT_TRUE(SettlesPending(*s.store, pending));
  MatchBankTxn(*s.store, t.id, pending, s.owner);
  EXPECT_EQ(s.Text("SELECT status || (resolved_by=" + std::to_string(s.owner) + ") FROM payments WHERE id=" +
                   std::to_string(pending)),
            "ok1");
  EXPECT_EQ(s.Row(t.id, "reason"), "Khớp tay");
  EXPECT_EQ(s.Detail("bank_auto")["was_pending"], true);

  // The store holds one payment, so this is the one just matched, turned into cash below. The
  // transfer's own state is judged before the payment's method: t still fails as already handled,
  // while the untouched u gets as far as the method check.
  int64_t cash = s.Int("SELECT id FROM payments LIMIT 1");
  s.Sql("UPDATE payments SET method='cash' WHERE id=" + std::to_string(cash));
  struct Case {
    std::function<void()> call;
    std::string error;
  } cases[] = {
      {[&] { MatchBankTxn(*s.store, t.id, pending, s.owner); }, "Khoản này đã được xử lý"},
      {[&] { IgnoreBankTxn(*s.store, t.id, s.owner, "nap tien"); }, "Khoản này đã được xử lý"},
      {[&] { IgnoreBankTxn(*s.store, 999, s.owner, "nap tien"); }, "not found"},
      {[&] { MatchBankTxn(*s.store, u.id, 999, s.owner); }, "not found"},
      {[&] { MatchBankTxn(*s.store, u.id, cash, s.owner); }, "Chỉ khớp được với khoản VietQR / chuyển khoản / thẻ / ví điện tử"},
      {[&] { IgnoreBankTxn(*s.store, u.id, s.owner, "  "); }, "Ghi lý do (VD: chủ quán nạp tiền, tiền hoàn)"},
      {[&] { IgnoreBankTxn(*s.store, u.id, s.owner, std::string(121, 'x')); }, "Ghi lý do (VD: chủ quán nạp tiền, tiền hoàn)"},
      {[&] { BankTxns(*s.store, "pending", 10); }, "invalid input"},
  };
  // Only part of the message is compared, so the thrown text may carry more around it.
  for (const auto& c : cases) EXPECT_NE(Thrown(c.call).find(c.error), std::string::npos) << c.error;
  IgnoreBankTxn(*s.store, u.id, s.owner, " chủ quán nạp tiền ");
  auto rows = BankTxns(*s.store, "", 10);
  // The newest transfer comes first, so index 0 is u and index 1 is t. The memo of t had no code;
  // the bill code it shows comes from the payment it was matched to.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].status, "ignored");
  EXPECT_EQ(rows[0].reason, "chủ quán nạp tiền");
  EXPECT_EQ(rows[0].resolved_by, "Chủ");
  EXPECT_EQ(rows[1].code, s.Code(bill));
  EXPECT_EQ(BankTxns(*s.store, "unmatched", 10).size(), 0u);
}

}  // namespace
}  // namespace brimvex::bank
