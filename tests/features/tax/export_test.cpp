// The declaration draft over real loopback HTTP: the workbook read back cell by cell with its
// look and page setup, and the printable page with its headers and every owner text escaped.
#include "features/tax/estimate.h"
#include "tax_shop.h"
#include "testkit/xlsx_book.h"

namespace brimvex::taxtest {
namespace {

using testkit::Book;

// Searches for CRLF, the name and ": ", so the name must match in case and cannot match the tail
// of a longer header name. The 4 skipped characters are that CRLF and the ": ". A missing header
// gives "", which then fails the comparisons below instead of throwing.
std::string header(const Reply& r, const std::string& name) {
  std::string h = r.head;
  auto at = h.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return h.substr(at, h.find("\r\n", at) - at);
}

// Restarts one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(TaxExport, WorkbookOfAPeriodBelowTheThreshold) {
  TaxShop s;
  s.Bill("2026-03-02T05:00:00Z", {{1, 300'000}, {2, 100'000}});
  Reply r = s.get("/api/tax/export.xlsx?kind=month&year=2026&n=3");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(header(r, "Content-Disposition"), "attachment; filename=\"to-khai-01CNKD-NHAP-2026-thang03.xlsx\"");
  Book b(r.body);
  EXPECT_EQ(b.sheetNames(), (std::vector<std::string>{"01-CNKD (nháp)", "Danh mục → nhóm thuế"}));
  auto sh = b.sheet(1);
  auto ws = sh.child("worksheet");

  EXPECT_EQ(b.text(sh, "A1"), "BẢN NHÁP — kiểm tra với kế toán trước khi nộp");
  // Colours are ARGB, so the leading FF is the alpha part. The page header below repeats the
  // font's red as B91C1C, without alpha.
  EXPECT_EQ(b.fill(sh, "A1"), "FFFEE2E2");
  auto markFont = b.font(sh, "A1");
  EXPECT_TRUE(markFont.child("b"));
  EXPECT_EQ(std::string(markFont.child("color").attribute("rgb").value()), "FFB91C1C");
  EXPECT_EQ(std::string(markFont.child("sz").attribute("val").value()), "14");
  std::vector<std::string> merges;
  for (auto m : ws.child("mergeCells").children("mergeCell")) merges.push_back(m.attribute("ref").value());
  // Looks the ranges up one by one, so their order is free and further merges do not fail the
  // test.
  for (const char* ref : {"A1:F1", "A2:F2", "A3:F3", "C5:F5", "A17:F17"})
    EXPECT_NE(std::find(merges.begin(), merges.end(), ref), merges.end()) << ref;
  auto row1 = ws.child("sheetData").find_child_by_attribute("row", "r", "1");
  EXPECT_EQ(std::string(row1.attribute("ht").value()), "36");

  EXPECT_EQ(b.text(sh, "A5"), "[01] Kỳ tính thuế");
  EXPECT_EQ(b.text(sh, "C5"), "Tháng 03/2026 (01/03/2026 – 31/03/2026)");
  EXPECT_EQ(b.text(sh, "C6"), "Lần đầu");
  EXPECT_EQ(b.text(sh, "A18"), "Nhóm ngành nghề");
  // The form's order: goods [28], service [29], fnb [30], other [31]; VAT revenue only, no tax.
  EXPECT_EQ(b.text(sh, "A19"), "Phân phối, cung cấp hàng hoá (GTGT 1%, TNCN 0,5%)");
  // The group rows 19 to 22 end in the total of row 23: 100000 + 300000 = 400000. The stored
  // number is compared here, without separators; the thousands grouping comes from the cell format
  // checked on C21.
  EXPECT_EQ(b.text(sh, "B19"), "[28]");
  EXPECT_EQ(b.text(sh, "C19"), "100000");
  EXPECT_EQ(b.text(sh, "B21"), "[30]");
  EXPECT_EQ(b.text(sh, "C21"), "300000");
  // Below the threshold the tax cells hold a real 0 and are not left blank.
  for (const char* ref : {"D21", "E21", "F21", "D19", "E19"}) EXPECT_EQ(b.text(sh, ref), "0") << ref;
  EXPECT_EQ(b.numFormat(sh, "C21"), "#,##0");
  EXPECT_EQ(b.text(sh, "A23"), "Tổng cộng");
  EXPECT_EQ(b.text(sh, "B23"), "[32]");
  EXPECT_EQ(b.text(sh, "C23"), "400000");
  EXPECT_EQ(b.text(sh, "A26"), "Giảm 30% thuế TNCN (NQ 43/2026/QH16) (đ)");
  EXPECT_EQ(b.text(sh, "A29"), "TỔNG SỐ THUẾ ƯỚC TÍNH (đ)");
  EXPECT_EQ(b.text(sh, "A31"), "Ghi chú");
  // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
  // the note may change freely.
  EXPECT_EQ(b.text(sh, "A36").rfind("• Doanh thu luỹ kế năm 2026 (400.000đ) chưa vượt 1 tỷ đồng", 0), 0u)
      << "the first warning among the notes, after the three fixed ones and the reduction";

