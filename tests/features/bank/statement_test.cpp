// Reading bank statements, and their import over the owner's route.
#include "features/bank/statement.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/bank/apply.h"
#include "features/bills/order_print.h"
#include "features/display/registry.h"
#include "features/printing/routes.h"
#include "features/settings/secrets.h"
#include "testkit/signin_fixture.h"
#include "testkit/workbooks.h"

namespace brimvex::bank {
namespace {

using nlohmann::json;

// The digits after the last separator decide its meaning: three make a thousands group, so
// "50.000" is 50000, while one or two are a fraction, so "50.00" is 50. Fractions round to whole
// units, turning "1,5" into 2. Brackets negate like a minus sign.
TEST(ParseVND, ReadsTheFormsBanksWrite) {
  struct Case {
    std::string text;
    // Empty means the text is no amount at all, which a caller can tell apart from a real 0.
    std::optional<int64_t> want;
  } cases[] = {
      {"1.234.567", 1234567},     {"1,234,567", 1234567}, {"1.234.567 VND", 1234567}, {"+1.234.567", 1234567},
      {"1,234,567.89", 1234568},  {"1.234.567,89", 1234568}, {"50.000", 50000},      {"50.00", 50},
      {"1,5", 2},                 {"(2.000)", -2000},     {"-500", -500},             {"abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseVND(c.text), c.want) << c.text;
}

// The amounts hold unquoted commas, so columns must split on semicolons, and the title row above
// the header must be passed over. Of six data rows four survive: the money-out row and the "Tổng
// cộng" row are dropped.
TEST(ParseStatement, CreditColumnsTotalsAndRepeatedRows) {
  std::string csv =
      "Sao kê tài khoản 0123\n"
      "Ngày giao dịch;Số tiền ghi Nợ;Số tiền ghi Có (VND);Nội dung;Số tham chiếu\n"
      "01/03/2026;;1,500,000;TT 20260301-0001;FT1\n"
      "01/03/2026;200,000;;rut tien;FT2\n"
      "01/03/2026;;50.000;ca phe;\n"
      "01/03/2026;;50.000;ca phe;\n"
      "Tổng cộng;200,000;1,600,000;;\n"
      "02/03/2026;;9.000;tong ket ngay;FT5\n";
  auto txns = ParseStatement("sao-ke.csv", csv);
  ASSERT_EQ(txns.size(), 4u);
  EXPECT_EQ(txns[0].amount, 1500000);
  EXPECT_EQ(txns[0].reference, "FT1");
  EXPECT_EQ(txns[0].txn_at, "01/03/2026");
  EXPECT_EQ(txns[0].txn_id.size(), 24u);
  EXPECT_NE(txns[1].txn_id, txns[2].txn_id);  // identical rows stay two transactions
  EXPECT_EQ(txns[3].description, "tong ket ngay");  // the memo alone never makes a totals row
  // Random ids would make two parses of one file look like different transactions. The repeated
  // row keeps its id even under another file name.
  EXPECT_EQ(ParseStatement("again.csv", csv)[2].txn_id, txns[2].txn_id);
}

// Just the first row is income. The second is negative, the third has its debit cell filled beside
// a positive amount, and the fourth carries a totals word in the counterparty column.
TEST(ParseStatement, SignedAmountWithADebitColumn) {
  std::string csv =
      "Date,Description,Amount,Debit,Counterparty\n"
      "2026-03-01,in,\"100,000\",,A\n"
      "2026-03-01,refund,\"-30,000\",,B\n"
      "2026-03-01,odd,\"40,000\",\"40,000\",C\n"
      "2026-03-01,sum,\"70,000\",,Tổng hợp\n";
  auto txns = ParseStatement("s.csv", csv);
  ASSERT_EQ(txns.size(), 1u);
  EXPECT_EQ(txns[0].amount, 100000);
}

TEST(ParseStatement, Refusals) {
  std::string late;
  // A valid header and row follow these forty fillers, so the refusal comes from the header's
  // position alone.
  for (int i = 0; i < 40; ++i) late += "x\n";
  late += "Ngày;Số tiền;Nội dung\n01/03/2026;1000;a\n";
  std::string many = "Ngày;Ghi có;Nội dung\n";
  // The bound is inclusive, so this writes kMaxStatementTxns + 1 rows, one too many.
  for (int i = 0; i <= kMaxStatementTxns; ++i) many += "01/03/2026;1000;r" + std::to_string(i) + "\n";
  struct Case {
    std::string name, file, bytes, error;
  } cases[] = {
      {"header on row 41", "s.csv", late, "không tìm thấy dòng tiêu đề (cần cột Ngày, Số tiền / Ghi có, Nội dung)"},
      {"20,001 rows", "s.csv", many, "file quá nhiều dòng (tối đa 20.000)"},
      {"only money out", "s.csv", "Ngày;Ghi có;Ghi nợ;Nội dung\n01/03/2026;;500;a\n",
       "không có khoản tiền vào nào trong file"},
      {"CSV beginning with PK", "s.csv", "PK;Ngày\n", "không đọc được file Excel"},
  };
  for (const auto& c : cases) {
    // Stays in place when nothing is thrown, so a wrongly accepted file fails the comparison under
    // its case name.
    std::string got = "(ok)";
    try {
      ParseStatement(c.file, c.bytes);
    } catch (const StatementError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.error) << c.name;
  }
}

TEST(ParseStatement, ReadsAWorkbookByItsName) {
  std::string book = testkit::Workbook(
      {{"Sao kê", testkit::SheetXML({{1, {"Ngày GD", "Diễn giải", "Ghi có"}}, {2, {"01/03/2026", "ck", "25.000"}}})}});
  auto txns = ParseStatement("statement.XLSX", book);
  ASSERT_EQ(txns.size(), 1u);
  EXPECT_EQ(txns[0].amount, 25000);
  // Far more than any statement once unpacked: refused by the reader's limits.
  std::string bomb = testkit::Zip({{"xl/worksheets/sheet1.xml", "", uint64_t(200) << 20}});
  // The refusal must surface as StatementError, the type that CSV refusals use, since a caller
  // catching that type would miss another one.
  EXPECT_THROW(ParseStatement("big.xlsx", bomb), StatementError);
}

struct ImportShop : testkit::SigninServer {
  std::string owner, cashier;
  ImportShop() {
    owner = login(addStaff("Chủ", "owner", "4058"), "4058").token();
    cashier = login(addStaff("Lan", "cashier", "5384"), "5384").token();
    st.Sql("INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'none')");
  }
};

TEST(BankImport, ConfirmsRecordedPaymentsAndNeverTwice) {
  ImportShop s;
  int64_t item = s.st.Insert("INSERT INTO items(category_id, name, price) VALUES(1, 'Trà', 40000)");
  // Opens an order without a table, sells one item and pays its full 40000 by transfer. The
  // returned order code is what a bank memo must contain for the import to find the payment.
  auto sell = [&](bool pending) {
    int64_t id = s.call("POST", "/api/orders", {{"table_id", 0}}, s.cashier).json()["id"];
    s.call("POST", "/api/orders/" + std::to_string(id) + "/items", {{"item_id", item}}, s.cashier);
    json pay = {{"method", "transfer"}, {"amount", 40000}, {"pending", pending}, {"note", "0909"}};
    EXPECT_EQ(s.call("POST", "/api/orders/" + std::to_string(id) + "/pay", {{"payments", {pay}}}, s.cashier).status, 200);
    return s.st.Text("SELECT code FROM orders WHERE id=" + std::to_string(id));
  };
  std::string waiting = sell(true), live = sell(false);
  // The live transfer already came by the poller road.
  s.st->Write([&](db::Tx& tx) { settings::setSecretSetting(tx, "bank_casso_token", "t"); });
  // Applies the live order's transfer directly, with callbacks that do nothing. Its id "c1" cannot
  // equal the 24-character id of a parsed row, so the import has to recognise this money by
  // something other than the id.
  bankApply(ApplyDeps{*s.st, [](const std::string&, int64_t) {},
                      [](const std::string&, const std::string&, const std::string&) { return 0; },
                      s.srv->state<display::Displays>(), s.srv->state<printing::Kit>().jobs,
                      s.srv->state<bills::PrintKit>(),
                      s.srv->bg},
            BankTxn{"casso", "c1", 40000, "ck " + live, "", "", "", "poll"});
  std::string csv = "Ngày;Ghi có;Nội dung\n01/03/2026;40.000;TT " + waiting + "\n01/03/2026;40.000;TT " + live +
                    "\n01/03/2026;5.000;khong ro\n";
  testkit::Reply first = s.upload("/api/bank/import", "file", csv, s.owner, "sao-ke.csv");
  ASSERT_EQ(first.status, 200) << first.body;
  // The row for the waiting order confirms its pending payment, the row for the live order is a
  // duplicate, and the row without a code stays unmatched: 1 + 1 + 1 = 3 rows.
  EXPECT_EQ(first.json(), json({{"rows", 3}, {"matched", 1}, {"unmatched", 1}, {"duplicate", 1}, {"ignored", 0}}));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM payments WHERE status='pending'"), 0);
  // All three rows are now duplicates, so the first import also remembered the row it could not
  // match.
  EXPECT_EQ(s.upload("/api/bank/import", "file", csv, s.owner, "sao-ke.csv").json()["duplicate"], 3);
  testkit::Reply bad = s.upload("/api/bank/import", "file", "xin chao", s.owner, "a.csv");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.error(), "bad_file");
  // The file content is good; the wrong form field name alone causes this answer.
  EXPECT_EQ(s.upload("/api/bank/import", "other", csv, s.owner).error(), "no_file");
}

}  // namespace
}  // namespace brimvex::bank
