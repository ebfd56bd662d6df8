#pragma once
// The printing after a payment, on a thread of its own so the payment answers at once: the drawer,
// the station tickets, the cup labels in counter mode, the e-invoice try and the receipt, in that
// order and within one minute. Nothing it meets is an error of the payment.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "features/bills/order_print.h"
#include "features/printing/print_status.h"

namespace brimvex::bills {

// Everything the job prints within.
inline constexpr std::chrono::seconds kAfterPaymentLimit{60};

struct PaymentJob {
  int64_t order_id = 0;
  int64_t staff = 0;
  std::string sender;  // the paying staff member's name
  bool cash = false;   // some payment was in cash
  bool send = false;   // also send the bill's new lines to the stations
  bool einvoice_queued = false;
};

// Prints the bill's receipt and records the outcome in out: printed, no_printer or print_warning.
void printReceiptResult(PrintKit& kit, int64_t orderID, const std::string& sender, nlohmann::json& out);
// The same for the receipt of a payment's job, written down first as handed to the printer so a job
// cut short never prints it twice; when that cannot be written the receipt waits for a reprint.
void printPaidReceipt(PrintKit& kit, int64_t orderID, const std::string& sender, nlohmann::json& out);

// A job a restart cut short is picked up within this long of its payment; an older one is shown as
// not printed, for a reprint, since its guest has most likely left.
inline constexpr std::chrono::minutes kResumeWithin{5};

// Picks up a job cut short: never the drawer again, nor the station tickets (their lines stay unsent
// and are shown as such); the receipt only if it never went to the printer and the job is recent,
// else the result says it was not printed. The result, as runAfterPayment gives it.
nlohmann::json resumeAfterPayment(PrintKit& kit, const printing::PaymentPrint& job);

// Runs the job and returns its result (the keys of the bill's print-job status); publish(type,
// bill) sends the live events of the sends.
nlohmann::json runAfterPayment(PrintKit& kit, const PaymentJob& job,
                               const std::function<void(const std::string&, int64_t)>& publish);

}  // namespace brimvex::bills
