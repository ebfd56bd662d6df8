/*
 * Fills a one-line sample receipt, renders it at the dot width of the printer's paper and hands it
 * to Printers; a printer whose role is "label" goes to testLabel before any of that.
 */
#include "features/printing/test_page.h"

#include <fmt/format.h>

#include "features/printing/labels.h"
#include "formats/receipt/papers.h"

namespace brimvex::printing {
namespace {

// Changes only the bytes a–z, so multi-byte UTF-8 letters pass through whole: "bar" becomes "BAR".
std::string upper(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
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
