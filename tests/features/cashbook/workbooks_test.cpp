// The cash-book and profit-and-loss downloads, read back from the bytes the owner receives.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/signin_fixture.h"
#include "xlsx_reader.h"

namespace brimvex::cashbook {
namespace {

using cashtest::Sheet;
using testkit::Book;
using nlohmann::json;
using testkit::Reply;

// Starts a server and signs in one owner before a test body runs. The members initialise in
// declaration order, so ownerID must stay above owner: the login needs the staff id that addStaff
// returned. The token then goes along with the calls below as their credential.
struct Owner : testkit::SigninServer {
  int64_t ownerID = addStaff("Chủ", "owner", "482913");
  std::string owner = login(ownerID, "482913").token();

  // Posts one cash entry and returns its id, which the voiding step needs. A status other than 201
  // is recorded with the response body; EXPECT is used because an ASSERT cannot return from a
  // function that yields a value.
  int64_t add(const std::string& kind, int64_t category, int64_t amount, const std::string& method, bool drawer,
              const std::string& note) {
    Reply r = call("POST", "/api/cashbook",
                   {{"kind", kind}, {"category_id", category}, {"amount", amount}, {"method", method},
                    {"drawer", drawer}, {"note", note}},
                   owner);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["id"];
  }
  Reply get(const std::string& path) { return call("GET", path, nullptr, owner); }
};

// Cuts the name out of the response head. The search text is 10 characters long, so at + 10 is the
// first character of the name, and the count is the closing quote's position less at and 10. A
// head without that text gives an empty name.
std::string fileName(const Reply& r) {
  auto at = r.head.find("filename=\"");
  return at == std::string::npos ? "" : r.head.substr(at + 10, r.head.find('"', at + 10) - at - 10);
}

TEST(CashWorkbook, ListsVoidedEntriesWithoutSummingThemAndCarriesTheSupplierDebts) {
  Owner o;
  // The purchase is dated January, outside the March export below, yet it must appear as debt
  // because the supplier sheet runs up to now. Supplier 1 has no purchase and shows that a
  // supplier owed nothing is still listed.
  o.st.Sql("INSERT INTO suppliers(id, name, phone) VALUES(1, 'Bột Mì Sài Gòn', '0281'), (2, 'Sữa', '');"
           "INSERT INTO stock_ins(at, supplier_id, total, staff_id) VALUES('2026-01-01T01:00:00Z', 2, 900000, 1)");
  o.add("income", 8, 150000, "cash", true, "bán ve chai");
  int64_t gone = o.add("expense", 4, 7000000, "transfer", false, "tiền nhà");
  ASSERT_EQ(o.call("POST", "/api/cashbook/" + std::to_string(gone) + "/void", {{"reason", "ghi trùng"}}, o.owner).status,
            200);
  o.add("expense", 3, 250000, "cash", false, "điện");

  Reply r = o.get("/api/cashbook/export.xlsx?from=2026-03-01&to=2026-03-02");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(fileName(r), "so-thu-chi-2026-03-01-2026-03-02.xlsx");
  Book x(r.body);
  EXPECT_EQ(x.sheetNames(), (std::vector<std::string>{"Sổ thu chi", "Công nợ NCC"}));
  Sheet s(x, 1);
  EXPECT_EQ(s.text("A1"), "Sổ thu chi 01/03/2026 – 02/03/2026");
  const char* heads[] = {"Thời gian", "Danh mục", "Nhà cung cấp", "Thu (đ)", "Chi (đ)",
                         "Hình thức", "Ghi chú",  "Người ghi",    "Trạng thái"};
  const double widths[] = {17, 22, 22, 14, 14, 18, 40, 16, 24};
  // c counts from 0: 'A' + c gives the column letters A to I, while width() numbers columns from
  // 1.
  for (int c = 0; c < 9; ++c) {
    EXPECT_EQ(s.text(std::string(1, char('A' + c)) + "3"), heads[c]);
    EXPECT_NEAR(s.width(c + 1), widths[c], 0.8) << c;
  }
  EXPECT_EQ(s.pane(), "A4");
  // Newest first: the power bill, the voided rent, the income.
  EXPECT_EQ(s.text("A4"), "02/03/2026 09:00");
  EXPECT_EQ(s.text("B4"), "Điện, nước, internet");
  EXPECT_EQ(s.number("E4"), 250000);
  EXPECT_TRUE(s.money("E4"));
  EXPECT_EQ(s.text("F4"), "Tiền mặt");
  EXPECT_EQ(s.text("I5"), "ĐÃ HUỶ: ghi trùng");
  EXPECT_EQ(s.number("E5"), 7000000);
  EXPECT_EQ(s.number("D6"), 150000);
  // Same method as in F4, but this entry was posted with drawer true, which adds the suffix.
  EXPECT_EQ(s.text("F6"), "Tiền mặt (két)");
  EXPECT_EQ(s.text("H6"), "Chủ");
  EXPECT_EQ(s.text("A7"), "Tổng");
  EXPECT_EQ(s.number("D7"), 150000);
  EXPECT_EQ(s.number("E7"), 250000) << "the voided rent is listed, not summed";
  EXPECT_TRUE(s.money("E7"));
  EXPECT_TRUE(s.topBorder("A7"));
  EXPECT_EQ(s.text("A2"), "") << "nothing cut";

  Sheet sup(x, 2);
  EXPECT_EQ(sup.text("A1"), "Công nợ nhà cung cấp (đến hiện tại)");
  EXPECT_EQ(sup.text("E3"), "Còn nợ (đ)");
  EXPECT_EQ(sup.text("A4"), "Sữa") << "the larger debt first";
  EXPECT_EQ(sup.number("E4"), 900000);
  EXPECT_TRUE(sup.money("C4"));
  EXPECT_EQ(sup.text("B5"), "0281");
  EXPECT_EQ(sup.lastRow(), 5) << "no total row";

  // No end date is given, and the March entries do not show up, so the period does not run on to
  // them. An empty period still has its total row, directly under the headings, with zeros.
  Book none(o.get("/api/cashbook/export.xlsx?from=2026-02-01").body);
  Sheet empty(none, 1);
  EXPECT_EQ(empty.text("A4"), "Tổng");
  EXPECT_EQ(empty.number("D4"), 0);
  EXPECT_EQ(empty.number("E4"), 0);
}

TEST(CashWorkbook, SaysSoWhenTheListIsCutAndTotalsTheWholePeriod) {
  Owner o;
  // The recursive query counts from 1 to 2003 and writes one expense of 10 for each number, so the
  // whole period sums to 20030, while the 2000 listed rows alone would give 20000.
  o.st.Sql(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2003)"
      " INSERT INTO cash_entries(at, kind, category_id, amount, method, staff_id)"
      " SELECT '2026-03-02T01:00:00Z', 'expense', 3, 10, 'transfer', 1 FROM n");
  Book x(o.get("/api/cashbook/export.xlsx?from=2026-03-02").body);
  Sheet s(x, 1);
  EXPECT_EQ(s.text("A2"), "Danh sách chỉ gồm 2.000 khoản mới nhất trong 2.003 khoản của kỳ; dòng Tổng tính trên cả kỳ.");
  // Listed entries fill rows 4 to 2003, so the total lands on 4 + 2000 = 2004.
  EXPECT_EQ(s.text("A2004"), "Tổng");
  EXPECT_EQ(s.number("E2004"), 20030);
  json book = o.get("/api/cashbook?from=2026-03-02").json();
  EXPECT_EQ(book["truncated"], true);
  EXPECT_EQ(book["expense"], 20030);
}

TEST(PnLWorkbook, HasAColumnPerMonthPlusTheTotalAndEmphasisesTheThreeSums) {
  Owner o;
  o.add("expense", 4, 3000000, "transfer", false, "");
  o.add("expense", 3, 400000, "transfer", false, "");
  o.add("income", 8, 100000, "transfer", false, "");
  // With no sales, this purchase is the whole cost of goods: gross profit is 0 - 500000, and
  // profit is -500000 - 3400000 + 100000 = -3800000.
  o.st.Sql("INSERT INTO stock_ins(at, total, staff_id) VALUES('2026-03-01T01:00:00Z', 500000, 1)");

  Reply r = o.get("/api/pnl/export.xlsx?from=2026-03-01&to=2026-03-31");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(fileName(r), "lai-lo-2026-03-01-2026-03-31.xlsx");
  Book x(r.body);
  EXPECT_EQ(x.sheetNames(), std::vector<std::string>{"Lãi lỗ"});
  Sheet s(x, 1);
  EXPECT_EQ(s.text("A1"), "Báo cáo lãi lỗ 01/03/2026 – 31/03/2026 (ước tính quản trị, không thay sổ sách kế toán)");
  EXPECT_EQ(s.text("A3"), "Khoản mục");
  EXPECT_EQ(s.text("B3"), "03/2026") << "one month still gets its own column";
  EXPECT_EQ(s.text("C3"), "Tổng");
  EXPECT_NEAR(s.width(1), 38, 0.8);
  EXPECT_NEAR(s.width(3), 16, 0.8);
  EXPECT_EQ(s.pane(), "A4");
  const std::pair<const char*, double> rows[] = {
      {"Doanh thu (sau giảm giá)", 0},
      {"Hoa hồng app giao hàng", 0},
      {"Doanh thu thuần", 0},
      {"Giá vốn (= tiền nhập hàng trong kỳ, chưa có công thức)", -500000},
      {"Hao hụt kho (huỷ, lệch kiểm kho)", 0},
      {"LÃI GỘP", -500000},
      {"Chi phí: Điện, nước, internet", -400000},
      {"Chi phí: Mặt bằng", -3000000},
      {"Tổng chi phí", -3400000},
      {"Thu nhập khác", 100000},
      {"LỢI NHUẬN", -3800000},
      {"(Tham khảo) Tiền nhập hàng trong kỳ", 500000},
  };
  // Report lines start at row 4, under the headings. The period covers one month, so month column
  // B and total column C must hold the same values.
  for (int i = 0; i < 12; ++i) {
    std::string row = std::to_string(i + 4);
    EXPECT_EQ(s.text("A" + row), rows[i].first) << row;
    EXPECT_EQ(s.number("C" + row), rows[i].second) << rows[i].first;
    EXPECT_EQ(s.number("B" + row), rows[i].second) << rows[i].first;
    EXPECT_TRUE(s.money("C" + row)) << row;
    // Rows 6, 9 and 14: net revenue, gross profit and profit. The total of expenses at index 8
    // carries no top border.
    bool sum = i == 2 || i == 5 || i == 10;
    EXPECT_EQ(s.topBorder("A" + row), sum) << rows[i].first;
    EXPECT_EQ(s.topBorder("C" + row), sum) << rows[i].first;
  }
  // January to March takes columns B to D, which puts the total in E; the partly covered first and
  // last months count as columns too.
  Book three(o.get("/api/pnl/export.xlsx?from=2026-01-15&to=2026-03-10").body);
  Sheet months(three, 1);
  EXPECT_EQ(months.text("E3"), "Tổng");
  EXPECT_EQ(months.text("B3"), "01/2026");
  EXPECT_EQ(o.get("/api/pnl/export.xlsx?from=2026-03-09&to=2026-03-01").error(), "bad_period");
}

}  // namespace
}  // namespace brimvex::cashbook
