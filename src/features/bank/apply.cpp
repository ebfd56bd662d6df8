// Following up on a matched or unmatched transfer. Unlike a payment at the till, a bill paid by
// transfer kicks no drawer and prints no station tickets or cup labels: nobody stands at the till.
#include "features/bank/apply.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/text.h"
#include "features/settings/secrets.h"
#include "features/settings/settings.h"

namespace brimvex::bank {

using nlohmann::json;

BankConfig bankConfig(db::Store& s) {
  BankConfig c;
  c.sepay_key = settings::SecretSetting(s, "bank_sepay_key");
  c.sepay_secret = settings::SecretSetting(s, "bank_sepay_secret");
  c.casso_secret = settings::SecretSetting(s, "bank_casso_secret");
  c.casso_token = settings::SecretSetting(s, "bank_casso_token");
  c.sepay_token = settings::SecretSetting(s, "bank_sepay_token");
  c.casso_api_key = settings::SecretSetting(s, "bank_casso_api_key");
  // Only the exact text "1" turns polling on.
  c.poll = settings::setting(s, "bank_poll") == "1";
  return c;
}

std::string unmatchedNotice(int64_t amount, const std::string& memo, const std::string& reason) {
  return "<b>Tiền về chưa khớp</b>: " + base::EscapeHTML(vnd(amount)) + "\nNội dung: " + base::EscapeHTML(memo) +
         "\n" + base::EscapeHTML(reason);
}

void afterBankPaid(const ApplyDeps& d, int64_t bill) {
  d.publish("order_paid", bill);
  d.publish("bank_paid", bill);
  d.publish("transfers", bill);
  base::TimePoint now = d.store.clock().Now();
  for (const auto& device : d.displays.devicesShowing(bill)) {
    d.displays.setState(device, display::displayState{bill, "thanks", "bank", 0, now});
    display::notifyDevice(d.store, d.displays, device);
  }
  bool queued = bills::einvQueued(d.kit.einvoice, bill);
  // Called before the job is launched, so it comes before the job's FinishPaymentPrint for the
  // same bill.
  d.printJobs.start(bill, now);
  // The job keeps copies of the references; the server waits for its jobs before it lets go of them.
  d.jobs.Go([d, bill, queued] {
    json out{{"printed", false}, {"bank", true}};
    if (queued) bills::einvTryNow(d.kit.einvoice, bill);
    // The captured d is const inside this lambda, so printPaidReceipt is given a modifiable copy
    // of the kit.
    bills::PrintKit kit = d.kit;
    bills::printPaidReceipt(kit, bill, kBankCashier, out);
    printing::FinishPaymentPrint(d.store, d.printJobs, bill, out);
    d.publish("print_result", bill);
  });
}

namespace {

// A paid bill gets the whole follow-up. A confirmed payment was already on the bill, so only
// events go out. An unmatched live transfer notifies the owner, with 0 as the event's bill.
// Duplicates, ignored rows and unmatched statement rows stay silent, so a provider's retry does
// not print or notify again.
void followUp(const ApplyDeps& d, const BankTxn& t, const BankResult& r) {
  if (r.paid) {
    afterBankPaid(d, r.order_id);
  } else if (r.confirmed) {
    d.publish("transfers", r.order_id);
    d.publish("bank_paid", r.order_id);
  } else if (r.status == "unmatched" && t.source != "import") {
    d.publish("transfers", 0);
    d.notice("bank_unmatched", std::to_string(r.id), unmatchedNotice(t.amount, t.description, r.reason));
  }
}

}  // namespace

BankResult bankApply(const ApplyDeps& d, const BankTxn& t) {
  // Looked up before matching, because paying an open bill needs a staff member to record the
  // payment under.
  int64_t staff = ShiftCashier(d.store);
  BankResult r = BankIncoming(d.store, t.source != "import", staff, t);
  // Runs once BankIncoming has returned, so events and printing follow the committed outcome; if
  // matching throws, nothing is announced.
  followUp(d, t, r);
  return r;
}

void importStatement(const ApplyDeps& d, const std::vector<BankTxn>& txns, std::map<std::string, int64_t>& counts) {
  for (size_t from = 0; from < txns.size(); from += kImportBatch) {
    size_t to = std::min(txns.size(), from + kImportBatch);
    std::vector<BankResult> done;
    std::exception_ptr stopped;
    d.store.Write([&](db::Tx& tx) {
      for (size_t i = from; i < to; ++i) {
        try {
          done.push_back(statementRowTx(tx, txns[i]));
        } catch (...) {
          // The exception is kept and the lambda returns normally, so the rows already done in
          // this batch commit; letting it escape would roll them back. If the row at index 700
          // throws, rows 500 to 699 of the second batch stay.
          stopped = std::current_exception();
          return;
        }
      }
    });
    // Runs over done and not up to `to`, since a stopped batch is shorter. Rows are pushed in
    // order without gaps, so done[k] belongs to txns[from + k].
    for (size_t k = 0; k < done.size(); ++k) {
      followUp(d, txns[from + k], done[k]);
      ++counts[done[k].status];
    }
    if (stopped) std::rethrow_exception(stopped);
  }
}

}  // namespace brimvex::bank
