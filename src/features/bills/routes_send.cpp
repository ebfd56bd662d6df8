// Sending a bill's new lines to the bar and kitchen printers.
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "features/bills/bill_meta.h"
#include "features/bills/errors.h"
#include "features/bills/orders.h"
#include "features/bills/routes.h"
#include "features/bills/routes_shared.h"
#include "features/printing/station_send.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;

// The bill as the send prints it; a voided bill is not sent.
printing::SendBill sendBill(db::Store& store, int64_t id) {
  Order o = GetOrder(store, id);
  if (o.status == "cancelled") throw base::Error(ErrOrderNotOpen);
  printing::SendBill b{o.id, o.code, o.kind, OrderMeta(store, id).table_name, o.daily_no, {}};
  for (const OrderItem& i : o.items) {
    printing::SendLine l{i.id, i.station, i.status, i.qty, i.weight_g > 0 ? FmtWeight(i.weight_g) : "", i.name, {},
                         i.note, i.buffet};
    for (const ChosenOption& opt : i.options) l.options.push_back(opt.name);
    b.lines.push_back(std::move(l));
  }
  return b;
}

http::Response sendOrder(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  staff::Caller me = staff::staffFrom(r);
  printing::SendSource source{
      [&] { return sendBill(d.store, *id); },
      [&](const std::vector<int64_t>& lines) { MarkItemsSent(d.store, *id, lines); },
      [&](const std::vector<int64_t>& lines, const std::string& station, const std::string& printer) {
        MarkItemsSentBackup(d.store, *id, lines, station, printer, me.id);
      },
      [&] { d.publish("order_sent", *id); },
  };
  printing::SendResult res;
  try {
    res = d.stations.sendLines(source, me.name, r.queryValue("backup") == "1");
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
  if (!res.failed.empty()) {
    std::string joined;
    for (const auto& m : res.messages) joined += (joined.empty() ? "" : "; ") + m;
    json out{{"error", "print_failed"},
             {"failed", res.failed},
             {"message", "Không in được phiếu " + joined +
                             ". Các món này vẫn ở trạng thái mới, bấm Gửi lại / In lại phiếu."},
             {"backup", res.backup.empty() ? json(nullptr) : json(res.backup)},
             {"backup_available", res.backup_available}};
    try {
      out["order"] = orderJSON(GetOrder(d.store, *id), me);
    } catch (const std::exception& e) {
      return http::storeError(e);
    }
    w.status = 502;
    http::writeJSON(w, out);
    return w;
  }
  http::Response ok = changedOrder(d.store, *id, me);
  if (!res.backup.empty()) {
    json body = json::parse(ok.body);
    body["backup"] = res.backup;
    http::writeJSON(ok, body);
  }
  return ok;
}

}  // namespace

http::Routes sendRoutes(const RouteDeps& d) {
  auto bill = [d](http::Request& r, int64_t id) { return changedOrder(d.store, id, staff::staffFrom(r)); };
  return {
      {.pattern = "POST /api/orders/{id}/send", .access = http::kStaff, .handler = http::bind(d, sendOrder),
       .idempotent = true, .replay = bill},
  };
}

}  // namespace brimvex::bills
