// The backup list of cup labels on receipt paper.
#include <string>

#include "formats/receipt/canvas.h"
#include "formats/receipt/fonts.h"
#include "formats/receipt/papers.h"
#include "formats/receipt/text.h"

namespace brimvex::receipt {

// Prints the list on one canvas, where each call moves the pen, so the order of calls is the order
// on paper: title, note, table, time and staff, code, then the labels between two solid rules, and
// the total.
Gray RenderCupList(int width, const std::string& table, const std::string& dailyNo, const std::string& code,
                   const std::string& staff, base::Time at, const std::string& note, const std::vector<Label>& labels) {
  auto s = fontSizes(width);
  Face &reg0 = face(false, s[0]), &bold1 = face(true, s[1]), &bold2 = face(true, s[2]), &bold3 = face(true, s[3]);
  Canvas c(width);
  int indent = width / 16;

  c.space(4);
  // Largest face first, since fitBanner takes the first one that fits.
  c.fitBanner("TEM LY — IN DỰ PHÒNG", {&bold3, &bold2, &bold1});
  c.space(4);
  if (!note.empty()) c.text(bold1, note, Align::Centre);
  c.text(bold2, dailyNo.empty() ? table : table + " · Số " + dailyNo, Align::Centre);
  c.row(reg0, base::FmtDateTime(at), staff);
  if (!code.empty()) c.text(reg0, "#" + code, Align::Left);
  c.rule(false);
  for (size_t i = 0; i < labels.size(); ++i) {
    const Label& l = labels[i];
    // The dashed rule goes before each label but the first, so none lands directly under the solid
    // rule.
    if (i > 0) c.rule(true);
    c.text(bold2, std::to_string(l.seq) + "/" + std::to_string(l.count) + "  " + l.item, Align::Left);
    if (!l.options.empty()) c.indented(bold1, "- " + join(l.options, ", "), indent);
    if (!l.note.empty()) c.indented(bold1, "* " + l.note, indent);
  }
  c.rule(false);
  // The total is the number of entries in `labels`; the `count` fields play no part in it.
  c.text(reg0, "Tổng: " + std::to_string(labels.size()) + " ly — viết tên món lên ly bằng bút", Align::Right);
  return c.result();
}

}  // namespace brimvex::receipt