  auto hf = ws.child("headerFooter");
  // In a spreadsheet header &K takes six hex digits as the text colour, so the B belongs to the
  // colour B91C1C. In the footer &L and &R choose the side, &P is the page and &N the page count.
  EXPECT_NE(std::string(hf.child("oddHeader").text().get()).find("&KB91C1C" + std::string(tax::kDraftMark)),
            std::string::npos);
  EXPECT_EQ(std::string(hf.child("oddFooter").text().get()), "&L" + std::string(tax::kDraftMark) + "&RTrang &P/&N");
  auto setup = ws.child("pageSetup");
  EXPECT_EQ(std::string(setup.attribute("orientation").value()), "portrait");
  // Height 0 lets the sheet run over as many pages as it needs, and it takes effect only with the
  // fitToPage flag checked next. Comparing text tells a written "0" from a missing attribute,
  // which would read as "".
  EXPECT_EQ(std::string(setup.attribute("fitToHeight").value()), "0");
  EXPECT_TRUE(ws.child("sheetPr").child("pageSetUpPr").attribute("fitToPage").as_bool());

  auto map = b.sheet(2);
  EXPECT_EQ(b.text(map, "A1"), "Danh mục món thuộc từng nhóm ngành nghề");
  EXPECT_EQ(b.text(map, "A4"), "Sản xuất, dịch vụ, vận tải có gắn với hàng hoá (gồm dịch vụ ăn uống)");
  EXPECT_EQ(b.text(map, "B4"), "Đồ uống");
  EXPECT_EQ(b.text(map, "B5"), "Nước đóng chai");

  // A quarter without bills still gets its file. Its number has no leading zero, unlike the
  // month's "03".
  Reply q = s.get("/api/tax/export.xlsx?kind=quarter&year=2026&n=2");
  EXPECT_EQ(header(q, "Content-Disposition"), "attachment; filename=\"to-khai-01CNKD-NHAP-2026-quy2.xlsx\"");
  EXPECT_EQ(s.get("/api/tax/export.xlsx", s.cashier).status, 403);
}

TEST(TaxExport, PrintPageIsUncachedMarkedAndShowsOwnerTextsAsText) {
  TaxShop s;
  // The hostile names go straight into the tables, so the page itself must escape them, whatever
  // the save route would do to such input. Category 1 belongs to fnb, so the bill below brings
  // both changed names into play.
  s.st.Sql("UPDATE categories SET name='<script>alert(1)</script>' WHERE id=1;"
           "UPDATE tax_groups SET name='Nhóm \"<b>x</b>\"' WHERE code='fnb';");
  s.st.Sql("INSERT INTO settings(key, value) VALUES('tax_profile', '{\"taxpayer_name\":\"<img src=x onerror=alert(2)>\","
           "\"address\":\"Số 1 & 2\",\"tax_code\":\"0101234567\"}')");
  s.Bill("2026-03-02T05:00:00Z", {{1, 300'000}});
  Reply r = s.get("/api/tax/print?kind=quarter&year=2026&n=1");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(header(r, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(r, "Cache-Control"), "no-store");
  EXPECT_NE(header(r, "Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  EXPECT_EQ(count(r.body, tax::kDraftMark), 4) << "three marks and the watermark";
  EXPECT_NE(r.body.find("<title>Tờ khai 01/CNKD (nháp) — Quý 1/2026</title>"), std::string::npos);
  EXPECT_NE(r.body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(r.body.find("&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
  // Pins the numeric form &#34; for a quote; an escaper that writes &quot; would fail here
  // although browsers show the same.
  EXPECT_NE(r.body.find("Nhóm &#34;&lt;b&gt;x&lt;/b&gt;&#34;"), std::string::npos);
  EXPECT_NE(r.body.find("Số 1 &amp; 2"), std::string::npos);
  EXPECT_EQ(r.body.find("<script>alert"), std::string::npos);
  EXPECT_EQ(r.body.find("<img"), std::string::npos);
  // The pattern leaves the tag open so that script tags with attributes count too. The single one
  // allowed loads a file of the same origin, as the policy's script-src 'self' demands; inline
  // code would be blocked.
  EXPECT_EQ(count(r.body, "<script"), 1);
  EXPECT_NE(r.body.find("<script type=\"module\" src=\"/taxprint.js\"></script>"), std::string::npos);
  EXPECT_NE(r.body.find("id=\"printBtn\""), std::string::npos);
  EXPECT_EQ(s.get("/api/tax/print", s.cashier).status, 403);

  // The page's one script is served by the program.
  Reply js = s.call("GET", "/taxprint.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_NE(js.body.find("printBtn"), std::string::npos);
}

}  // namespace
}  // namespace brimvex::taxtest
