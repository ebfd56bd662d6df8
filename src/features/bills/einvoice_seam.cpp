#include "features/bills/einvoice_seam.h"

#include <nlohmann/json.hpp>

#include "base/fold.h"

namespace brimvex::bills {

void from_json(const nlohmann::json& j, EInvoiceBuyer& b) {
  b.tax_code = j.value("tax_code", std::string());
  b.name = j.value("name", std::string());
  b.address = j.value("address", std::string());
  b.email = j.value("email", std::string());
}

EInvoiceBuyer Clean(const EInvoiceBuyer& b) {
  return {std::string(base::TrimSpace(b.tax_code)), std::string(base::TrimSpace(b.name)),
          std::string(base::TrimSpace(b.address)), std::string(base::TrimSpace(b.email))};
}

bool einvAfterPay(db::Store&, int64_t, const std::optional<EInvoiceBuyer>&, int64_t) { return false; }

void einvTryNow(db::Store&, int64_t) {}

EInvoiceLines einvReceiptLines(db::Store&, int64_t) { return {}; }

}  // namespace brimvex::bills
