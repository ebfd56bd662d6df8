// From a paid bill to the provider-neutral invoice.
#include "base/fold.h"
#include "features/bills/bill_meta.h"
#include "features/bills/orders.h"
#include "features/einvoice/worker.h"
#include "features/settings/settings.h"

namespace brimvex::einvoice {
namespace {

constexpr size_t kNameMax = 300;  // characters

std::string cutName(const std::string& name) { return std::string(base::CutRunes(name, kNameMax)); }

// Cash alone gives TM, other methods alone give CK, and both together TM/CK. A bill without
// payments reads as TM.
std::string paymentMethod(const std::vector<bills::PaymentRecord>& payments) {
  bool cash = false, other = false;
  for (const auto& p : payments) (p.method == "cash" ? cash : other) = true;
  if (other && cash) return "TM/CK";
  return other ? "CK" : "TM";
}

}  // namespace

Invoice Worker::Build(const EInvoice& row) {
  bills::Order o = bills::GetOrder(store_, row.order_id);
  struct bills::OrderMeta meta = bills::OrderMeta(store_, row.order_id);
  settings::Settings shop = settings::GetSettings(store_);

  Invoice inv;
  inv.ref_id = row.ref_id;
  // A bill without a closing time is dated at the moment of building.
  inv.issued_at = meta.closed_at == base::Time{} ? store_.now() : meta.closed_at;
  inv.seller.tax_code = settings::setting(store_, "einv_tax_code");
  std::string name = settings::setting(store_, "einv_seller_name");
  std::string address = settings::setting(store_, "einv_seller_address");
  // A seller name or address made of blanks falls back to the shop's own; a filled one is taken as
  // stored, untrimmed.
  inv.seller.name = base::TrimSpace(name).empty() ? shop.shop_name : name;
  inv.seller.address = base::TrimSpace(address).empty() ? shop.shop_address : address;
  inv.seller.phone = shop.shop_phone;
  inv.buyer = {row.buyer_tax_code, row.buyer_name, row.buyer_address, row.buyer_email};

  int64_t taken = 0;
  for (const bills::OrderItem& it : o.items) {
    if (it.status == "cancelled" || it.line_total == 0) continue;
    std::string full = it.name;
    if (!it.options.empty()) {
      std::string opts;
      for (const auto& op : it.options) opts += (opts.empty() ? "" : ", ") + op.name;
      full += " (" + opts + ")";
    }
    Line l{cutName(full), "Phần", it.qty, it.unit_price, it.line_total};
    // Weighed lines, open prices and time charges: one unit at the line's total keeps the sum exact.
    if (it.qty < 1 || it.line_total != it.qty * it.unit_price) {
      // Two at 30000 with a line total of 60000 stay as they are; one at 150000 with a line total
      // of 45000 becomes 1 x 45000, and qty_text goes into the name to explain the amount.
      l.qty = 1;
      l.unit_price = it.line_total;
      if (!it.qty_text.empty()) l.name = cutName(full + " — " + it.qty_text);
    }
    taken += it.line_total;
    inv.lines.push_back(std::move(l));
  }
  inv.total = o.total;
  // Lines plus surcharge, or lines less discount, must give the bill's total. Lines of 100000
  // against a total of 110000 add a surcharge line of 10000; against 90000 they set a discount of
  // 10000, and against 100000 one of 0.
  if (taken < o.total) {
    inv.lines.push_back({"Phụ thu", "Lần", 1, o.total - taken, o.total - taken});
  } else {
    inv.discount = taken - o.total;
  }
  inv.payment_method = paymentMethod(meta.payments);
  return inv;
}

}  // namespace brimvex::einvoice
