#pragma once
// The append-only audit log, each row chained to the one before by a SHA-256 hash.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::db {

// Writes one audit row inside the caller's transaction; staff id is written unchanged.
void audit(Tx& tx, int64_t staff, std::optional<int64_t> approver, const std::string& action,
           std::optional<int64_t> order, const nlohmann::json& detail);
// As audit, but a staff or order id of 0 or less is written as NULL.
void auditTx(Tx& tx, int64_t staff, std::optional<int64_t> approver, const std::string& action, int64_t order,
             const nlohmann::json& detail);
// One audit row in a transaction of its own.
void AuditEvent(Store& s, int64_t staff, std::optional<int64_t> approver, const std::string& action, int64_t order,
                const nlohmann::json& detail);
// A system event: no approver, no bill; the staff id only when that staff row exists.
void AuditSystem(Store& s, int64_t staff, const std::string& action, const nlohmann::json& detail);

// Chains the rows that have no hash yet; called by Store::Open.
void chainAudit(Store& s);

struct AuditCheck {
  bool ok = true;
  int64_t rows = 0;
  int64_t broken_id = 0;  // omitted from JSON when 0
  std::string head;       // first 12 characters of the last row's hash
  int64_t head_id = 0;
  base::Time checked{};
  std::string message;
};
void to_json(nlohmann::json& j, const AuditCheck& c);

// Walks the whole log and reports the first row whose hash does not match.
AuditCheck VerifyAudit(Store& s);
// Id of the last row and the first 12 characters of its hash ("" when shorter or missing).
std::pair<int64_t, std::string> AuditHead(Store& s);

// The hash of one row given the previous row's hash text.
std::string auditHash(const std::string& prev, int64_t id, const std::string& at, int64_t staff, int64_t approver,
                      const std::string& action, int64_t order, const std::string& detail);

// The label people see for an action ("" when the action has none).
std::string AuditLabel(const std::string& action);
// True for actions that are always marked for the owner's review.
bool AlwaysFlagged(const std::string& action);

}  // namespace brimvex::db
