#pragma once
// The e-invoice outbox: one durable row per paid bill (table einvoices), the buyer it is made out
// to, the worker's guarded status steps, retry, cancel and the counters the owner's warnings use.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "db/store.h"
#include "features/bills/einvoice_seam.h"

namespace brimvex::bills {
struct Order;
}

namespace brimvex::einvoice {

using bills::EInvoiceBuyer;

// Stored texts are cut to these many bytes at a character boundary.
inline constexpr size_t kErrorMax = 300;
inline constexpr size_t kReasonMax = 255;

// One outbox row as read, joined with its bill.
struct EInvoice {
  int64_t id = 0;
  int64_t order_id = 0;
  std::string code;  // the bill's code
  std::string ref_id;
  std::string provider;
  std::string status;  // queued, issued, failed, cancelled, cancel_manual
  int64_t amount = 0;
  std::string buyer_tax_code, buyer_name, buyer_address, buyer_email;
  std::string number, series, lookup_code, tax_code, transaction_id;
  std::string error;
  int attempts = 0;
  base::Time next_try_at{};
  base::Time created_at{};
  std::optional<base::Time> issued_at;
  std::optional<base::Time> cancelled_at;
  std::string cancel_reason;
  base::Time paid_at{};  // the bill's closing time, else the row's creation
};
void to_json(nlohmann::json& j, const EInvoice& e);

// What a provider returned for an issued invoice.
struct EInvoiceResult {
  std::string number, series, lookup_code, tax_code, transaction_id;
};

// The counters of a period; queued_, oldest_queued and failed_all cover every day.
struct EInvoiceStats {
  int issued = 0;
  int failed = 0;
  int queued = 0;
  int cancelled = 0;
  int64_t issued_amount = 0;
  std::optional<base::Time> oldest_queued;
  int failed_all = 0;
};
void to_json(nlohmann::json& j, const EInvoiceStats& s);

// The label of a status ("Chờ gửi", …); the status itself when it has none.
std::string StatusLabel(const std::string& status);

// The bill's row; throws the not-found error.
EInvoice EInvoiceByOrder(db::Store& s, int64_t orderID);
// Queues the paid bill's e-invoice (staff 0 = none); whether a row was created, and the row.
// Throws UserError for a refused buyer, a bill that is not paid or costs nothing, and a row that
// was issued or cancelled.
std::pair<bool, EInvoice> EInvoiceEnqueue(db::Store& s, int64_t orderID, int64_t staff, const std::string& provider,
                                          const EInvoiceBuyer& buyer);
// Queues the e-invoice of a bill closing in this transaction (read for its payment, with its figures):
// a bill costing nothing queues none. Whether a row was created.
bool EInvoiceQueueTx(db::Tx& tx, const bills::Order& paid, int64_t staff, const std::string& provider,
                     const EInvoiceBuyer& buyer);
// Whether the bill has an e-invoice waiting to be sent.
bool EInvoiceQueued(db::Store& s, int64_t orderID);
// Queued rows due at `at`, oldest id first; only the bill's row when orderID is above 0.
std::vector<EInvoice> EInvoiceDue(db::Store& s, base::Time at, int limit, int64_t orderID = 0);
// Issued rows of the last 72 hours still without the tax authority's code, oldest id first.
std::vector<EInvoice> EInvoiceMissingCQT(db::Store& s, int limit);
// Rows of bills paid in the period (an empty status: all), newest first, at most 5000.
std::vector<EInvoice> EInvoices(db::Store& s, const base::Period& p, const std::string& status);

// The worker's steps; each changes only a row still queued.
void EInvoiceAttempt(db::Store& s, int64_t id, base::Time next);
void EInvoiceRetryLater(db::Store& s, int64_t id, const std::string& error, base::Time next);
void EInvoiceFailed(db::Store& s, int64_t id, const std::string& error);
// Marks a queued or failed row issued (a failed row the provider did issue after all is recorded too).
void EInvoiceIssued(db::Store& s, int64_t id, const std::string& provider, const EInvoiceResult& r);
// Fills the tax authority's code of an issued row that has none yet.
void EInvoiceSetTaxCode(db::Store& s, int64_t id, const std::string& code);

// Puts a failed or queued row back in the queue for now, with its audit row; the row after it.
EInvoice EInvoiceRetry(db::Store& s, int64_t orderID, int64_t staff);
// Cancels the row as read (status cancelled or cancel_manual) together with its audit row; throws
// UserError when the row changed since it was read.
void EInvoiceCancelled(db::Store& s, const std::string& status, const std::string& reason, int64_t staff,
                       const EInvoice& row);
// The counters of the period.
EInvoiceStats EInvoiceStatsOf(db::Store& s, const base::Period& p);

}  // namespace brimvex::einvoice
