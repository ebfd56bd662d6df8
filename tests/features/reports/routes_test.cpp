/*
 * Drives the department report's three GET endpoints (the report, its line drill-down and the
 * workbook export) through a test server, checking status codes, JSON fields and spreadsheet
 * cells. Every test builds its own DeptServer, whose constructor fixes the clock, logs in an owner
 * and a cashier and seeds one paid bill, so the tests share no state. That bill holds one
 * cancelled line and one recipe line without stock movement, and the expected mismatches rest on
 * these two. Times are stored in UTC and appear seven hours later in labels and cells.
 */
#include "features/reports/routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/signin_fixture.h"
#include "testkit/xlsx_book.h"

using namespace brimvex;
using nlohmann::json;
using testkit::Book;

namespace {

struct DeptServer : testkit::SigninServer {
  std::string owner, cashier;

  // The clock is set before the logins and decides what "today" means for requests without a
  // period. Staff are added before the SQL runs because their ids are spliced into it, and areas,
  // tables and items are inserted before the rows that point at them.
  DeptServer() {
    clock.set(*base::ParseRFC3339("2026-03-05T10:00:00Z"));
    int64_t o = addStaff("Chủ quán", "owner", "482915");
    int64_t c = addStaff("Lan", "cashier", "739164");
    owner = login(o, "482915").token();
    cashier = login(c, "739164").token();
    // Expected figures come from these rows: two coffees sent and billed (2 × 25000 = 50000), one
    // coffee cancelled at 02:30 after it was sent at 02:01, and one tea at 30000 whose recipe
    // needs 50 g although no stock movement is inserted. The coffee has no recipe. Changing a
    // quantity, price or time here shifts the counts, totals and cells checked below.
    st.Sql(
        "INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
        "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1');"
        "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar');"
        "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000), (2, 1, 'Trà đào', 30000);"
        "INSERT INTO ingredients(id, name, unit) VALUES(1, 'Đào', 'g');"
        "INSERT INTO recipe_lines(item_id, ingredient_id, qty) VALUES(2, 1, 50);"
        "INSERT INTO shifts(id, opened_by, opened_at, closed_at) VALUES(12, " + std::to_string(c) +
        ", '2026-03-05T00:00:00Z', '2026-03-05T09:00:00Z');"
        "INSERT INTO orders(id, code, kind, table_id, status, opened_by, opened_at, closed_at) VALUES"
        " (1, '20260305-0001', 'dine_in', 1, 'paid', " + std::to_string(c) + ", '2026-03-05T02:00:00Z', '2026-03-05T03:00:00Z');"
        "INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at,"
        " sent_at, cancelled_at, cancelled_by) VALUES"
        " (1, 1, 'Cà phê sữa', 'bar', 25000, 2, 'sent', " + std::to_string(c) + ", '2026-03-05T02:00:00Z', '2026-03-05T02:01:00Z', NULL, NULL),"
        " (1, 1, 'Cà phê sữa', 'bar', 25000, 1, 'cancelled', " + std::to_string(c) + ", '2026-03-05T02:00:00Z',"
        " '2026-03-05T02:01:00Z', '2026-03-05T02:30:00Z', " + std::to_string(c) + "),"
        " (1, 2, 'Trà đào', 'bar', 30000, 1, 'sent', " + std::to_string(c) + ", '2026-03-05T02:00:00Z', '2026-03-05T02:01:00Z', NULL, NULL);");
  }
  testkit::Reply get(const std::string& path, const std::string& token) { return call("GET", path, nullptr, token); }
};

// Returns the header's value, or an empty string when the header is missing. The 21 is the length
// of the searched text with its colon and blank, and the value ends at the next line break.
std::string disposition(const testkit::Reply& r) {
  auto at = r.head.find("Content-Disposition: ");
  return at == std::string::npos ? "" : r.head.substr(at + 21, r.head.find("\r\n", at) - at - 21);
}

}  // namespace

