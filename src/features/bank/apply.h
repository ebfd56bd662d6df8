#pragma once
// One road for every incoming transaction (webhook, poll, statement): the store's matching, then
// what the outcome calls for. A bill paid by transfer gets the till's follow-up; an unmatched live
// transfer reaches the owner.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/background.h"
#include "features/bank/bank.h"
#include "features/bills/einvoice_seam.h"
#include "features/bills/after_payment.h"
#include "features/display/registry.h"
#include "features/printing/print_status.h"

namespace brimvex::bank {

// The bank settings, read anew at each use; secrets through the secret store.
struct BankConfig {
  std::string sepay_key;
  std::string sepay_secret;
  std::string casso_secret;
  std::string casso_token;
  std::string sepay_token;
  std::string casso_api_key;
  bool poll = false;
};
BankConfig bankConfig(db::Store& s);

// What applying needs of the server; every reference outlives the server's background jobs.
struct ApplyDeps {
  db::Store& store;
  std::function<void(const std::string&, int64_t)> publish;
  std::function<int(const std::string& kind, const std::string& ref, const std::string& text)> notice;
  display::Displays& displays;
  printing::PrintJobs& printJobs;
  bills::PrintKit kit;
  base::WaitGroup& jobs;
};

// The cashier name a receipt of a bill paid by transfer carries.
inline constexpr const char* kBankCashier = "Ngân hàng";

// Matches the transaction (auto-pay unless it is a statement row) and follows up on the outcome.
BankResult bankApply(const ApplyDeps& d, const BankTxn& t);
// Statement rows committed this many to a transaction.
inline constexpr size_t kImportBatch = 500;
// Applies a statement's rows in file order, kImportBatch to a commit, each row's outcome as
// bankApply gives it, counting each status into counts as its batch commits. A row that throws
// stops the import there: the rows before it stay applied and counted, and the error is thrown
// after their follow-ups.
void importStatement(const ApplyDeps& d, const std::vector<BankTxn>& txns, std::map<std::string, int64_t>& counts);
// The follow-up of a bill paid by a transfer: events, the displays' thank-you, the e-invoice and
// the receipt in a background job of at most one minute.
void afterBankPaid(const ApplyDeps& d, int64_t bill);
// The owner notice text of an unmatched transfer (memo as received, markup escaped).
std::string unmatchedNotice(int64_t amount, const std::string& memo, const std::string& reason);

}  // namespace brimvex::bank
