#pragma once
// What tickets and receipts print about a bill besides its lines, and the marks that record lines
// sent to the stations and labels printed, including the audited fallbacks onto another printer.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::bills {

struct PaymentRecord {
  std::string method;
  int64_t amount = 0;
  int64_t received = 0;  // cash handed over, 0 when not recorded
};
void to_json(nlohmann::json& j, const PaymentRecord& p);

struct OrderMeta {
  std::string table_name;  // table, "Tab <name>", or channel + app code · customer
  base::Time opened_at{};
  base::Time closed_at{};  // zero while open
  std::vector<PaymentRecord> payments;
};

// Throws ErrNotFound when the bill does not exist.
struct OrderMeta OrderMeta(db::Store& s, int64_t orderID);

// Marks the bill's new lines among lineIDs as sent, then deducts the bill's stock.
void MarkItemsSent(db::Store& s, int64_t orderID, const std::vector<int64_t>& lineIDs);
// As MarkItemsSent, recording the printer that printed the ticket in place of the station's, with
// a "backup_print" audit row in the same transaction.
void MarkItemsSentBackup(db::Store& s, int64_t orderID, const std::vector<int64_t>& lineIDs, const std::string& station,
                         const std::string& printer, int64_t staff);
// Sets label_printed on each line of the bill, one statement per line; stops at the first failure.
void MarkLabelsPrinted(db::Store& s, int64_t orderID, const std::vector<int64_t>& lineIDs);
// Marks the labels, then audits that they were printed as a list on another printer.
void MarkLabelsPrintedBackup(db::Store& s, int64_t orderID, const std::vector<int64_t>& lineIDs, int cups,
                             const std::string& printer, int64_t staff);

// One audit row: staff stored as NULL when 0 or less, no approver, order id when above 0.
void auditInsertWho(db::Tx& tx, int64_t staff, const std::string& action, int64_t orderID, const nlohmann::json& detail);

}  // namespace brimvex::bills
