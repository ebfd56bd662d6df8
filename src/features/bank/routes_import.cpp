// The owner's statement upload: every row applied in file order, a batch of rows to a commit,
// counted by outcome, one audit row.
#include <map>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/audit.h"
#include "features/bank/errors.h"
#include "features/bank/routes_shared.h"
#include "features/bank/statement.h"
#include "features/staff/routes.h"
#include "http/answers.h"
#include "http/multipart.h"

namespace brimvex::bank {

using nlohmann::json;

namespace {

// Takes an uploaded statement through parsing, import, audit and publishing, in that order.
// ParseStatement reads the whole file before the first row is applied, so an unreadable file
// changes nothing. The importer fills the counts map by reference, and that map feeds the audit
// row, the answer and the decision whether to publish after a failure.
http::Response importStatement(const RouteDeps& d, http::Request& r) {
  std::optional<http::FormFile> file;
  if (r.body.size() <= kMaxStatementBytes + 64 * 1024) file = http::formFile(r, "file");
  if (!file) throw base::Error(ErrNoStatement);
  std::vector<BankTxn> txns;
  try {
    txns = ParseStatement(file->filename, file->bytes.substr(0, kMaxStatementBytes));
  } catch (const StatementError& e) {
    throw base::UserError(base::ErrBadFile, e.what());
  }
  std::map<std::string, int64_t> counts;
  try {
    // Argument types pick the ApplyDeps overload here, not this handler again.
    importStatement(d.apply, txns, counts);
    db::AuditEvent(d.apply.store, staff::staffFrom(r).id, std::nullopt, "bank_auto", 0,
                   json{{"what", "import"}, {"file", file->filename}, {"rows", txns.size()}, {"counts", counts}});
  } catch (const std::exception& e) {
    // Filled counts mean that rows were handled before the error, so open screens are told to
    // reload even though the answer is an error.
    if (!counts.empty()) d.apply.publish("transfers", 0);
    return http::storeError(e);
  }
  d.apply.publish("transfers", 0);
  // operator[] adds a missing outcome as 0, so the four outcome fields are present even when no
  // row had that result.
  return http::writeJSON(json{{"rows", txns.size()},
                              {"matched", counts["matched"]},
                              {"unmatched", counts["unmatched"]},
                              {"duplicate", counts["duplicate"]},
                              {"ignored", counts["ignored"]}});
}

}  // namespace

http::Route importRoute(const RouteDeps& d) {
  return {.pattern = "POST /api/bank/import",
          .access = http::kOwner,
          .handler = http::bind(d, importStatement),
          .max_body = kMaxStatementBytes + 64 * 1024,
          .body_deadline = std::chrono::seconds(120),
          .disk_upload = true,
          .heavy = true};
}

}  // namespace brimvex::bank
