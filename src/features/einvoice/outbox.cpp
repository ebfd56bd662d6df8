/*
 * Keeps e-invoices as rows of the table einvoices and moves them between statuses with conditional
 * SQL updates. A row is inserted when a bill closes or staff ask for it, EInvoiceDue hands it out
 * once its next_try_at has come, and the attempt, retry-later, failed and issued steps record how
 * the sending went. These updates name the status they expect in their WHERE clause, so a caller
 * holding an outdated row changes nothing. Full rows are read through one shared select joined
 * with orders, and functions that return a row after a change read it again.
 */
#include "features/einvoice/outbox.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "db/audit.h"
#include "features/bills/orders.h"

namespace brimvex::einvoice {

using nlohmann::json;

namespace {

// list() reads these columns by position, 0 to 23, so a column added or moved here must be matched
// there. The text ends with a space because each caller's condition is appended directly. The
// inner join drops a row whose order does not exist.
constexpr const char* kSelect =
    "SELECT e.id, e.order_id, o.code, e.ref_id, e.provider, e.status, e.amount, e.buyer_tax_code, e.buyer_name, "
    "e.buyer_address, e.buyer_email, e.number, e.series, e.lookup_code, e.tax_code, e.transaction_id, e.error, "
    "e.attempts, e.next_try_at, e.created_at, e.issued_at, e.cancelled_at, e.cancel_reason, "
    "COALESCE(o.closed_at, e.created_at) FROM einvoices e JOIN orders o ON o.id = e.order_id ";

// Text that does not parse becomes the default time instead of an error, so one odd value does not
// fail a whole list.
base::Time parsed(const std::string& text) { return base::ParseRFC3339(text).value_or(base::Time{}); }

// Only NULL gives no value. Text that is present but does not parse still gives a time, the
// default one, so the field counts as set.
std::optional<base::Time> parsedOpt(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parsed(*text);
}

// The rows of the query that follows the shared select (condition, order, limit).
template <typename... A>
std::vector<EInvoice> list(db::Store& s, const std::string& rest, const A&... args) {
  return s.Read([&](db::Reader& r) {
    std::vector<EInvoice> out;
    // The condition becomes part of the SQL text, so it has to be fixed text from this file.
    // Values go through the placeholders, in the order of args.
    db::Stmt q = r.Query(kSelect + rest, args...);
    while (q.Next()) {
      EInvoice e;
      e.id = q.Int(0);
      e.order_id = q.Int(1);
      e.code = q.Text(2);
      e.ref_id = q.Text(3);
      e.provider = q.Text(4);
      e.status = q.Text(5);
      e.amount = q.Int(6);
      e.buyer_tax_code = q.Text(7);
      e.buyer_name = q.Text(8);
      e.buyer_address = q.Text(9);
      e.buyer_email = q.Text(10);
      e.number = q.Text(11);
      e.series = q.Text(12);
      e.lookup_code = q.Text(13);
      e.tax_code = q.Text(14);
      e.transaction_id = q.Text(15);
      e.error = q.Text(16);
      e.attempts = int(q.Int(17));
      e.next_try_at = parsed(q.Text(18));
      e.created_at = parsed(q.Text(19));
      e.issued_at = parsedOpt(q.OptText(20));
      e.cancelled_at = parsedOpt(q.OptText(21));
      e.cancel_reason = q.Text(22);
      e.paid_at = parsed(q.Text(23));
      out.push_back(std::move(e));
    }
    return out;
  });
}

std::string cut(const std::string& text, size_t max) { return std::string(base::CutBytes(text, max)); }

}  // namespace

void to_json(json& j, const EInvoice& e) {
  j = json{{"id", e.id},
           {"order_id", e.order_id},
           {"code", e.code},
           {"ref_id", e.ref_id},
           {"provider", e.provider},
           {"status", e.status},
           {"amount", e.amount},
           {"buyer_tax_code", e.buyer_tax_code},
           {"buyer_name", e.buyer_name},
           {"buyer_address", e.buyer_address},
           {"buyer_email", e.buyer_email},
           {"number", e.number},
           {"series", e.series},
           {"lookup_code", e.lookup_code},
           {"tax_code", e.tax_code},
           {"transaction_id", e.transaction_id},
           {"error", e.error},
           {"attempts", e.attempts},
           {"next_try_at", base::ts(e.next_try_at)},
           {"created_at", base::ts(e.created_at)},
           {"paid_at", base::ts(e.paid_at)}};
  // The keys issued_at, cancelled_at and cancel_reason are left out when unset, not written as
  // null or empty, so a reader must test for the key.
  if (e.issued_at) j["issued_at"] = base::ts(*e.issued_at);
  if (e.cancelled_at) j["cancelled_at"] = base::ts(*e.cancelled_at);
  if (!e.cancel_reason.empty()) j["cancel_reason"] = e.cancel_reason;
}

void to_json(json& j, const EInvoiceStats& s) {
  j = json{{"issued", s.issued},       {"failed", s.failed},
           {"queued", s.queued},       {"cancelled", s.cancelled},
           {"issued_amount", s.issued_amount}, {"failed_all", s.failed_all}};
  if (s.oldest_queued) j["oldest_queued"] = base::ts(*s.oldest_queued);
}

std::string StatusLabel(const std::string& status) {
  if (status == "queued") return "Chờ gửi";
  if (status == "issued") return "Đã phát hành";
  if (status == "failed") return "Lỗi";
  if (status == "cancelled") return "Đã huỷ";
  // Differs from "cancelled": the cancel is recorded here, but someone still has to carry it out
  // on the provider's site.
  if (status == "cancel_manual") return "Cần huỷ trên trang NCC";
  return status;
}

EInvoice EInvoiceByOrder(db::Store& s, int64_t orderID) {
  auto rows = list(s, "WHERE e.order_id = ?", orderID);
  // EInvoiceEnqueue relies on this error kind to tell a bill without a row from a failed read.
  if (rows.empty()) throw base::Error(base::ErrNotFound);
  return rows[0];
}

namespace {

// The bill's row, unless it has one; whether it was created.
bool insertTx(db::Tx& tx, const bills::Order& o, int64_t staff, const std::string& provider, const EInvoiceBuyer& b) {
  // One reading of the clock serves both next_try_at and created_at, so a new row is due at once.
  std::string now = base::ts(tx.store.now());
  // A conflicting row makes the insert change 0 rows, which returns false instead of throwing. The
  // amount is copied from the bill at this moment. The "BVEX-" prefix takes 5 bytes, so a bill
  // code of 5 to 31 bytes gives a reference within the 10 to 36 that Invoice::Validate accepts.
  // Staff 0 is stored as NULL.
  return tx.Exec(
             "INSERT INTO einvoices(order_id, ref_id, provider, amount, buyer_tax_code, buyer_name, buyer_address, "
             "buyer_email, next_try_at, created_at, created_by) VALUES (?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT DO NOTHING",
             o.id, "BVEX-" + o.code, provider, o.total, b.tax_code, b.name, b.address, b.email, now, now,
             staff > 0 ? std::optional<int64_t>(staff) : std::nullopt) > 0;
}

}  // namespace

bool EInvoiceQueueTx(db::Tx& tx, const bills::Order& paid, int64_t staff, const std::string& provider,
                     const EInvoiceBuyer& buyer) {
  // Runs in the caller's transaction, so the row is committed or rolled back together with the
  // payment. False stands for both a bill costing nothing and one that already has a row.
  if (paid.total <= 0) return false;
  return insertTx(tx, paid, staff, provider, buyer);
}

bool EInvoiceQueued(db::Store& s, int64_t orderID) {
  return s.Read([&](db::Reader& r) {
    // Counts a row still waiting for its next_try_at too, unlike EInvoiceDue.
    return r.QueryInt("SELECT COUNT(*) FROM einvoices WHERE order_id=? AND status='queued'", orderID).value_or(0) > 0;
  });
}

std::pair<bool, EInvoice> EInvoiceEnqueue(db::Store& s, int64_t orderID, int64_t staff, const std::string& provider,
                                          const EInvoiceBuyer& raw) {
  // Cleaned first, so a refused buyer stops the call before anything is read or written.
  EInvoiceBuyer b = bills::Clean(raw);
  bills::Order o = bills::GetOrder(s, orderID);
  if (o.status != "paid") throw base::UserInvalid("Chỉ xuất hoá đơn điện tử cho hoá đơn đã thanh toán");
  if (o.total <= 0) throw base::UserInvalid("Hoá đơn 0đ không cần hoá đơn điện tử");
  std::optional<EInvoice> row;
  try {
    row = EInvoiceByOrder(s, orderID);
  } catch (const base::Error& e) {
    // A missing row is the normal first request and leaves `row` empty. Any other error must go
    // on, or a failed read would be taken for a bill without an e-invoice.
    if (!e.Is(base::ErrNotFound)) throw;
  }
  std::string now = base::ts(s.now());
  if (!row) {
    s.Write([&](db::Tx& tx) { insertTx(tx, o, staff, provider, b); });
    return {true, EInvoiceByOrder(s, orderID)};
  }
  // Issued and cancelled rows are final here. Only queued and failed ones go on to be queued
  // again.
  if (row->status == "issued") throw base::UserInvalid("Hoá đơn điện tử đã phát hành (số " + row->number + ")");
  if (row->status == "cancelled" || row->status == "cancel_manual") {
    throw base::UserInvalid("Hoá đơn điện tử của hoá đơn này đã bị huỷ");
  }
  s.Write([&](db::Tx& tx) {
    // An empty buyer keeps the details already stored. Otherwise all four fields are replaced,
    // blanks included: a buyer given with a name only clears the old tax code. Both branches leave
    // the attempts count as it was and act only if the status is still the one read above.
    if (b.Empty()) {
      tx.Exec("UPDATE einvoices SET status='queued', error='', next_try_at=? WHERE id=? AND status=?", now, row->id,
              row->status);
    } else {
      tx.Exec(
          "UPDATE einvoices SET status='queued', error='', next_try_at=?, buyer_tax_code=?, buyer_name=?, "
          "buyer_address=?, buyer_email=? WHERE id=? AND status=?",
          now, b.tax_code, b.name, b.address, b.email, row->id, row->status);
    }
  });
  return {false, EInvoiceByOrder(s, orderID)};
}

std::vector<EInvoice> EInvoiceDue(db::Store& s, base::Time at, int limit, int64_t orderID) {
  if (orderID > 0) {
    // Times are compared in the text form base::ts writes, the same form the rows store, so that
    // form must sort in time order.
    return list(s, "WHERE e.status='queued' AND e.next_try_at <= ? AND e.order_id = ? ORDER BY e.id LIMIT ?",
                base::ts(at), orderID, limit);
  }
  // The limit is inclusive: at 10:00 a row set for 10:00 is due and one set for 10:01 is not.
  // Order is by id, so a retried row keeps its place ahead of newer ones.
  return list(s, "WHERE e.status='queued' AND e.next_try_at <= ? ORDER BY e.id LIMIT ?", base::ts(at), limit);
}

std::vector<EInvoice> EInvoiceMissingCQT(db::Store& s, int limit) {
  // The window counts from issued_at, which EInvoiceIssued sets. At noon on the 10th it reaches
  // back to noon on the 7th, and an older row is no longer picked even if its code never came.
  return list(s, "WHERE e.status='issued' AND e.tax_code='' AND e.issued_at >= ? ORDER BY e.id LIMIT ?",
              base::ts(s.now() - std::chrono::hours(72)), limit);
}

std::vector<EInvoice> EInvoices(db::Store& s, const base::Period& p, const std::string& status) {
  auto [from, to] = p.Bounds();
  // The end is exclusive, so a bill closed exactly at `to` belongs to the next period. The date is
  // the bill's closing time, not the issue time: a bill paid on Monday and issued on Tuesday is
  // listed under Monday.
  const std::string range = "WHERE COALESCE(o.closed_at, e.created_at) >= ? AND COALESCE(o.closed_at, e.created_at) < ? ";
  if (status.empty()) return list(s, range + "ORDER BY e.id DESC LIMIT 5000", from, to);
  return list(s, range + "AND e.status = ? ORDER BY e.id DESC LIMIT 5000", from, to, status);
}

void EInvoiceAttempt(db::Store& s, int64_t id, base::Time next) {
  s.Write([&](db::Tx& tx) {
    // Counts the try and hides the row from EInvoiceDue until `next`. It stays queued, so if no
    // outcome is recorded it comes due again by itself.
    tx.Exec("UPDATE einvoices SET attempts = attempts + 1, next_try_at = ? WHERE id = ? AND status = 'queued'",
            base::ts(next), id);
  });
}

void EInvoiceRetryLater(db::Store& s, int64_t id, const std::string& error, base::Time next) {
  s.Write([&](db::Tx& tx) {
    // Does not touch attempts, which EInvoiceAttempt alone raises, so one try is not counted
    // twice.
    tx.Exec("UPDATE einvoices SET error = ?, next_try_at = ? WHERE id = ? AND status = 'queued'", cut(error, kErrorMax),
            base::ts(next), id);
  });
}

void EInvoiceFailed(db::Store& s, int64_t id, const std::string& error) {
  s.Write([&](db::Tx& tx) {
    // A failed row is no longer picked by EInvoiceDue. EInvoiceRetry or EInvoiceEnqueue can queue
    // it again.
    tx.Exec("UPDATE einvoices SET status = 'failed', error = ? WHERE id = ? AND status = 'queued'",
            cut(error, kErrorMax), id);
  });
}

void EInvoiceIssued(db::Store& s, int64_t id, const std::string& provider, const EInvoiceResult& r) {
  s.Write([&](db::Tx& tx) {
    // Cancelled rows are excluded, so a late answer cannot bring one back. The provider is written
    // again because it may differ from the one stored at queueing.
    tx.Exec(
        "UPDATE einvoices SET status = 'issued', provider = ?, number = ?, series = ?, lookup_code = ?, tax_code = ?, "
        "transaction_id = ?, error = '', issued_at = ? WHERE id = ? AND status IN ('queued', 'failed')",
        provider, r.number, r.series, r.lookup_code, r.tax_code, r.transaction_id, base::ts(s.now()), id);
  });
}

void EInvoiceSetTaxCode(db::Store& s, int64_t id, const std::string& code) {
  s.Write([&](db::Tx& tx) {
    // The first code stored stays: a second call matches no row.
    tx.Exec("UPDATE einvoices SET tax_code = ? WHERE id = ? AND status = 'issued' AND tax_code = ''", code, id);
  });
}

EInvoice EInvoiceRetry(db::Store& s, int64_t orderID, int64_t staff) {
  EInvoice row = EInvoiceByOrder(s, orderID);
  // A queued row is accepted too, to skip its wait: one set for 15:00 and retried at 14:10 is due
  // at 14:10.
  if (row.status != "failed" && row.status != "queued") {
    throw base::UserInvalid("Chỉ thử lại hoá đơn điện tử bị lỗi hoặc đang chờ");
  }
  s.Write([&](db::Tx& tx) {
    tx.Exec("UPDATE einvoices SET status = 'queued', error = '', next_try_at = ? WHERE id = ? AND status = ?",
            base::ts(s.now()), row.id, row.status);
    // `row` was read before the update, so the audit keeps the error text that the update clears.
    db::auditTx(tx, staff, std::nullopt, "einvoice", orderID,
                json{{"what", "retry"}, {"summary", "Thử lại phát hành HĐĐT · HĐ " + row.code}, {"error", row.error}});
  });
  return EInvoiceByOrder(s, orderID);
}

void EInvoiceCancelled(db::Store& s, const std::string& status, const std::string& reason, int64_t staff,
                       const EInvoice& row) {
  std::string summary;
  // The requested status is tested first, because a cancel_manual row may also have been issued
  // and needs the wording that sends staff to the provider's site.
  if (status == "cancel_manual") {
    summary = "Đánh dấu huỷ HĐĐT số " + row.number + " (cần huỷ/điều chỉnh trên trang nhà cung cấp) · HĐ " + row.code;
  } else if (row.status == "issued") {
    summary = "Huỷ HĐĐT số " + row.number + " tại nhà cung cấp · HĐ " + row.code;
  } else {
    summary = "Huỷ HĐĐT chưa phát hành · HĐ " + row.code;
  }
  // The change and its audit row together: a cancel that fails leaves neither.
  s.Write([&](db::Tx& tx) {
    // Matches only the status the caller saw. If a row read as queued was issued meanwhile, 0 rows
    // change and the throw below ends the transaction.
    int64_t changed = tx.Exec(
        "UPDATE einvoices SET status = ?, cancelled_at = ?, cancel_reason = ? WHERE id = ? AND status = ?", status,
        base::ts(s.now()), cut(reason, kReasonMax), row.id, row.status);
    if (changed == 0) throw base::UserInvalid("Hoá đơn điện tử vừa thay đổi, mở lại để xem");
    // The audit gets the full reason, while the row holds at most kReasonMax bytes of it.
    db::auditTx(tx, staff, std::nullopt, "einvoice", row.order_id,
                json{{"what", "cancel"},
                     {"reason", reason},
                     {"number", row.number},
                     {"amount", row.amount},
                     {"flagged", row.status == "issued"},
                     {"summary", summary}});
  });
}

EInvoiceStats EInvoiceStatsOf(db::Store& s, const base::Period& p) {
  auto [from, to] = p.Bounds();
  return s.Read([&](db::Reader& r) {
    EInvoiceStats st;
    // Each comparison yields 1 or 0, so SUM counts matches; with no rows SUM is NULL and COALESCE
    // makes it 0. An issued row of 100000 and a failed one of 50000 give issued 1, failed 1 and
    // issued_amount 100000.
    db::Stmt q = r.Query(
        "SELECT COALESCE(SUM(e.status='issued'),0), COALESCE(SUM(e.status='failed'),0), "
        "COALESCE(SUM(e.status IN ('cancelled','cancel_manual')),0), "
        "COALESCE(SUM(CASE WHEN e.status='issued' THEN e.amount ELSE 0 END),0) FROM einvoices e "
        "JOIN orders o ON o.id = e.order_id WHERE COALESCE(o.closed_at, e.created_at) >= ? AND "
        "COALESCE(o.closed_at, e.created_at) < ?",
        from, to);
    if (q.Next()) {
      st.issued = int(q.Int(0));
      st.failed = int(q.Int(1));
      st.cancelled = int(q.Int(2));
      st.issued_amount = q.Int(3);
    }
    db::Stmt w = r.Query(
        "SELECT COUNT(*), MIN(COALESCE(o.closed_at, e.created_at)) FROM einvoices e JOIN orders o ON o.id = e.order_id "
        "WHERE e.status='queued'");
    if (w.Next()) {
      st.queued = int(w.Int(0));
      // MIN over no rows is NULL, so oldest_queued stays unset when nothing waits.
      if (auto oldest = w.OptText(1)) st.oldest_queued = parsed(*oldest);
    }
    st.failed_all = int(r.QueryInt("SELECT COUNT(*) FROM einvoices WHERE status='failed'").value_or(0));
    return st;
  });
}

}  // namespace brimvex::einvoice
