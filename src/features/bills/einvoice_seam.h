#pragma once
// What payment and receipts ask of e-invoicing: the buyer the guest gives at payment, and the hooks
// the server fills in when it wires the e-invoice worker (unset hooks answer "nothing": nothing is
// queued or tried, and receipts carry no e-invoice lines).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"

namespace brimvex::bills {

// The buyer an e-invoice is made out to; all empty for a walk-in guest.
struct EInvoiceBuyer {
  std::string tax_code;
  std::string name;
  std::string address;
  std::string email;
  // True when the four fields together are blank.
  bool Empty() const;
};
void from_json(const nlohmann::json& j, EInvoiceBuyer& b);
void to_json(nlohmann::json& j, const EInvoiceBuyer& b);

// The buyer trimmed, the tax code without inner blanks; throws UserInvalid for a tax code that is
// not 10 digits, 10-3 digits or 12 digits, a tax code without name or address, a malformed e-mail
// and texts past their length.
EInvoiceBuyer Clean(const EInvoiceBuyer& b);

// The e-invoice lines a paid bill's receipt prints, and the lookup text for its QR code.
struct EInvoiceLines {
  std::vector<std::string> lines;
  std::string lookup;
};

struct EInvoiceHooks {
  // Whether the paid bill has its e-invoice queued (the payment's hooks queue it with the payment).
  std::function<bool(int64_t)> queued;
  // Tries the bill's queued e-invoice at once unless a run is busy.
  std::function<void(int64_t)> tryNow;
  // The receipt lines of a paid bill.
  std::function<EInvoiceLines(int64_t)> receiptLines;
};

bool einvQueued(const EInvoiceHooks& h, int64_t orderID);
void einvTryNow(const EInvoiceHooks& h, int64_t orderID);
EInvoiceLines einvReceiptLines(const EInvoiceHooks& h, int64_t orderID);

}  // namespace brimvex::bills
