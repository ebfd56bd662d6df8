#pragma once
// Ready texts about e-invoicing for other features: the receipt lines with the lookup address of
// the QR code, the late or refused warning, the daily report's line, and the masked settings of
// the support bundle. All say nothing while e-invoicing is off, except the masked settings.
#include <cstdint>
#include <map>
#include <string>

#include "features/bills/einvoice_seam.h"
#include "features/einvoice/outbox.h"
#include "features/einvoice/worker.h"

namespace brimvex::einvoice {

// The page with every "{code}" replaced by the code as a query component; unchanged without one.
std::string lookupURLFor(const std::string& page, const std::string& code);

bills::EInvoiceLines ReceiptLines(Worker& w, db::Store& s, int64_t orderID);

struct Warning {
  std::string level;  // "late", "warn" or ""
  std::string message;
};
// From today's counters (queued and failed rows of every day count).
Warning einvWarning(Worker& w, db::Store& s, const EInvoiceStats& st);

// "🧾 Hoá đơn điện tử: …" for the shop date, or "".
std::string DailyLine(Worker& w, db::Store& s, const std::string& date);

// mode, provider, tax_code, series, template, username, base_url as stored; password, client_id
// and client_secret masked.
std::map<std::string, std::string> MaskedSettings(db::Store& s);

}  // namespace brimvex::einvoice
