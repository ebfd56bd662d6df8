// Moving, merging and splitting bills over HTTP, and the transfer notice the stations get when
// dishes they already made or are making change place.
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "base/log.h"
#include "features/bills/order_transfer.h"
#include "features/bills/routes.h"
#include "features/bills/routes_shared.h"
#include "features/printing/printers.h"
#include "features/settings/settings.h"
#include "features/staff/lockout.h"
#include "features/staff/routes.h"
#include "formats/receipt/papers.h"
#include "http/answers.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;

struct MoveBody {
  int64_t table_id = 0;
};
void from_json(const json& j, MoveBody& b) { b.table_id = base::IntField(j, "table_id", base::kIntMin, base::kIntMax); }

struct MergeBody {
  int64_t into_order_id = 0;
  std::string owner_pin;
};
void from_json(const json& j, MergeBody& b) {
  b.into_order_id = base::IntField(j, "into_order_id", base::kIntMin, base::kIntMax);
  b.owner_pin = j.value("owner_pin", std::string());
}

// An empty list of lines is not refused while the body is read; it goes on to SplitOrderPIN as it
// is.
struct SplitBody {
  std::vector<SplitLine> lines;
  int64_t table_id = 0;
  std::string owner_pin;
};
void from_json(const json& j, SplitBody& b) {
  // A missing or null "lines" leaves the list empty. Another type, such as a string or an object,
  // is refused by name before the conversion could fail with a less clear message.
  if (auto it = j.find("lines"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) throw base::Invalid("lines must be a list");
    b.lines = it->get<std::vector<SplitLine>>();
  }
  b.table_id = base::IntField(j, "table_id", base::kIntMin, base::kIntMax);
  b.owner_pin = j.value("owner_pin", std::string());
}

// Both fields can be set at once: with two printers of which one fails, printed is true and error
// has one line.
struct Notice {
  bool printed = false;
  std::string error;  // one line per failed printer
};

// Prints the notice for the sent lines that moved on each printer of their station. Never retried
// nor backed up: the transfer stands whatever the paper does.
Notice printTransferNotice(const RouteDeps& d, const std::string& staffName, const TransferResult& res,
                           const Order& answered) {
  // Keeps the stations in the order their first line appears, which the map alone would lose by
  // sorting. Lines for kitchen, bar, kitchen give the list kitchen, bar, with two lines under
  // kitchen. The map holds pointers into res.lines, so res must stay unchanged until the printing
  // ends.
  std::vector<std::string> stations;
  std::map<std::string, std::vector<const OrderItem*>> byStation;
  for (const auto& l : res.lines) {
    if (l.status != "sent") continue;
    if (!byStation.count(l.station)) stations.push_back(l.station);
    byStation[l.station].push_back(&l);
  }
  Notice out;
  if (stations.empty()) return out;
  settings::Settings set;
  // The transfer has already happened by now, so unreadable settings become the notice's error and
  // are not thrown to the caller.
  try {
    set = settings::GetSettings(d.store);
  } catch (const std::exception& e) {
    out.error = e.what();
    return out;
  }
  std::vector<std::string> errors;
  for (const auto& station : stations) {
    auto printers = set.PrintersFor(station);
    // A station without printers is passed over and adds no error, so the reply can say that
    // nothing was printed and still carry no warning.
    if (printers.empty()) continue;
    receipt::Ticket t;
    t.station = printing::stationTitle(station);
    t.code = answered.code;
    // Padded to at least three digits: 7 prints as 007, 1234 stays 1234. Zero or less leaves the
    // number off the ticket.
    if (answered.daily_no > 0) t.daily_no = fmt::format("{:03d}", answered.daily_no);
    t.staff = staffName;
    t.time = d.store.now();
    t.notice = "CHUYỂN: " + res.from + " → " + res.to;
    for (const OrderItem* l : byStation[station]) {
      receipt::TicketItem item{l->qty, l->weight_g > 0 ? FmtWeight(l->weight_g) : "", l->name, {}, l->note};
      for (const auto& o : l->options) item.options.push_back(o.name);
      t.items.push_back(std::move(item));
    }
    // Keyed by dots and made anew for each station, since the ticket differs. Two printers of the
    // same width share one picture. If rendering throws, no entry is stored, so the next printer
    // of that width tries again.
    std::map<int, receipt::Gray> rendered;  // one rendering per paper width
    for (const auto& p : printers) {
      int dots = printing::paperDots(p.width);
      // Caught per printer, so one that fails does not keep the notice from the others.
      try {
        if (!rendered.count(dots)) rendered[dots] = receipt::RenderTicket(dots, t);
        d.printers.printTo(rendered[dots], p);
        out.printed = true;
      } catch (const std::exception& e) {
        base::Log("print transfer notice on \"{}\": {}", p.name, e.what());
        errors.push_back(fmt::format("{} ({}): {}", t.station, p.name, e.what()));
      }
    }
  }
  // Puts the line break before every error but the first: errors A and B become two lines with no
  // empty one at the end.
  for (const auto& e : errors) out.error += (out.error.empty() ? "" : "\n") + e;
  return out;
}

