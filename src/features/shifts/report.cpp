/*
 * Turns a ShiftSummary into the rows of a paper report and sends the drawing to the receipt
 * printers. BuildShiftReport fills the four blocks (sales, cash, counted notes, drawer) from one
 * helper each; PrintShift builds the report once, draws it per paper width and prints it. The
 * helpers only read the summary and leave out optional rows whose figure is zero, so a quiet shift
 * gives a short slip.
 */
#include "features/shifts/report.h"

#include <map>

#include "base/log.h"
#include "base/money.h"
#include "base/text.h"

namespace brimvex::shifts {

namespace {

using receipt::ShiftLine;

// Also formats plain counts such as bills and voids, so those follow the same number format as
// amounts.
std::string m(int64_t amount) { return base::fmtVND(amount); }

std::vector<ShiftLine> salesLines(const ShiftSummary& s) {
  std::vector<ShiftLine> out{{"Số hoá đơn", m(s.bills)}};
  if (s.discounts > 0) out.push_back({"Giảm giá", "-" + m(s.discounts)});
  if (s.cancelled_qty > 0) out.push_back({"Huỷ món (" + m(s.cancelled_qty) + ")", m(s.cancelled_amt)});
  if (s.voided_bills > 0) out.push_back({"Huỷ hoá đơn", m(s.voided_bills)});
  for (const auto& t : s.by_method) out.push_back({t.label + " (" + m(t.count) + ")", m(t.amount)});
  out.push_back({"Tổng doanh thu", m(s.revenue), true});
  return out;
}

std::vector<ShiftLine> cashLines(const ShiftSummary& s) {
  std::vector<ShiftLine> out{{"Tiền đầu ca", m(s.opening_cash)}};
  for (const auto& c : s.opening_changes) {
    // Each change of the opening cash stays on paper with who made it and, when recorded, who
    // approved it.
    std::string who = c.by + (c.approved_by.empty() ? "" : ", chủ duyệt: " + c.approved_by);
    out.push_back({"Sửa đầu ca " + fmtShopTime(c.at) + " · " + who, m(c.from) + " → " + m(c.to)});
  }
  out.push_back({"Tiền mặt thu", m(s.cash_in)});
  if (s.deposit_cash > 0) out.push_back({"Tiền cọc đặt bàn", m(s.deposit_cash)});
  if (s.drawer_out > 0) out.push_back({"Chi từ két", "-" + m(s.drawer_out)});
  if (s.drawer_in > 0) out.push_back({"Thu vào két", m(s.drawer_in)});
  out.push_back({"Tiền mặt dự kiến", m(s.expected_cash), true});
  if (s.counted && s.counted_cash) out.push_back({"Tiền đếm được", m(*s.counted_cash)});
  // Absent until the summary carries a difference; -20000 prints as "Chênh lệch (thiếu)", 20000 as
  // "Chênh lệch (dư)" and 0 without a suffix.
  if (s.difference) {
    std::string label = "Chênh lệch";
    if (*s.difference < 0) label += " (thiếu)";
    if (*s.difference > 0) label += " (dư)";
    out.push_back({label, m(*s.difference), true});
  }
  return out;
}

std::vector<ShiftLine> noteLines(const ShiftSummary& s) {
  std::vector<ShiftLine> out;
  // Walks kNotes rather than the map, so the rows follow its fixed order; 3 notes of 50000 become
  // one row of 150000.
  for (int64_t note : kNotes) {
    auto it = s.denominations.find(note);
    if (it == s.denominations.end() || it->second <= 0) continue;
    out.push_back({m(note) + " × " + std::to_string(it->second), m(note * it->second)});
  }
  // Without a single note row the block stays empty, total included.
  if (out.empty()) return out;
  int64_t total = 0;
  for (const auto& [note, count] : s.denominations) total += note * count;
  out.push_back({"Tổng đếm", m(total), true});
  return out;
}

std::vector<ShiftLine> drawerLines(const ShiftSummary& s) {
  std::vector<ShiftLine> out;
  for (const auto& r : s.drawer_reasons) out.push_back({"Mở két: " + r.reason, m(r.count)});
  if (s.drawer_opens > 0) out.push_back({"Mở két thủ công", m(s.drawer_opens), true});
  if (s.prebill_edits > 0) out.push_back({"Sửa sau tạm tính", m(s.prebill_edits), true});
  return out;
}

}  // namespace

std::string fmtShopTime(const std::string& stored) {
  auto t = base::ParseRFC3339(stored);
  return t ? base::FmtDateTime(std::chrono::floor<std::chrono::seconds>(*t)) : "";
}

receipt::ShiftReport BuildShiftReport(const std::string& shopName, const ShiftSummary& s, base::Time printedAt) {
  receipt::ShiftReport r;
  r.shop = shopName;
  // A closed shift keeps the default title of ShiftReport.
  if (!s.closed) r.title = "BÁO CÁO CA (CHƯA CHỐT)";
  r.subtitle = "Ca #" + std::to_string(s.id);
  r.opened = fmtShopTime(s.opened_at) + " · " + s.opened_by;
  if (s.closed && s.closed_at) r.closed = fmtShopTime(*s.closed_at) + " · " + s.closed_by;
  r.revenue = salesLines(s);
  r.cash = cashLines(s);
  r.count = noteLines(s);
  r.drawer = drawerLines(s);
  r.note = s.note;
  r.printed_at = printedAt;
  return r;
}

std::string PrintShift(printing::Printers& printers, const settings::Settings& set, const ShiftSummary& s,
                       base::Time now) {
  std::vector<settings::Printer> list = set.PrintersFor("receipt");
  if (list.empty()) throw base::Error(ErrNoReceiptPrinter);
  const receipt::ShiftReport report = BuildShiftReport(set.shop_name, s, now);
  std::map<int, receipt::Gray> rendered;  // one drawing per paper width
  std::string failures;
  for (const auto& p : list) {
    int dots = printing::paperDots(p.width);
    // Stands outside the try: a drawing that fails is no fault of one printer, so the exception
    // ends the whole call. Two printers of the same width share one drawing.
    if (!rendered.count(dots)) rendered[dots] = receipt::RenderShiftReport(dots, report);
    try {
      printers.printTo(rendered[dots], p);
    } catch (const std::exception& e) {
      base::Log("print shift {} on {}: {}", s.id, base::Quote(p.name), e.what());
      failures += (failures.empty() ? "" : "; ") + p.name + ": " + e.what();
    }
  }
  return failures.empty() ? "" : "Không in được báo cáo ca (" + failures + ")";
}

}  // namespace brimvex::shifts