TEST(DeptRoutes, RefusalsAnswerTheirCodes) {
  DeptServer s;
  struct Case {
    std::string path;
    std::string token;
    int status;
    std::string error, message;
  };
  const std::string badPeriod = "Khoảng ngày không hợp lệ (tối đa 366 ngày)";
  // Each row breaks one rule. From 2025-01-01 to 2026-01-03 is 367 days, one above the limit;
  // month 13 does not exist; item 0, a missing item and a non-number share one answer. Only shift
  // 12 is seeded, so 99 is unknown. The cashier's requests are otherwise well formed, which ties
  // their 403 to the role.
  const Case cases[] = {
      {"/api/reports/dept", s.cashier, 403, "forbidden", ""},
      {"/api/reports/dept/lines?item=1", s.cashier, 403, "forbidden", ""},
      {"/api/reports/dept/export.xlsx", s.cashier, 403, "forbidden", ""},
      {"/api/reports/dept?from=2026-03-05&to=2026-03-01", s.owner, 400, "bad_period", badPeriod},
      {"/api/reports/dept?from=2025-01-01&to=2026-01-03", s.owner, 400, "bad_period", badPeriod},
      {"/api/reports/dept/lines?from=x&item=1", s.owner, 400, "bad_period", badPeriod},
      {"/api/reports/dept/export.xlsx?to=2026-13-01", s.owner, 400, "bad_period", badPeriod},
      {"/api/reports/dept/lines?item=0", s.owner, 400, "bad_item", "Chọn một món"},
      {"/api/reports/dept/lines", s.owner, 400, "bad_item", "Chọn một món"},
      {"/api/reports/dept/lines?item=abc", s.owner, 400, "bad_item", "Chọn một món"},
      {"/api/reports/dept?shift=99", s.owner, 404, "not_found", "Không tìm thấy"},
      {"/api/reports/dept/lines?shift=99&item=1", s.owner, 404, "not_found", "Không tìm thấy"},
      {"/api/reports/dept/export.xlsx?shift=99", s.owner, 404, "not_found", "Không tìm thấy"},
  };
  for (const Case& c : cases) {
    auto r = s.get(c.path, c.token);
    EXPECT_EQ(r.status, c.status) << c.path << " " << r.body;
    EXPECT_EQ(r.error(), c.error) << c.path;
    // An empty message in the table means the text is not compared, as in the 403 rows.
    if (!c.message.empty()) EXPECT_EQ(r.message(), c.message) << c.path;
  }
}

TEST(DeptRoutes, ReportOfTodayWithFlagLabelsAndTheDrillDown) {
  DeptServer s;
  // The query names no period, so the report falls back to the date of the fixed clock.
  auto r = s.get("/api/reports/dept", s.owner);
  ASSERT_EQ(r.status, 200) << r.body;
  json j = r.json();
  EXPECT_EQ(j["report"]["label"], "Ngày 05/03/2026");
  EXPECT_EQ(j["report"]["from"], "2026-03-05");
  EXPECT_FALSE(j["report"].contains("shift_id"));
  EXPECT_EQ(j["report"]["mismatches"], 2) << "one cancelled after sending, one recipe line not deducted";
  EXPECT_EQ(j["flags"].size(), 4u);
  EXPECT_EQ(j["flags"]["paid_not_made"], "Đã thu nhưng bếp/bar chưa bấm xong");

  auto shift = s.get("/api/reports/dept?shift=12&from=junk-but-ignored", s.owner);
  EXPECT_EQ(shift.status, 400) << "the period is read first, whatever the shift";
  shift = s.get("/api/reports/dept?shift=12", s.owner);
  ASSERT_EQ(shift.status, 200);
  EXPECT_EQ(shift.json()["report"]["shift_id"], 12);
  // The seeded 00:00Z to 09:00Z reads 07:00 to 16:00 in shop time.
  EXPECT_EQ(shift.json()["report"]["label"], "Ca #12 · 07:00 05/03 – 16:00 05/03");

  // The flag narrows the coffee's two lines to the one cancelled after sending; the request
  // without a flag further down returns both.
  auto drill = s.get("/api/reports/dept/lines?item=1&flag=sent_not_billed", s.owner);
  ASSERT_EQ(drill.status, 200) << drill.body;
  ASSERT_EQ(drill.json()["lines"].size(), 1u);
  EXPECT_EQ(drill.json()["lines"][0]["table"], "Bàn 1");
  EXPECT_TRUE(drill.json()["audit"].is_array());
  // The name is the seeded coffee's, percent-encoded as UTF-8 because it holds blanks and accented
  // letters.
  auto all = s.get("/api/reports/dept/lines?item=1&name=" + std::string("C%C3%A0%20ph%C3%AA%20s%E1%BB%AFa"), s.owner);
  EXPECT_EQ(all.json()["lines"].size(), 2u);
}

