// The five routes of the bar and kitchen screens.
#include "features/kitchen/routes.h"

#include <fmt/chrono.h>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json_fields.h"
#include "base/log.h"
#include "db/store.h"
#include "features/bills/hooks.h"
#include "features/kitchen/errors.h"
#include "features/kitchen/queue.h"
#include "features/staff/kiosk.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::kitchen {
namespace {

using nlohmann::json;

// The key is one that batchKey built and the queue answer carried; left out, it becomes empty.
struct BatchBody {
  std::string key;
  int64_t n = 0;
};
void from_json(const json& j, BatchBody& b) {
  b.key = j.value("key", std::string());
  // Any integer passes, because MarkBatchDone reads a count outside 1…lines as the whole batch:
  // with 4 lines waiting, 2 marks the oldest two, 0 or 9 marks all four.
  b.n = base::IntField(j, "n", base::kIntMin, base::kIntMax);
}

struct UndoBody {
  std::vector<int64_t> ids;
};
// The ids come through with their full integer range; the limit of 1…200 ids is kept by UndoDone.
void from_json(const json& j, UndoBody& b) { b.ids = base::IntListField(j, "ids", base::kIntMin, base::kIntMax); }

// The station of the path, or the refusal.
std::string stationOf(const http::Request& r) {
  std::string st = r.param("station");
  // This check has to come first: the refusal below calls every station but "bar" BẾP, which holds
  // only once other names are ruled out.
  if (!validStation(st)) throw base::Error(ErrBadStation);
  if (!staff::mayWorkStation(r, st))
    throw base::UserError(base::ErrForbidden, std::string("Máy này không phải màn hình ") + (st == "bar" ? "BAR" : "BẾP"));
  return st;
}

// Tells the hub that a bill changed at a station. The handlers call it after the marking call has
// returned, so a screen that reloads on the event finds the new state. The time is the store's
// clock in milliseconds, the clock and unit the live stream also uses.
void publishStation(const RouteDeps& d, int64_t orderId, const std::string& station) {
  int64_t table = bills::TableOfOrder(d.store, orderId);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d.store.clock().Now().time_since_epoch()).count();
  d.hub.publish("kitchen", orderId, table, station, ms);
}

http::Response queue(const RouteDeps& d, http::Request& r) {
  std::string station = stationOf(r);
  // The clock is read once, so waiting times, done lines and day figures in one answer refer to
  // the same moment. The store calls get whole seconds and the rest is put back for the screen:
  // 10:00:05.25 gives now 10:00:05 and 250000 micros, sent as "10:00:05.250000Z".
  base::TimePoint clock = d.store.clock().Now();
  base::Time now = std::chrono::floor<std::chrono::seconds>(clock);
  try {
    auto tickets = StationQueue(d.store, station, now);
    std::vector<int64_t> bills;
    for (const auto& t : tickets) bills.push_back(t.order_id);
    // This step has its own try, so a failed read leaves the done lists empty and the answer still
    // goes out with tickets, figures and batches.
    try {
      auto done = StationDoneLines(d.store, station, bills, now);
      for (auto& t : tickets)
        if (auto it = done.find(t.order_id); it != done.end()) t.done = std::move(it->second);
    } catch (const std::exception& e) {
      // The waiting lines matter more than the finished ones.
      base::Log("kitchen: done lines of {}: {}", station, e.what());
    }
    StationDay today = StationToday(d.store, station, now);
    // Batches are computed from the tickets already read, not from a second query, so both views
    // in one answer show the same lines.
    auto batches = BatchQueue(station, tickets);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(clock - now).count();
    return http::writeJSON(json{{"station", station},
                                {"now", fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:06d}Z", now, micros)},
                                {"tickets", tickets},
                                {"today", today},
                                {"batches", batches}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response batchDone(const RouteDeps& d, http::Request& r) {
  http::Response w;
  // stationOf stands outside the try, so its refusal leaves the handler as thrown and does not
  // pass through storeError.
  std::string station = stationOf(r);
  BatchBody in;
  // On false, w already holds the answer to a bad body and only has to be returned.
  if (!http::readJSON(w, r, in)) return w;
  try {
    BatchDone done = MarkBatchDone(d.store, station, in.key, in.n, staff::stationWorker(r), d.store.now());
    // MarkBatchDone lists each bill once, so three marked lines from two bills send two events,
    // not three.
    for (int64_t order : done.orders) publishStation(d, order, station);
    return http::writeJSON(json{{"ok", true}, {"done", done.lines.size()}, {"ids", done.lines}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response itemDone(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  try {
    LineOf line = MarkItemDone(d.store, *id, staff::stationWorker(r));
    // The path names only the line, so the bill and station of the event come from the stored
    // line. A line that was already done gets here too and sends its event again.
    publishStation(d, line.order_id, line.station);
    return http::writeJSON(json{{"ok", true}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response stationDone(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  std::string station = stationOf(r);
  try {
    auto ids = MarkStationDone(d.store, *id, station, staff::stationWorker(r));
    // An empty list means nothing was waiting, as after a second tap: no event goes out, and the
    // answer is still ok with done 0.
    if (!ids.empty()) publishStation(d, *id, station);
    return http::writeJSON(json{{"ok", true}, {"done", ids.size()}, {"ids", ids}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response undoDone(const RouteDeps& d, http::Request& r) {
  http::Response w;
  UndoBody in;
  if (!http::readJSON(w, r, in)) return w;
  try {
    auto touched = UndoDone(d.store, in.ids, d.store.now());
    // One event per bill, with the station of its last line put back. The "orders" figure below
    // counts bills as well: three lines of one bill give 1.
    for (const auto& [order, station] : touched) publishStation(d, order, station);
    return http::writeJSON(json{{"ok", true}, {"orders", touched.size()}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

}  // namespace

http::Routes Routes(const RouteDeps& deps) {
  // Staff and the kitchen and bar tablets set up as kiosk devices work these.
  auto station = [&deps](http::Response (*fn)(const RouteDeps&, http::Request&)) {
    // Binds the handler to its dependencies and puts it behind stationRoute. A new route has to go
    // through this helper too, or it would lack the wrapper the others share.
    return staff::stationRoute(deps.store, http::bind(deps, fn));
  };
  return {
      {"GET /api/stations/{station}/queue", http::kStation, station(queue)},
      {"POST /api/stations/{station}/batch-done", http::kStation, station(batchDone)},
      {"POST /api/order-items/{id}/done", http::kStation, station(itemDone)},
      {"POST /api/orders/{id}/stations/{station}/done", http::kStation, station(stationDone)},
      {"POST /api/order-items/undo-done", http::kStation, station(undoDone)},
  };
}

http::Feature Feature(const RouteDeps& deps) { return http::Feature("kitchen", Routes(deps)); }

}  // namespace brimvex::kitchen
