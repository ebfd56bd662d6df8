/*
 * Turns a bill into paper: buildReceipt fills the receipt from the bill, its header and the
 * settings, receiptPaper adds the logo and e-invoice parts, and printReceiptOf sends it to the
 * printers. Cup labels take a second path, where labelsFor expands lines into numbered labels and
 * printLabelsBy prints them and marks the lines. The bill is passed in already read, except in
 * printReceipt and printPendingLabels, which start from an order id.
 */
#include "features/bills/order_print.h"

#include <fmt/format.h>

#include "base/errors.h"
#include "base/money.h"
#include "features/bills/einvoice_seam.h"
#include "features/printing/errors.h"
#include "features/printing/labels.h"
#include "formats/vietqr/vietqr.h"
#include "platform/printer.h"

namespace brimvex::bills {
namespace {

std::string placeOf(const struct OrderMeta& m) { return m.table_name.empty() ? "Mang về" : m.table_name; }

// Pads to three digits, so 7 becomes 007 while 1234 stays as it is. An empty result means the bill
// has no daily number, and labelsFor then falls back to the code.
std::string dailyNo(const Order& o) { return o.daily_no > 0 ? fmt::format("{:03d}", o.daily_no) : ""; }

void addVietQR(receipt::Receipt& r, const Order& o, const settings::Settings& s) {
  // Only an open bill with something left to pay gets a transfer code, and only when the shop has
  // set both its bank and its account.
  if (o.status != "open" || o.due <= 0 || s.bank_bin.empty() || s.bank_account.empty()) return;
  vietqr::vietQRInfo info = vietqr::vietQRFor(o.due, o.code, {s.bank_bin, s.bank_account, s.account_name});
  if (info.payload.empty()) return;
  r.qr = printing::qrImage(info.payload);
  // Without an image the caption lines are left out too, so the paper never shows transfer details
  // under a missing code.
  if (r.qr.empty()) return;
  r.qr_lines = {info.bank_name + " · " + info.account, "Chỉ chuyển vào TK: " + info.account_name,
                base::fmtVND(o.due) + "đ"};
}

}  // namespace

receipt::Receipt buildReceipt(const std::string& sender, const Order& o, const struct OrderMeta& m,
                              const settings::Settings& s, base::Time now) {
  receipt::Receipt r;
  r.shop = s.shop_name;
  r.address = s.shop_address;
  r.phone = s.shop_phone;
  r.footer = s.receipt_footer;
  r.code = o.code;
  r.daily_no = dailyNo(o);
  r.takeaway = o.kind == "takeaway";
  r.table = placeOf(m);
  r.cashier = sender;
  r.time = now;
  if (o.status == "paid") {
    r.title = "HOÁ ĐƠN THANH TOÁN";
    // A paid bill carries the time it was closed, so a later reprint shows that time and not the
    // time of printing.
    if (m.closed_at != base::Time{}) r.time = m.closed_at;
  }
  r.subtotal = o.subtotal;
  r.discount = o.discount;
  r.total = o.total;
  r.due = o.due;
  if (o.discount_type == "percent") r.discount_note = fmt::format("{}%", o.discount_value);
  for (const auto& p : o.promos) r.promos.push_back({p.label, p.amount});
  if (o.redeem > 0) {
    r.redeem_label = fmt::format("Đổi {} điểm", o.redeem_points);
    r.redeem = o.redeem;
  }
  for (const auto& i : o.items) {
    if (i.status == "cancelled") continue;
    receipt::Line l{i.name, {}, i.note, i.qty, i.unit_price, i.line_total, i.qty_text};
    if (i.buffet == 1) l.options.push_back("Trong gói buffet");
    for (const auto& opt : i.options) l.options.push_back(opt.name);
    r.lines.push_back(std::move(l));
  }
  for (const auto& p : m.payments) {
    r.payments.push_back({printing::methodLabel(p.method), p.amount, p.received});
    // Change is added up per payment: 100000 received for 85000 adds 15000. A payment with no
    // received amount adds nothing.
    if (p.received > p.amount) r.change += p.received - p.amount;
  }
  addVietQR(r, o, s);
  return r;
}

receipt::Receipt receiptPaper(PrintKit& kit, const Order& o, const settings::Settings& s, const std::string& sender) {
  receipt::Receipt r = buildReceipt(sender, o, OrderMeta(kit.store, o.id), s, kit.store.now());
  // A shop that never set print_logo gets the logo; only an explicit false leaves it out.
  if (s.print_logo.value_or(true)) r.logo = kit.logos.get(kit.store.DataDir() + "/images/logo.jpg");
  if (o.status == "paid") {
    EInvoiceLines e = einvReceiptLines(kit.einvoice, o.id);
    r.einvoice = e.lines;
    if (!e.lookup.empty()) r.einvoice_qr = printing::qrImage(e.lookup);
  }
  return r;
}

printing::ReceiptOutcome printReceiptOf(PrintKit& kit, const Order& o, const settings::Settings& s,
                                        const std::string& sender) {
  if (s.PrintersFor("receipt").empty()) throw base::Error(printing::ErrNoReceiptPrinter);
  return printing::printReceipts(kit.printers, kit.watch, s, receiptPaper(kit, o, s, sender), o.id, o.code);
}

void printReceipt(PrintKit& kit, int64_t orderID, const std::string& sender) {
  settings::Settings s = settings::GetSettings(kit.store);
  // Tested before the bill is read, so a shop without a receipt printer gets that error first.
  // printReceiptOf tests again for callers that bring their own bill.
  if (s.PrintersFor("receipt").empty()) throw base::Error(printing::ErrNoReceiptPrinter);
  printing::ReceiptOutcome out = printReceiptOf(kit, GetOrder(kit.store, orderID), s, sender);
  // printReceiptOf reports a failed printer in its outcome; here it becomes an exception because
  // this method returns nothing.
  if (!out.error.empty()) throw platform::PrintError(out.error);
}

std::vector<receipt::Label> labelsFor(const std::vector<OrderItem>& lines, base::Time now, const Order& o,
                                      const struct OrderMeta& m, const settings::Settings& s) {
  std::string number = dailyNo(o);
  // Takes the last four characters of the code, so 20240509-0042 gives 0042.
  if (number.empty() && o.code.size() > 3) number = o.code.substr(o.code.size() - 4);
  std::vector<receipt::Label> out;
  for (const auto& i : lines) {
    receipt::Label l;
    l.shop = s.shop_name;
    l.order_no = number;
    l.item = i.name;
    if (!i.qty_text.empty()) l.options.push_back(i.qty_text);
    for (const auto& opt : i.options) l.options.push_back(opt.name);
    l.note = i.note;
    l.where = placeOf(m);
    l.time = now;
    // Each cup gets its own copy of the label. A line for which cupsOf gives 0 prints none.
    for (int cup = printing::cupsOf(i.qty, i.weight_g); cup > 0; --cup) out.push_back(l);
  }
  // The numbering needs a second pass because the total is known only once every line is expanded:
  // lines of 2 and 1 cups become 1, 2 and 3 of 3.
  for (size_t n = 0; n < out.size(); ++n) {
    out[n].seq = int(n + 1);
    out[n].count = int(out.size());
  }
  return out;
}

void printLabelsBy(PrintKit& kit, const Order& o, const std::vector<OrderItem>& lines, const std::string& sender,
                   int64_t staff, bool forceBackup) {
  // Comes before the printer check, so having nothing to print is no error even in a shop without
  // a label printer.
  if (lines.empty()) return;
  settings::Settings s = settings::GetSettings(kit.store);
  if (s.PrintersFor("label").empty()) throw base::Error(printing::ErrNoLabelPrinter);
  struct OrderMeta m = OrderMeta(kit.store, o.id);
  base::Time now = kit.store.now();
  printing::LabelBatch batch{o.id, o.code, placeOf(m), dailyNo(o), sender, now, labelsFor(lines, now, o, m, s)};
  std::vector<int64_t> ids;
  for (const auto& i : lines) ids.push_back(i.id);
  // Marking is left to the two callbacks, so lines are not marked before printLabels reports back.
  // They hold references to this call's locals and must not be run after it returns.
  printing::printLabels(kit.printers, kit.stations, kit.watch, s, batch, forceBackup,
                        {[&] { MarkLabelsPrinted(kit.store, o.id, ids); },
                         [&](const std::string& printer, int cups) {
                           MarkLabelsPrintedBackup(kit.store, o.id, ids, cups, printer, staff);
                         }});
}

void printPendingLabels(PrintKit& kit, int64_t orderID, const std::string& sender, int64_t staff) {
  Order o = GetOrder(kit.store, orderID);
  std::vector<OrderItem> pending;
  for (const auto& i : o.items)
    if (i.label && !i.label_printed && i.status != "cancelled") pending.push_back(i);
  try {
    printLabelsBy(kit, o, pending, sender, staff, false);
  } catch (const base::Error& e) {
    // printLabelsBy throws this before it prints or marks anything, so the lines stay pending and
    // a later call picks them up.
    if (!e.Is(printing::ErrNoLabelPrinter)) throw;
  }
}

}  // namespace brimvex::bills
