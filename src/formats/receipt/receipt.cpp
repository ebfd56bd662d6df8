// The customer receipt and pre-bill.
#include <string>

#include "base/money.h"
#include "formats/receipt/canvas.h"
#include "formats/receipt/fonts.h"
#include "formats/receipt/papers.h"
#include "formats/receipt/text.h"

namespace brimvex::receipt {

using base::fmtVND;

// Draws from top to bottom on one canvas, so the order of the statements is the order on paper. No
// amount is calculated or checked here: subtotal, discounts, total, change and due are printed as
// the caller set them.
Gray RenderReceipt(int width, const Receipt& r) {
  auto s = fontSizes(width);
  Face &reg0 = face(false, s[0]), &reg1 = face(false, s[1]), &bold1 = face(true, s[1]), &bold2 = face(true, s[2]);
  Canvas c(width);
  // 16 dots on 384-dot paper and 24 on 576.
  int indent = width / 24;

  c.space(4);
  // The logo may take at most 345 × 144 dots on 576-dot paper, or 230 × 96 on 384.
  if (!r.logo.empty()) c.drawLogo(r.logo, width * 3 / 5, width / 4);
  if (!r.shop.empty()) c.text(bold2, r.shop, Align::Centre);
  if (!r.address.empty()) c.text(reg0, r.address, Align::Centre);
  if (!r.phone.empty()) c.text(reg0, "ĐT: " + r.phone, Align::Centre);
  c.rule(false);
  // A takeaway number stands above the title in the face of s[4]; a table order shows its number
  // in the row with the table below.
  if (!r.daily_no.empty() && r.takeaway) c.orderNo(face(true, s[4]), reg0, r.daily_no);
  c.text(bold2, r.title.empty() ? "HOÁ ĐƠN" : r.title, Align::Centre);
  c.space(4);

  // A takeaway order goes to the second branch even when it has a number, since that number is
  // already printed above.
  if (!r.daily_no.empty() && !r.takeaway) {
    c.row(bold1, "Số thứ tự: " + r.daily_no, r.table);
    if (!r.code.empty()) c.text(reg0, "Mã HĐ: " + r.code, Align::Left);
  } else if (!r.code.empty()) {
    c.row(reg1, "Số: " + r.code, r.table);
  }
  c.row(reg0, "Giờ: " + base::FmtDateTime(r.time), r.cashier);
  if (!r.customer.empty()) c.text(reg0, "Khách: " + r.customer, Align::Left);
  c.rule(true);

  for (const Line& l : r.lines) {
    c.text(bold1, l.name, Align::Left);
    if (!l.options.empty()) c.indented(reg0, join(l.options, ", "), indent);
    if (!l.note.empty()) c.indented(reg0, "Ghi chú: " + l.note, indent);
    // A given qty_text replaces the whole "quantity x unit price" text, so such a line shows the
    // unit price only if the caller wrote it in.
    std::string qty = l.qty_text.empty() ? fmtVND(l.qty) + " x " + fmtVND(l.unit) : l.qty_text;
    c.row(reg1, "   " + qty, fmtVND(l.total));
    c.space(4);
  }

  c.rule(true);
  c.row(reg1, "Tạm tính", fmtVND(r.subtotal));
  // Deductions are passed as positive amounts; the minus sign is added here.
  for (const Promo& p : r.promos) c.row(reg1, "KM: " + p.label, "-" + fmtVND(p.amount));
  if (r.discount > 0)
    c.row(reg1, r.discount_note.empty() ? "Giảm giá" : "Giảm giá " + r.discount_note, "-" + fmtVND(r.discount));
  if (r.redeem > 0) c.row(reg1, r.redeem_label.empty() ? "Đổi điểm" : r.redeem_label, "-" + fmtVND(r.redeem));
  c.row(bold2, "TỔNG CỘNG", fmtVND(r.total) + "đ");

  if (!r.payments.empty()) {
    c.space(4);
    for (const Payment& p : r.payments) {
      c.row(reg1, p.method, fmtVND(p.amount));
      // Shown only when more was handed over than the amount, such as 100000 for 85000. Exact cash
      // and non-cash payments, whose received is 0, get no such row.
      if (p.amount < p.received) c.row(reg0, "   Khách đưa", fmtVND(p.received));
    }
    if (r.change > 0) c.row(bold1, "Tiền thối", fmtVND(r.change));
  }
  // A due equal to the total would only repeat the total row. With a total of 200000 the row
  // appears for a due of 50000, but not for 200000 or 0.
  if (r.due > 0 && r.due != r.total) c.row(bold1, "Còn phải trả", fmtVND(r.due) + "đ");

  if (r.loyalty) {
    c.rule(true);
    // Earned points need a positive number, while the balance below is printed even at 0.
    if (r.points_earned > 0) c.row(bold1, "Điểm tích lần này", "+" + fmtVND(r.points_earned));
    c.row(reg1, "Điểm hiện có", fmtVND(r.points));
  }
  if (!r.qr.empty()) {
    c.rule(true);
    c.text(bold1, "Quét mã VietQR để chuyển khoản", Align::Centre);
    c.space(6);
    // The target is 357 dots on 576-dot paper and 238 on 384; picture rounds down to whole dots
    // per module, so the printed code can be a little smaller.
    c.picture(r.qr, width * 62 / 100);
    c.space(4);
    for (const std::string& line : r.qr_lines) c.text(reg0, line, Align::Centre);
  }
  if (!r.einvoice.empty()) {
    c.rule(true);
    // The first line serves as the heading. The code below belongs to this block, so it is printed
    // only together with at least one line of text.
    for (size_t i = 0; i < r.einvoice.size(); ++i) c.text(i == 0 ? bold1 : reg0, r.einvoice[i], Align::Centre);
    if (!r.einvoice_qr.empty()) {
      c.space(4);
      c.picture(r.einvoice_qr, width * 40 / 100);
    }
  }
  if (!r.feedback_qr.empty()) {
    c.rule(true);
    c.text(bold1, "Góp ý cho quán (1 phút)", Align::Centre);
    c.space(4);
    c.picture(r.feedback_qr, width * 34 / 100);
    if (!r.feedback_note.empty()) {
      c.space(2);
      c.text(reg0, r.feedback_note, Align::Centre);
    }
  }
  if (!r.footer.empty()) {
    c.rule(true);
    c.text(reg1, r.footer, Align::Centre);
  }
  return c.result();
}

}  // namespace brimvex::receipt
