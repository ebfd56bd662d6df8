/*
 * Connects a bill to the station send by giving it callbacks that read the bill, mark its lines
 * and print its labels. Building the source reads nothing: the bill is loaded when a callback
 * runs, so each call sees it as it is then. The callbacks hold the store and the kit by reference,
 * and both must outlive the source.
 */
#include "features/bills/order_send.h"

#include <algorithm>

#include "base/errors.h"
#include "features/bills/bill_meta.h"
#include "features/bills/errors.h"
#include "features/bills/orders.h"

namespace brimvex::bills {
namespace {

printing::SendBill sendBill(db::Store& store, int64_t id) {
  Order o = GetOrder(store, id);
  // Only a voided bill is refused; a bill that is closed but not cancelled still passes.
  if (o.status == "cancelled") throw base::Error(ErrOrderNotOpen);
  printing::SendBill b{o.id, o.code, o.kind, OrderMeta(store, id).table_name, o.daily_no, {}};
  // Cancelled lines go along too, with their status; nothing is filtered here.
  for (const OrderItem& i : o.items) {
    // The last value asks for a label only while one is wanted and not yet printed.
    printing::SendLine l{i.id, i.station, i.status, i.qty, i.weight_g > 0 ? FmtWeight(i.weight_g) : "", i.name, {},
                         i.note, i.buffet, i.label && !i.label_printed};
    for (const ChosenOption& opt : i.options) l.options.push_back(opt.name);
    b.lines.push_back(std::move(l));
  }
  return b;
}

}  // namespace

printing::SendSource sendSource(PrintKit& kit, int64_t orderID, int64_t staff, std::function<void()> sent) {
  db::Store& s = kit.store;
  return {
      [&s, orderID] { return sendBill(s, orderID); },
      [&s, orderID](const std::vector<int64_t>& lines) { MarkItemsSent(s, orderID, lines); },
      [&s, orderID, staff](const std::vector<int64_t>& lines, const std::string& station, const std::string& printer) {
        MarkItemsSentBackup(s, orderID, lines, station, printer, staff);
      },
      std::move(sent),
      [&kit, orderID, staff](const std::vector<int64_t>& lines, const std::string& sender, bool forceBackup) {
        // Read again so the labels follow the bill's current lines. They keep the bill's order,
        // not that of the ids, and an id no longer on the bill is skipped.
        Order o = GetOrder(kit.store, orderID);
        std::vector<OrderItem> labelled;
        for (const OrderItem& i : o.items)
          if (std::find(lines.begin(), lines.end(), i.id) != lines.end()) labelled.push_back(i);
        printLabelsBy(kit, o, labelled, sender, staff, forceBackup);
      },
  };
}

std::string sendWarning(const printing::SendResult& res) {
  std::string joined;
  // Two failures "A" and "B" become "A; B".
  for (const auto& m : res.messages) joined += (joined.empty() ? "" : "; ") + m;
  return "Không in được phiếu " + joined + ". Các món này vẫn ở trạng thái mới, bấm Gửi lại / In lại phiếu.";
}

}  // namespace brimvex::bills
