#include "features/printing/test_page.h"

#include <fmt/format.h>

#include "formats/escpos/escpos.h"
#include "formats/receipt/papers.h"
#include "formats/tspl/tspl.h"

namespace brimvex::printing {
namespace {

std::string upper(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

void testLabel(Printers& printers, const settings::Printer& p, const std::string& shop, base::Time now) {
  receipt::Label l;
  l.shop = shop;
  l.order_no = "001";
  l.seq = 1;
  l.count = 1;
  l.item = "IN THỬ · Trà sữa trân châu";
  l.options = {p.label + " mm", "Ít đường", "Ít đá"};
  l.note = "thấy rõ chữ có dấu là được";
  l.where = "Mang về";
  l.time = now;
  const tspl::Size* size = tspl::FindSize(p.label);
  if (!size) size = tspl::FindSize("40x30");
  auto [w, h] = size->Dots();
  receipt::Gray img = receipt::RenderLabel(w, h, l);
  printers.sendRaw(p.lang == "escpos" ? escpos::LabelJob({img}) : tspl::Job(*size, {img}), p);
}

}  // namespace

void testPrint(Printers& printers, const settings::Printer& p, const std::string& shop, const std::string& staff,
               base::Time now) {
  if (p.role == "label") return testLabel(printers, p, shop, now);
  receipt::Receipt r;
  r.shop = shop;
  r.title = "IN THỬ · " + p.name;
  r.code = upper(p.role);
  r.table = fmt::format("{} mm", p.width);
  r.time = now;
  r.cashier = staff;
  r.lines.push_back(
      {"Cà phê sữa đá – Trà đào cam sả", {"Đặng Ước", "Phở bò tái chín"}, "", 1, 25000, 25000, ""});
  r.subtotal = r.total = r.due = 25000;
  printers.printTo(receipt::RenderReceipt(paperDots(p.width), r), p);
}

}  // namespace brimvex::printing