// Reads the bill named by the result, not the one in the request path, since a merge or split can
// answer with another bill. The read comes before the printing because the notice needs that
// bill's code and daily number.
http::Response transferReply(const RouteDeps& d, const staff::Caller& me, const TransferResult& res) {
  Order o;
  try {
    o = GetOrder(d.store, res.order_id);
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
  Notice notice = printTransferNotice(d, me.name, res, o);
  json out{{"order", orderJSON(d.store, o, me)},
           {"from", res.from},
           {"to", res.to},
           {"warnings", res.warnings},
           {"notice_printed", notice.printed}};
  // Present only when something failed. The answer remains a success, as a paper problem does not
  // undo the transfer.
  if (!notice.error.empty()) out["notice_warning"] = "Không in được phiếu chuyển bàn: " + notice.error;
  return http::writeJSON(out);
}

http::Response moveOrder(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  MoveBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  TransferResult res;
  try {
    // A move takes no owner PIN, so it runs without the lockout wrapper that merge and split use.
    res = MoveOrder(d.store, *id, in.table_id, me.id);
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
  d.publish("order_moved", *id);
  return transferReply(d, me, res);
}

// Runs a transfer that may carry the owner's PIN through the owner-PIN lockout of the asker.
template <typename F>
std::optional<http::Response> withOwnerPIN(const RouteDeps& d, const http::Request& r, const staff::Caller& me, F&& op) {
  // An empty result means the transfer went through; a value is the answer to return at once,
  // either the lockout's refusal or an error thrown by the operation. Callers therefore have a
  // single check to make.
  try {
    return staff::ownerApproved(d.store, r, staff::ownerKey(me.id), op);
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response mergeOrder(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  MergeBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  // Filled from inside the lambda, so it holds a real result only once withOwnerPIN has returned
  // empty.
  TransferResult res;
  if (auto refused =
          withOwnerPIN(d, r, me, [&] { res = MergeOrderPIN(d.store, *id, in.into_order_id, me.id, in.owner_pin); }))
    return std::move(*refused);
  // Two bills are affected, so each gets its own event: first the one in the path, then the one
  // the result names.
  d.publish("order_merged", *id);
  d.publish("order_merged", res.order_id);
  return transferReply(d, me, res);
}

http::Response splitOrder(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  SplitBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  TransferResult res;
  if (auto refused =
          withOwnerPIN(d, r, me, [&] { res = SplitOrderPIN(d.store, *id, in.lines, in.table_id, me.id, in.owner_pin); }))
    return std::move(*refused);
  // As with a merge, both the bill that was split and the bill in the result are announced, and
  // only after the split succeeded.
  d.publish("order_split", *id);
  d.publish("order_split", res.order_id);
  return transferReply(d, me, res);
}

}  // namespace

http::Routes transferRoutes(const RouteDeps& d) {
  return {
      {"POST /api/orders/{id}/move", http::kStaff, http::bind(d, moveOrder)},
      {"POST /api/orders/{id}/merge", http::kStaff, http::bind(d, mergeOrder)},
      {"POST /api/orders/{id}/split", http::kStaff, http::bind(d, splitOrder)},
  };
}

}  // namespace brimvex::bills
