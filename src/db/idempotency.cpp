/*
 * Keeps one row per request key in idempotency_keys, where status 0 marks a change whose answer is
 * still open. claimTx inserts such a row inside the change's transaction, then answerTx or IdemPut
 * fills in status and body. On a retry, IdemGet loads the row and IdemCompare decides whether it
 * belongs to the same request.
 */
#include "db/idempotency.h"

#include "base/log.h"

namespace brimvex::db {

bool validIdemKey(std::string_view key) {
  if (key.size() < 8 || key.size() > 100) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<IdemResult> IdemGet(Store& s, const std::string& key) {
  return s.Read([&](Reader& r) -> std::optional<IdemResult> {
    // IdemPut's insert sets no resource_id, so a NULL there is read as 0.
    Stmt q = r.Query(
        "SELECT staff_id, method, path, status, body, COALESCE(resource_id,0) FROM idempotency_keys WHERE key=?", key);
    if (!q.Next()) return std::nullopt;
    return IdemResult{q.Int(0), q.Text(1), q.Text(2), int(q.Int(3)), q.Text(4), q.Int(5)};
  });
}

void claimTx(Tx& tx, const IdemClaim& claim, int64_t resourceID) {
  if (claim.key.empty()) return;
  // The time comes from the store clock (not the column default) so the purge follows the same clock.
  tx.Exec(
      "INSERT INTO idempotency_keys(key, staff_id, method, path, status, body, created_at, resource_id) "
      "VALUES(?,?,?,?,0,'',?,?)",
      claim.key, claim.staff_id, claim.method, claim.path, base::ts(tx.store.now()), resourceID);
}

void answerTx(Tx& tx, const std::string& key, int status, std::string_view body) {
  // The status=0 condition lets only the first answer in; with no open row the update changes
  // nothing and raises no error.
  Stmt q = tx.Query("UPDATE idempotency_keys SET status=?, body=? WHERE key=? AND status=0");
  q.Bind(1, int64_t(status));
  q.BindBlob(2, body);
  q.Bind(3, key);
  q.Run();
}

void IdemPut(Store& s, const std::string& key, int64_t staff, const std::string& method, const std::string& path,
             int status, std::string_view body) {
  std::string created = base::ts(s.now());
  s.Write([&](Tx& tx) {
    // On a claimed key only status and body change: the claim's staff, path, created_at and
    // resource_id stay.
    Stmt q = tx.Query(
        "INSERT INTO idempotency_keys(key, staff_id, method, path, status, body, created_at) VALUES(?,?,?,?,?,?,?) "
        "ON CONFLICT(key) DO UPDATE SET status=excluded.status, body=excluded.body WHERE idempotency_keys.status=0");
    q.BindAll(key, staff, method, path, int64_t(status));
    // Bound apart from BindAll, which would bind the body as text instead of a blob.
    q.BindBlob(6, body);
    q.Bind(7, created);
    q.Run();
  });
}

int64_t IdemPurge(Store& s, base::Time cutoff) {
  return s.Write(
      [&](Tx& tx) { return tx.Exec("DELETE FROM idempotency_keys WHERE created_at < ?", base::ts(cutoff)); });
}

void purgeIdem(Store& s) {
  try {
    IdemPurge(s, s.now() - std::chrono::hours(24));
  } catch (const std::exception& e) {
    base::Log("idempotency purge: {}", e.what());
  }
}

// Staff is compared first, so a different member gets OtherStaff even when the path differs too. A
// row still at status 0 also yields Replay, so callers must check status before using the body.
IdemMatch IdemCompare(const std::optional<IdemResult>& stored, int64_t staff, const std::string& method,
                      const std::string& path) {
  if (!stored) return IdemMatch::Fresh;
  if (stored->staff_id != staff) return IdemMatch::OtherStaff;
  if (stored->method != method || stored->path != path) return IdemMatch::OtherRequest;
  return IdemMatch::Replay;
}

}  // namespace brimvex::db