TEST(DeptRoutes, WorkbookSheetsTitlesHeadsFormatsAndNames) {
  DeptServer s;
  // A single day gives one date in the file name, a range gives both joined by an underscore, and
  // a shift gives its number instead of a date.
  const std::pair<std::string, std::string> names[] = {
      {"?from=2026-03-05", "doi-chieu-bo-phan-2026-03-05.xlsx"},
      {"?from=2026-03-01&to=2026-03-31", "doi-chieu-bo-phan-2026-03-01_2026-03-31.xlsx"},
      {"?shift=12", "doi-chieu-bo-phan-ca-12.xlsx"},
  };
  for (const auto& [query, name] : names) {
    auto r = s.get("/api/reports/dept/export.xlsx" + query, s.owner);
    ASSERT_EQ(r.status, 200) << query;
    EXPECT_EQ(disposition(r), "attachment; filename=\"" + name + "\"");
  }

  auto r = s.get("/api/reports/dept/export.xlsx?from=2026-03-05", s.owner);
  Book b(r.body);
  EXPECT_EQ(b.sheetNames(), (std::vector<std::string>{"Đối chiếu", "Theo nhân viên", "Dòng lệch"}));
  auto items = b.sheet(1);
  EXPECT_EQ(b.text(items, "A1"), "Đối chiếu bộ phận · Ngày 05/03/2026 · 2 món lệch");
  const char* heads[] = {"Món", "Bộ phận", "Gọi", "Gửi bếp/bar", "Làm xong (KDS)", "Đã thu", "Huỷ trước gửi",
                         "Huỷ sau gửi", "Còn mở", "Trừ kho", "Tiền đã thu (đ)", "Lệch"};
  // Heads stand in row 3. Adding to 'A' yields one-letter columns, here A to L, so this would stop
  // working past Z.
  for (int c = 0; c < 12; c++) EXPECT_EQ(b.text(items, std::string(1, char('A' + c)) + "3"), heads[c]);
  // Both rows are flagged; the coffee was ordered more and comes first.
  EXPECT_EQ(b.text(items, "A4"), "Cà phê sữa");
  EXPECT_EQ(b.text(items, "B4"), "Bar");
  // The ordered count includes the cancelled coffee (2 + 1), while the money in column K covers
  // the two billed ones only.
  EXPECT_EQ(b.text(items, "C4"), "3");
  EXPECT_EQ(b.text(items, "J4"), "—") << "no recipe";
  EXPECT_EQ(b.text(items, "K4"), "50000");
  EXPECT_EQ(b.numFormat(items, "K4"), "#,##0");
  EXPECT_EQ(b.text(items, "L4"), "Gửi bếp/bar nhưng không thu");
  // The tea has a recipe, so its missing stock movement reads 0, unlike the dash for the coffee.
  EXPECT_EQ(b.text(items, "J5"), "0");
  EXPECT_EQ(b.text(items, "L5"), "Trừ kho lệch với số đã gửi");
  EXPECT_EQ(b.text(items, "A6"), "Tổng");
  EXPECT_EQ(b.text(items, "J6"), "0") << "the totals' stock is a number";
  // 50000 for the coffee plus 30000 for the tea.
  EXPECT_EQ(b.text(items, "K6"), "80000");
  EXPECT_EQ(b.numFormat(items, "K6"), "#,##0");
  // Scrolling starts at A4, so the title and the heads above it stay in view.
  auto pane = items.child("worksheet").child("sheetViews").child("sheetView").child("pane");
  EXPECT_STREQ(pane.attribute("topLeftCell").value(), "A4");
  EXPECT_STREQ(pane.attribute("state").value(), "frozen");

  auto staff = b.sheet(2);
  EXPECT_EQ(b.text(staff, "A1"), "Món lệch theo nhân viên · Ngày 05/03/2026");
  EXPECT_EQ(b.text(staff, "C3"), "Làm xong không có phiếu");
  EXPECT_EQ(b.text(staff, "A4"), "Lan");
  EXPECT_EQ(b.text(staff, "B4"), "1");

  auto lines = b.sheet(3);
  EXPECT_EQ(b.text(lines, "A1"), "Các dòng lệch · Ngày 05/03/2026");
  EXPECT_EQ(b.text(lines, "M3"), "Lệch");
  EXPECT_EQ(b.text(lines, "A4"), "20260305-0001");
  EXPECT_EQ(b.text(lines, "C4"), "Cà phê sữa");
  EXPECT_EQ(b.text(lines, "E4"), "25000");
  EXPECT_EQ(b.numFormat(lines, "E4"), "#,##0");
  EXPECT_EQ(b.text(lines, "G4"), "09:00 05/03");
  EXPECT_EQ(b.text(lines, "J4"), "09:30 05/03");
  EXPECT_EQ(b.text(lines, "K4"), "Lan");
  EXPECT_EQ(b.text(lines, "C5"), "Trà đào") << "the recipe line that stock never saw";
  // Two flagged lines fill rows 4 and 5; the coffees that were sent and billed must not be listed.
  EXPECT_FALSE(Book::cell(lines, "A6"));

  // A day without mismatches: the second and third sheets hold their titles and heads only.
  auto quiet = Book(s.get("/api/reports/dept/export.xlsx?from=2026-03-04", s.owner).body);
  auto qs = quiet.sheet(2), ql = quiet.sheet(3);
  EXPECT_EQ(quiet.text(qs, "A3"), "Nhân viên");
  EXPECT_FALSE(Book::cell(qs, "A4"));
  EXPECT_EQ(quiet.text(ql, "A3"), "Hoá đơn");
  EXPECT_FALSE(Book::cell(ql, "A4"));
}
