#pragma once
// The declaration draft of form 01/CNKD built from an estimate, as a workbook and as a printable
// page for the accountant. Both carry the draft mark; the system never files anything.
#include <cstdint>
#include <string>
#include <vector>

#include "base/time.h"
#include "features/tax/estimate.h"

namespace brimvex::tax {

struct TaxFormRow {
  std::string name;
  std::string code;  // the form's indicator, "[28]" … "[31]"
  int64_t vat_rev = 0;
  int64_t vat = 0;
  int64_t pit_rev = 0;  // 0 while the year is not above the threshold
  int64_t pit = 0;      // after the reduction
  std::string vat_bp;   // rates as text
  std::string pit_bp;
  std::vector<std::string> categories;  // the menu categories counted in the group
};

struct TaxForm {
  TaxReport report;
  std::string mark = kDraftMark;
  std::vector<TaxFormRow> rows;  // in the form's order goods, service, fnb, other
  int64_t total_revenue = 0;
  std::string kind;     // "Tháng" or "Quý"
  std::string created;  // DD/MM/YYYY HH:MM shop time
  std::vector<std::string> notes;
  std::string pit_label = "Thuế TNCN phải nộp (sau giảm)";
};

// 1234567 → "1.234.567", -5 → "-5"; no currency sign.
std::string fmtThousands(int64_t v);
// "2026-thang03" for a month, "2026-quy2" for a quarter.
std::string periodSlug(const TaxPeriod& p);
TaxForm buildTaxForm(const TaxReport& report, base::Time now);

// The draft workbook: the form sheet and the sheet of categories per group. Throws when the
// workbook cannot be written.
std::string TaxWorkbook(const TaxForm& form);
// The printable page; every value is escaped for HTML and the page runs no inline script.
std::string TaxPrintPage(const TaxForm& form);

}  // namespace brimvex::tax
