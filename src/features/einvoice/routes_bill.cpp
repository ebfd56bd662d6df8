// A bill's e-invoice: its view, the request with buyer data, retry and cancel.
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "db/audit.h"
#include "features/einvoice/errors.h"
#include "features/einvoice/lines.h"
#include "features/einvoice/routes_shared.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::einvoice {

using nlohmann::json;

namespace {

// A missing or null buyer leaves the default one, so an e-invoice can be requested without buyer
// data.
struct RequestBody {
  EInvoiceBuyer buyer;
};
void from_json(const json& j, RequestBody& b) {
  if (auto it = j.find("buyer"); it != j.end() && !it->is_null()) b.buyer = it->get<EInvoiceBuyer>();
}

struct CancelBody {
  std::string reason;
};
// A missing reason reads as empty and is then refused by orderCancel as too short; a reason of
// another JSON type makes value() throw.
void from_json(const json& j, CancelBody& b) { b.reason = j.value("reason", std::string()); }

// The common answer of the bill routes, so the till gets the same shape after a view, request,
// retry or cancel.
json orderView(const RouteDeps& d, int64_t orderID) {
  Config c = d.worker.Configured();
  json out{{"mode", d.worker.Mode()}, {"enabled", d.worker.On()}, {"lookup", c.Lookup()}};
  try {
    // A bill without an e-invoice is an ordinary case: the "einvoice" key is then left out. Other
    // errors go on to the caller.
    EInvoice row = EInvoiceByOrder(d.store, orderID);
    out["einvoice"] = row;
    if (row.status == "issued") out["lookup_url"] = lookupURLFor(c.Lookup(), row.lookup_code);
  } catch (const base::Error& e) {
    if (!e.Is(base::ErrNotFound)) throw;
  }
  auto p = providerOrNone(d.worker);
  out["can_cancel_api"] = p && p->caps().cancel;
  return out;
}

}  // namespace

http::Response orderGet(const RouteDeps& d, http::Request& r) {
  // The till asks with 0, before any bill, whether to offer e-invoices at payment.
  if (r.param("id") == "0") return http::writeJSON(json{{"mode", d.worker.Mode()}, {"enabled", d.worker.On()}});
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  return http::writeJSON(orderView(d, *id));
}

http::Response orderRequest(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  RequestBody in;
  if (!http::readJSON(w, r, in)) return w;
  if (!d.worker.On()) throw base::UserError(ErrOff, "Hoá đơn điện tử đang tắt (Quản lý → Hoá đơn điện tử)");
  int64_t staff = staff::staffFrom(r).id;
  // "created" is false when the bill already had a row and the call only changed its buyer; the
  // audit summary is worded accordingly.
  auto [created, row] = EInvoiceEnqueue(d.store, *id, staff, d.worker.ProviderName(), in.buyer);
  std::string summary = std::string(created ? "Yêu cầu xuất HĐĐT" : "Cập nhật người mua HĐĐT") + " · HĐ " + row.code;
  if (!row.buyer_tax_code.empty()) summary += " · MST " + row.buyer_tax_code;
  db::AuditEvent(d.store, staff, std::nullopt, "einvoice", *id, json{{"what", "request"}, {"summary", summary}});
  d.publish("einvoice", *id);
  // Comes after the row is stored, so the worker has something to send, and before the view is
  // built, so the answer can show the outcome.
  d.worker.TryNow(*id);
  return http::writeJSON(orderView(d, *id));
}

http::Response orderRetry(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  // Follows the same order as orderRequest: store, publish, try, then answer with a fresh view.
  EInvoiceRetry(d.store, *id, staff::staffFrom(r).id);
  d.publish("einvoice", *id);
  d.worker.TryNow(*id);
  return http::writeJSON(orderView(d, *id));
}

// An issued invoice is cancelled at the provider first and in the store second. A queued or failed
// one is cancelled in the store alone, once the provider has been asked about earlier attempts. A
// row in any other status is refused.
http::Response orderCancel(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  CancelBody in;
  if (!http::readJSON(w, r, in)) return w;
  std::string reason = base::CleanLine(in.reason);
  // Counts characters after cleaning, not bytes: "Huỷ" is long enough with its three letters.
  if (base::RuneCount(reason) < 3) throw base::Error(ErrNoReason);
  // No issue run works on the row while it is being cancelled.
  auto lock = d.worker.LockRun();
  // Read under the lock, so no run can change the status between this read and the write at the
  // end.
  EInvoice row = EInvoiceByOrder(d.store, *id);
  std::string status = "cancelled";
  if (row.status == "issued") {
    auto p = providerOrNone(d.worker);
    if (!p) throw base::Error(ErrNotConfigured);
    Result stored{row.number, row.lookup_code, row.tax_code, row.transaction_id, row.series, ""};
    try {
      p->Cancel(Ctx::Within(d.store.clock(), std::chrono::seconds(30)), stored, row.issued_at.value_or(row.paid_at),
                reason);
    } catch (...) {
      // Only a provider that cannot cancel lets the flow go on, recorded as "cancel_manual". Any
      // other failure throws before the store is touched, so the row stays issued.
      auto err = std::current_exception();
      if (!IsKind(err, ErrCancelNotSupported)) {
        throw base::UserError(ErrProvider, "Nhà cung cấp không huỷ được: " + ErrorText(err));
      }
      status = "cancel_manual";
    }
  } else if (row.status == "queued" || row.status == "failed") {
    // With no attempts made there is nothing to ask about, which spares a call of up to 15
    // seconds.
    auto p = row.attempts > 0 ? providerOrNone(d.worker) : nullptr;
    if (p) {
      Result got;
      try {
        got = p->Status(Ctx::Within(d.store.clock(), std::chrono::seconds(15)), row.ref_id, {});
      } catch (const std::exception&) {
        got = {};  // the provider has nothing to say: nothing was issued that we know of
      }
      // An earlier attempt got through although the row does not say so. The number is stored and
      // the cancel stops here; the next one finds the row issued and goes to the provider.
      if (!got.number.empty()) {
        // Recorded for a failed row too, or every later cancel would meet the same answer.
        EInvoiceIssued(d.store, row.id, p->Name(),
                       {got.number, got.series, got.lookup_code, got.tax_code, got.transaction_id});
        d.publish("einvoice", *id);
        throw base::UserError(ErrIssuedMeanwhile,
                              "Hoá đơn điện tử đã được phát hành (số " + got.number + ") — làm mới rồi huỷ lại");
      }
    }
  } else {
    throw base::UserInvalid("Hoá đơn điện tử đã huỷ");
  }
  EInvoiceCancelled(d.store, status, reason, staff::staffFrom(r).id, row);
  d.publish("einvoice", *id);
  return http::writeJSON(orderView(d, *id));
}

}  // namespace brimvex::einvoice
