/*
 * Holds the buyer details for an e-invoice and the calls from bills into the e-invoice hooks.
 * Clean normalises the fields first and validates the result, so its checks see the text that is
 * returned. The einv functions forward to a hook when it is set and otherwise give a neutral
 * answer, so bills work without them.
 */
#include "features/bills/einvoice_seam.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/text.h"

namespace brimvex::bills {
namespace {

// 10 digits, 10 digits "-" 3 digits, or 12 digits (a citizen identity number).
bool validTaxCode(std::string_view t) {
  // The 14 characters are 10 digits, the dash at index 10 and 3 digits, as in "0123456789-001".
  if (t.size() == 14) return t[10] == '-' && base::AllDigits(t.substr(0, 10)) && base::AllDigits(t.substr(11));
  return (t.size() == 10 || t.size() == 12) && base::AllDigits(t);
}

// Something@some.thing: no blanks, one "@", and a dot inside the part after it.
bool validEmail(std::string_view e) {
  if (e.find_first_of(" \t\r\n\f\v") != std::string_view::npos) return false;
  size_t at = e.find('@');
  if (at == 0 || at == std::string_view::npos || e.find('@', at + 1) != std::string_view::npos) return false;
  std::string_view domain = e.substr(at + 1);
  // The search starts at index 1, so "a@.vn" fails for want of a later dot; "a@b." fails the next
  // check because nothing follows the dot.
  size_t dot = domain.find('.', 1);
  return dot != std::string_view::npos && dot + 1 < domain.size();
}

}  // namespace

// Joining the fields before trimming makes a buyer with only blanks count as empty.
bool EInvoiceBuyer::Empty() const { return base::TrimSpace(tax_code + name + address + email).empty(); }

void from_json(const nlohmann::json& j, EInvoiceBuyer& b) {
  // A missing key gives an empty string, but a key holding null or a number throws a JSON type
  // error.
  b.tax_code = j.value("tax_code", std::string());
  b.name = j.value("name", std::string());
  b.address = j.value("address", std::string());
  b.email = j.value("email", std::string());
}

void to_json(nlohmann::json& j, const EInvoiceBuyer& b) {
  j = {{"tax_code", b.tax_code}, {"name", b.name}, {"address", b.address}, {"email", b.email}};
}

EInvoiceBuyer Clean(const EInvoiceBuyer& b) {
  EInvoiceBuyer c;
  for (char ch : base::TrimSpace(b.tax_code)) {
    // Inner blanks go too, so "0123 456 789" becomes "0123456789" and passes the length check.
    if (ch != ' ' && ch != '\t') c.tax_code += ch;
  }
  c.name = base::CleanLine(b.name);
  c.address = base::CleanLine(b.address);
  c.email = std::string(base::TrimSpace(b.email));
  if (!c.tax_code.empty() && !validTaxCode(c.tax_code)) {
    throw base::UserInvalid("Mã số thuế không hợp lệ (10 số, 10 số-3 số, hoặc 12 số CCCD)");
  }
  // A tax code requires both name and address; without one, either may be empty.
  if (!c.tax_code.empty() && (c.name.empty() || c.address.empty())) {
    throw base::UserInvalid("Có mã số thuế thì cần tên đơn vị và địa chỉ");
  }
  if (!c.email.empty() && !validEmail(c.email)) throw base::UserInvalid("Email không hợp lệ");
  // Limits count bytes, not letters, so accented Vietnamese text reaches them sooner.
  if (c.name.size() > 400 || c.address.size() > 400 || c.email.size() > 200) {
    throw base::UserInvalid("Thông tin người mua quá dài");
  }
  return c;
}

bool einvQueued(const EInvoiceHooks& h, int64_t orderID) { return h.queued ? h.queued(orderID) : false; }

void einvTryNow(const EInvoiceHooks& h, int64_t orderID) {
  if (h.tryNow) h.tryNow(orderID);
}

EInvoiceLines einvReceiptLines(const EInvoiceHooks& h, int64_t orderID) {
  return h.receiptLines ? h.receiptLines(orderID) : EInvoiceLines{};
}

}  // namespace brimvex::bills
