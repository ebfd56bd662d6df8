#pragma once
// What payment and receipts ask of e-invoicing. Until e-invoices exist every call answers
// "nothing": no buyer is refused, nothing is queued or tried, and receipts carry no e-invoice lines.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"

namespace brimvex::bills {

// The buyer an e-invoice is made out to.
struct EInvoiceBuyer {
  std::string tax_code;
  std::string name;
  std::string address;
  std::string email;
};
void from_json(const nlohmann::json& j, EInvoiceBuyer& b);

// The buyer as the invoice would carry it; refuses nothing yet.
EInvoiceBuyer Clean(const EInvoiceBuyer& b);
// Queues the paid bill's e-invoice when one is due; whether one was queued (never yet).
bool einvAfterPay(db::Store& s, int64_t orderID, const std::optional<EInvoiceBuyer>& buyer, int64_t staff);
// Tries the bill's queued e-invoice at once; nothing to try yet.
void einvTryNow(db::Store& s, int64_t orderID);

// The e-invoice lines a paid bill's receipt prints, and the lookup text for its QR code.
struct EInvoiceLines {
  std::vector<std::string> lines;
  std::string lookup;
};
// None yet.
EInvoiceLines einvReceiptLines(db::Store& s, int64_t orderID);

}  // namespace brimvex::bills
