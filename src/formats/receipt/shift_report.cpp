// The cash-shift report.
#include <string>

#include "formats/receipt/canvas.h"
#include "formats/receipt/fonts.h"
#include "formats/receipt/papers.h"

namespace brimvex::receipt {

// Labels and values arrive as finished text, so nothing is summed or formatted here but the
// printing time.
Gray RenderShiftReport(int width, const ShiftReport& s) {
  auto sz = fontSizes(width);
  Face &reg0 = face(false, sz[0]), &reg1 = face(false, sz[1]), &bold1 = face(true, sz[1]), &bold2 = face(true, sz[2]);
  Canvas c(width);

  c.space(4);
  if (!s.shop.empty()) c.text(bold2, s.shop, Align::Centre);
  c.rule(false);
  c.text(bold2, s.title.empty() ? "BÁO CÁO CHỐT CA" : s.title, Align::Centre);
  if (!s.subtitle.empty()) c.text(bold1, s.subtitle, Align::Centre);
  c.space(4);
  if (!s.opened.empty()) c.text(reg0, "Mở ca: " + s.opened, Align::Left);
  if (!s.closed.empty()) c.text(reg0, "Chốt ca: " + s.closed, Align::Left);

  // The order of this table is the order on paper. It holds pointers into s, which outlives the
  // loop, so the rows are not copied.
  const std::pair<const char*, const std::vector<ShiftLine>*> sections[] = {
      {"DOANH THU", &s.revenue}, {"TIỀN MẶT TRONG KÉT", &s.cash}, {"ĐẾM THEO MỆNH GIÁ", &s.count}, {"KIỂM SOÁT KÉT", &s.drawer}};
  for (const auto& [heading, rows] : sections) {
    // An empty section loses its rule and heading too, so no bare heading is printed.
    if (rows->empty()) continue;
    c.rule(true);
    c.text(bold1, heading, Align::Left);
    for (const ShiftLine& l : *rows) c.row(l.bold ? bold1 : reg1, l.label, l.value);
  }
  if (!s.note.empty()) {
    c.rule(true);
    c.text(reg0, "Ghi chú: " + s.note, Align::Left);
  }
  c.rule(false);
  c.row(reg0, "In lúc " + base::FmtDateTime(s.printed_at), "");
  c.space(30);
  c.text(reg0, "Người chốt ca ký tên", Align::Centre);
  // The blank stretch comes after the caption, leaving room for the signature below it.
  c.space(60);
  return c.result();
}

}  // namespace brimvex::receipt
