/*
 * Carries out the printing steps that follow a payment and collects their outcomes as keys of one
 * JSON object. A fresh job enters through runAfterPayment and an interrupted one through
 * resumeAfterPayment; both reach the receipt through printPaidReceipt. That function records the
 * hand-over before printReceiptResult prints, so the order of the two must stay. Failures of the
 * ticket, label and receipt steps become warning keys, which lets the later steps go on.
 */
#include "features/bills/after_payment.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/log.h"
#include "features/bills/einvoice_seam.h"
#include "features/bills/order_send.h"
#include "features/printing/drawer.h"
#include "features/printing/errors.h"

namespace brimvex::bills {

namespace {

// A receipt whose printing cannot be told: the cashier reprints it when the guest wants it.
constexpr std::string_view kNotPrinted =
    "Chưa chắc đã in hoá đơn (máy chủ vừa khởi động lại) — bấm In lại hoá đơn nếu khách cần";

}  // namespace

nlohmann::json runAfterPayment(PrintKit& kit, const PaymentJob& job,
                               const std::function<void(const std::string&, int64_t)>& publish) {
  // A named local rather than a temporary: it lives until the function returns and so spans the
  // receipt too.
  printing::JobLimit limit(kit.printers, kAfterPaymentLimit);
  nlohmann::json out{{"printed", false}};

  printing::DrawerKick kick = printing::kickForPayment(kit.store, kit.printers, job.cash);
  if (kick.opened) out["drawer_opened"] = true;
  if (!kick.warning.empty()) out["drawer_warning"] = kick.warning;

  if (job.send) {
    try {
      printing::SendResult res = kit.stations.sendLines(
          sendSource(kit, job.order_id, job.staff, [&] { publish("order_sent", job.order_id); }), job.sender,
          false);
      // A send can fail for some stations without throwing, so the result carries either the
      // failed stations or the number sent.
      if (!res.failed.empty()) {
        out["send_failed"] = res.failed;
        out["send_warning"] = sendWarning(res);
      } else {
        out["sent"] = res.stations.size();
      }
      if (!res.backup.empty()) {
        out["backup"] = res.backup;
        std::string text;
        // Messages are joined by one space, with none before the first.
        for (const auto& b : res.backup) text += (text.empty() ? "" : " ") + b.message;
        out["backup_warning"] = text;
      }
    } catch (const std::exception& e) {
      base::Log("pay+send {}: {}", job.order_id, e.what());
      // After an exception there is no result telling which station got its ticket, so both are
      // reported as failed.
      out["send_failed"] = {"bar", "kitchen"};
      out["send_warning"] = "Không gửi được món tới bếp/bar — bấm In lại phiếu.";
    }
  }

  try {
    // The settings read sits inside the try as well: if it throws, the result gets a label warning
    // and the receipt is still attempted.
    if (settings::GetSettings(kit.store).service_mode == "counter")
      printPendingLabels(kit, job.order_id, job.sender, job.staff);
  } catch (const std::exception& e) {
    out["label_warning"] = e.what();
  }

  if (job.einvoice_queued) einvTryNow(kit.einvoice, job.order_id);

  printPaidReceipt(kit, job.order_id, job.sender, out);
  return out;
}

void printPaidReceipt(PrintKit& kit, int64_t orderID, const std::string& sender, nlohmann::json& out) {
  try {
    // Must come before the print. If this write fails nothing is printed, because a restart could
    // not then tell that the receipt had gone out.
    printing::MarkReceiptSending(kit.store, orderID);
  } catch (const std::exception& e) {
    base::Log("after payment {}: the receipt's print record: {}", orderID, e.what());
    out["print_warning"] = std::string(kNotPrinted);
    out["reprint"] = true;
    return;
  }
  printReceiptResult(kit, orderID, sender, out);
}

nlohmann::json resumeAfterPayment(PrintKit& kit, const printing::PaymentPrint& job) {
  nlohmann::json out{{"printed", false}, {"resumed", true}};
  if (job.bank) out["bank"] = true;
  // The limit is inclusive: a payment exactly 5 minutes old still prints, one of 6 minutes is left
  // for a reprint.
  bool recent = kit.store.now() - job.created_at <= kResumeWithin;
  if (job.receipt_sent || !recent) {
    out["print_warning"] = std::string(kNotPrinted);
    out["reprint"] = true;
    return out;
  }
  printPaidReceipt(kit, job.order_id, job.sender, out);
  return out;
}

void printReceiptResult(PrintKit& kit, int64_t orderID, const std::string& sender, nlohmann::json& out) {
  try {
    printReceipt(kit, orderID, sender);
    // Reached only when printReceipt returns without throwing; otherwise printed keeps the false
    // its callers set.
    out["printed"] = true;
  } catch (const base::Error& e) {
    if (e.Is(printing::ErrNoReceiptPrinter))
      out["no_printer"] = true;
    else
      out["print_warning"] = e.what();
  } catch (const std::exception& e) {
    out["print_warning"] = e.what();
  }
}

}  // namespace brimvex::bills
