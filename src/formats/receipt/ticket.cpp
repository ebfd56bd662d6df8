// The bar or kitchen ticket and the transfer notice.
#include <string>

#include "base/money.h"
#include "formats/receipt/canvas.h"
#include "formats/receipt/fonts.h"
#include "formats/receipt/papers.h"
#include "formats/receipt/text.h"

namespace brimvex::receipt {

// Draws the station, then a heading that depends on the kind of ticket, then the items and their
// count. No prices appear.
Gray RenderTicket(int width, const Ticket& t) {
  auto s = fontSizes(width);
  Face &reg0 = face(false, s[0]), &bold1 = face(true, s[1]), &bold2 = face(true, s[2]), &bold3 = face(true, s[3]),
       &bold4 = face(true, s[4]);
  Canvas c(width);
  int indent = width / 16;

  c.space(4);
  if (t.backup) {
    c.fitBanner(t.station + " — IN DỰ PHÒNG", {&bold3, &bold2, &bold1});
    c.space(4);
    if (!t.backup_note.empty()) c.text(bold1, t.backup_note, Align::Centre);
    c.space(4);
  } else {
    c.banner(bold1, t.station);
    c.space(6);
  }

  // A notice takes precedence over the takeaway and table headings. A takeaway order without a
  // number falls to the last branch, where its table text becomes the heading.
  if (!t.notice.empty()) {
    c.text(bold3, t.notice, Align::Centre);
    c.text(reg0, "(món đã làm/đang làm, không làm thêm)", Align::Centre);
    if (!t.daily_no.empty()) c.text(bold2, "Số " + t.daily_no, Align::Centre);
  } else if (!t.daily_no.empty() && t.takeaway) {
    // For takeaway the number leads and the table text follows in a smaller role; for a table it
    // is the other way round.
    c.text(bold4, "SỐ " + t.daily_no, Align::Centre);
    c.text(bold2, t.table, Align::Centre);
  } else {
    c.text(bold3, t.table, Align::Centre);
    if (!t.daily_no.empty()) c.text(bold2, "Số " + t.daily_no, Align::Centre);
  }
  c.row(reg0, base::FmtDateTime(t.time), t.staff);
  if (!t.code.empty()) c.text(reg0, "#" + t.code, Align::Left);
  c.rule(false);

  int64_t total = 0;
  for (size_t i = 0; i < t.items.size(); ++i) {
    const TicketItem& it = t.items[i];
    // The rule under the heading already sets off the first item.
    if (i > 0) c.rule(true);
    c.text(bold2, it.weight.empty() ? base::fmtVND(it.qty) + " x " + it.name : it.weight + " " + it.name, Align::Left);
    if (!it.options.empty()) c.indented(bold1, "- " + join(it.options, ", "), indent);
    if (!it.note.empty()) c.indented(bold1, "* " + it.note, indent);
    // Weighed lines add their qty as well, although they print only the weight: quantities 2 and 1
    // plus a weighed line with qty 1 make 4.
    total += it.qty;
  }
  c.rule(false);
  c.text(reg0, "Tổng: " + base::fmtVND(total) + " món", Align::Right);
  return c.result();
}

}  // namespace brimvex::receipt
