/*
 * Lays out the reconciliation as a workbook. DeptWorkbook runs the report once and fills the item
 * and staff sheets from it; the sheet of flagged lines needs a second read, since the report keeps
 * only sums.
 */
#include "features/reports/dept_workbook.h"

#include "base/log.h"
#include "features/reports/dept.h"
#include "features/reports/dept_lines.h"
#include "formats/workbook/xlsx.h"

namespace brimvex::reports {

namespace {

using workbook::XCell;
using workbook::XRow;

std::string flagLabels(const std::vector<std::string>& flags) {
  std::string out;
  for (const auto& f : flags) out += (out.empty() ? "" : "; ") + DeptFlagLabel(f);
  return out;
}

// The cells must keep the order of the headings and widths given in DeptWorkbook. An item without
// a recipe shows a dash for stock, to tell it from a recipe item with 0 deducted.
std::vector<XRow> itemRows(const DeptReport& rep) {
  std::vector<XRow> rows;
  for (const DeptRow& r : rep.rows)
    rows.push_back(XRow{r.name, DeptStationLabel(r.station), r.ordered, r.sent, r.made, r.billed, r.cancel_before,
                        r.cancel_after, r.open, r.has_recipe ? XCell(r.stock) : XCell("—"), r.billed_amount,
                        flagLabels(r.flags)});
  return rows;
}

// The flagged lines of every flagged row: the lines of its item and name (any station, as the
// drill-down gives them), read once for the whole sheet.
std::vector<XRow> lineRows(db::Store& s, const DeptReport& rep) {
  std::vector<XRow> rows;
  bool any = false;
  // Without a flagged row the second read is skipped and the sheet has no data rows.
  for (const DeptRow& r : rep.rows) any = any || !r.flags.empty();
  if (!any) return rows;
  // Outside the try, so an error here reaches the caller. For an open shift the upper bound
  // follows the clock, so it can lie a little later than the one the report used.
  DeptBounds b = DeptPeriod(s, rep.from, rep.to, rep.shift_id);
  DeptLines read;
  try {
    read = deptLines(s, b.lower, b.upper);
  } catch (const db::DbError& e) {
    // A failed read costs only this sheet its rows; the items and staff are still delivered.
    base::Log("dept workbook: flagged lines: {}", e.what());
    return rows;
  }
  // All lines are classified up front, as the loops below go over them once per flagged row.
  for (DeptLineView& v : read.lines) classify(v, read.kds);
  for (const DeptRow& r : rep.rows) {
    if (r.flags.empty()) continue;
    for (const DeptLineView& v : read.lines) {
      if (v.item_id != r.item_id || v.name != r.name || v.line.flags.empty()) continue;
      const DeptLine& l = v.line;
      rows.push_back(XRow{l.code, l.table, r.name, l.qty, l.amount, l.created_by, viTime(l.created_at),
                          viTime(l.sent_at), viTime(l.done_at), viTime(l.cancelled_at), l.cancelled_by, l.reason,
                          flagLabels(l.flags)});
    }
  }
  return rows;
}

std::string fileName(const DeptReport& rep) {
  // The shift takes precedence over the dates: shift 12 gives doi-chieu-bo-phan-ca-12.xlsx.
  if (rep.shift_id > 0) return "doi-chieu-bo-phan-ca-" + std::to_string(rep.shift_id) + ".xlsx";
  if (rep.from == rep.to) return "doi-chieu-bo-phan-" + rep.from + ".xlsx";
  return "doi-chieu-bo-phan-" + rep.from + "_" + rep.to + ".xlsx";
}

}  // namespace

DeptFile DeptWorkbook(db::Store& s, const std::string& from, const std::string& to, int64_t shift) {
  DeptReport rep = DeptReconcile(s, from, to, shift);
  workbook::XLSX x = workbook::newXLSX();
  const std::string first = "Đối chiếu";
  int total = x.sheet(first, true,
                      "Đối chiếu bộ phận · " + rep.label + " · " + std::to_string(rep.mismatches) + " món lệch",
                      {"Món", "Bộ phận", "Gọi", "Gửi bếp/bar", "Làm xong (KDS)", "Đã thu", "Huỷ trước gửi",
                       "Huỷ sau gửi", "Còn mở", "Trừ kho", "Tiền đã thu (đ)", "Lệch"},
                      {28, 10, 8, 12, 14, 9, 13, 12, 9, 9, 16, 44}, itemRows(rep), {11});
  const DeptRow& t = rep.totals;
  // Takes the value returned for the same sheet, so the sheet has to be written first. The stock
  // total covers recipe items only, because other rows never add to it.
  x.totalRow(first, total,
             XRow{"Tổng", "", t.ordered, t.sent, t.made, t.billed, t.cancel_before, t.cancel_after, t.open, t.stock,
                  t.billed_amount, ""},
             {11});

  std::vector<XRow> staff;
  // Mismatches with nobody recorded appear as a row with an empty name.
  for (const DeptStaff& st : rep.staff) staff.push_back(XRow{st.name, st.sent_not_billed, st.made_not_sent, st.total});
  x.sheet("Theo nhân viên", false, "Món lệch theo nhân viên · " + rep.label,
          {"Nhân viên", "Gửi bếp/bar rồi huỷ", "Làm xong không có phiếu", "Tổng"}, {24, 20, 22, 10}, staff, {});

  x.sheet("Dòng lệch", false, "Các dòng lệch · " + rep.label,
          {"Hoá đơn", "Bàn", "Món", "SL", "Tiền (đ)", "Người gọi", "Gọi lúc", "Gửi lúc", "Xong lúc", "Huỷ lúc",
           "Người huỷ", "Lý do", "Lệch"},
          {16, 12, 24, 6, 12, 14, 12, 12, 12, 12, 14, 24, 36}, lineRows(s, rep), {5});
  return DeptFile{x.bytes(), fileName(rep)};
}

}  // namespace brimvex::reports
