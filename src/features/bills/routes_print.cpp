// What the till prints for a bill: the receipt or pre-bill on the receipt printers, the pre-bill
// printed from the browser, the receipt and label pictures for the browser's print page, cup labels
// by hand, and the printing after a payment.
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json_fields.h"
#include "base/log.h"
#include "db/store.h"
#include "features/bills/errors.h"
#include "features/bills/order_prebill.h"
#include "features/bills/routes_shared.h"
#include "features/printing/errors.h"
#include "features/printing/labels.h"
#include "features/staff/routes.h"
#include "http/answers.h"
#include "platform/printer.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;

struct PrebillBody {
  std::string via;
};
void from_json(const json& j, PrebillBody& b) { b.via = j.value("via", std::string()); }

struct LabelsBody {
  int64_t line_id = 0;
  bool all = false;
};
void from_json(const json& j, LabelsBody& b) {
  b.line_id = base::IntField(j, "line_id", 0, base::kIntMax);
  b.all = j.value("all", false);
}

// The print answer for an error: a printer failure is 502 with its text, the rest the one mapper's.
http::Response printError(const std::exception& e) {
  if (dynamic_cast<const platform::PrintError*>(&e)) return http::storeError(printing::PrintFailed(e.what()));
  return http::storeError(e);
}

// An open bill is recorded as pre-billed first and exactly the recorded bill prints, so the paper
// in the guest's hand always guards the bill; the record stands when any copy printed.
http::Response printReceiptHandler(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  staff::Caller me = staff::staffFrom(r);
  PrintKit kit = printKit(d);
  try {
    settings::Settings s = settings::GetSettings(d.store);
    if (s.PrintersFor("receipt").empty()) throw base::Error(printing::ErrNoReceiptPrinter);
    Order o = GetOrder(d.store, *id);
    bool recorded = false;
    if (o.status == "open") {
      try {
        o = RecordPrebill(d.store, *id, me.id, "printer");
        recorded = true;
      } catch (const base::Error& e) {
        // Paid or voided since the read: it prints as it now stands, without a pre-bill.
        if (!e.Is(ErrOrderNotOpen)) throw;
        o = GetOrder(d.store, *id);
      }
    }
    if (recorded) d.publish("prebill", *id);
    printing::ReceiptOutcome out = printReceiptOf(kit, o, s, me.name);
    if (out.printed == 0) throw printing::PrintFailed(out.error);
    json answer{{"ok", true}};
    if (recorded) answer["order"] = orderJSON(d.store, o, me);
    if (!out.failed.empty()) {
      answer["failed"] = out.failed;
      answer["warning"] = out.error;
    }
    return http::writeJSON(answer);
  } catch (const std::exception& e) {
    return printError(e);
  }
}

http::Response prebill(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  PrebillBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  try {
    Order o = RecordPrebill(d.store, *id, me.id, in.via);
    d.publish("prebill", *id);
    return http::writeJSON(orderJSON(d.store, o, me));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response receiptPreview(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  PrintKit kit = printKit(d);
  try {
    settings::Settings s = settings::GetSettings(d.store);
    receipt::Receipt paper = receiptPaper(kit, GetOrder(d.store, *id), s, staff::staffFrom(r).name);
    return http::sendPNG(printing::pngOf(receipt::RenderReceipt(r.queryValue("w") == "58" ? 384 : 576, paper)));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response orderLabels(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  LabelsBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  PrintKit kit = printKit(d);
  try {
    Order o = GetOrder(d.store, *id);
    std::vector<OrderItem> lines;
    for (const auto& i : o.items) {
      if (!i.label || i.status == "cancelled") continue;
      bool wanted = in.line_id > 0 ? i.id == in.line_id : in.all || !i.label_printed;
      if (wanted) lines.push_back(i);
    }
    if (lines.empty()) throw base::Error(ErrNoLabels);
    int cups = 0;
    for (const auto& i : lines) cups += printing::cupsOf(i.qty, i.weight_g);
    printLabelsBy(kit, o, lines, me.name, me.id, false);
    d.publish("labels", *id);
    return http::writeJSON(json{{"ok", true}, {"labels", cups}});
  } catch (const std::exception& e) {
    return printError(e);
  }
}

http::Response labelPreview(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  try {
    Order o = GetOrder(d.store, *id);
    settings::Settings s = settings::GetSettings(d.store);
    struct OrderMeta m = OrderMeta(d.store, *id);
    std::string line = r.queryValue("line");
    std::vector<OrderItem> lines;
    for (const auto& i : o.items) {
      if (i.status == "cancelled") continue;
      if (line.empty() ? i.label : std::to_string(i.id) == line) lines.push_back(i);
    }
    if (lines.empty()) throw base::UserError(base::ErrNotFound, "Không có món in tem");
    std::string size = r.queryValue("size");
    if (size.empty()) {
      auto printers = s.PrintersFor("label");
      if (!printers.empty()) size = printers.front().label;
    }
    auto [lw, lh] = printing::labelSize(size).Dots();
    receipt::Label first = labelsFor(lines, d.store.now(), o, m, s).front();
    return http::sendPNG(printing::pngOf(receipt::RenderLabel(lw, lh, first)));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

}  // namespace

PrintKit printKit(const RouteDeps& d) { return PrintKit{d.store, d.printers, d.watch, d.stations, d.logos, d.einvoice}; }

void startAfterPayment(const RouteDeps& d, const PaymentJob& job) {
  d.printJobs.start(job.order_id, d.store.clock().Now());
  // The job holds copies of the references: everything they name belongs to the server, which
  // waits for its jobs before it lets go of any of it.
  d.jobs.Go([d, job] {
    PrintKit kit = printKit(d);
    finishAfterPayment(d, job.order_id, runAfterPayment(kit, job, d.publish));
  });
}

void finishAfterPayment(const RouteDeps& d, int64_t orderID, const json& result) {
  printing::FinishPaymentPrint(d.store, d.printJobs, orderID, result);
  d.publish("print_result", orderID);
}

void ResumeAfterPayments(const RouteDeps& d) {
  std::vector<printing::PaymentPrint> cut;
  try {
    cut = printing::UnfinishedPaymentPrints(d.store);
  } catch (const std::exception& e) {
    base::Log("after payment: the jobs a restart cut short: {}", e.what());
    return;
  }
  for (const auto& job : cut) {
    d.printJobs.start(job.order_id, d.store.clock().Now());
    d.jobs.Go([d, job] {
      PrintKit kit = printKit(d);
      finishAfterPayment(d, job.order_id, resumeAfterPayment(kit, job));
    });
  }
}

http::Routes printRoutes(const RouteDeps& d) {
  return {
      {"POST /api/orders/{id}/print-receipt", http::kStaff, http::bind(d, printReceiptHandler)},
      {"POST /api/orders/{id}/prebill", http::kStaff, http::bind(d, prebill)},
      {"GET /api/orders/{id}/receipt.png", http::kStaff, http::bind(d, receiptPreview)},
      {"POST /api/orders/{id}/labels", http::kStaff, http::bind(d, orderLabels)},
      {"GET /api/orders/{id}/label.png", http::kStaff, http::bind(d, labelPreview)},
  };
}

}  // namespace brimvex::bills
