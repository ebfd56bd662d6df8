// Done marks on a station's lines and their undo. Each change is guarded by the state it expects.
#include <algorithm>

#include "base/errors.h"
#include "features/bills/writes.h"
#include "features/kitchen/queue.h"

namespace brimvex::kitchen {

namespace {

void checkStation(const std::string& station) {
  if (!validStation(station)) throw base::Error(base::ErrInvalid);
}

}  // namespace

// Rebuilds the batches from the current queue and finds the one with the caller's key, so the line
// ids come from the store and not from the screen. The result lists only the lines this call
// changed, which are the ones it may later undo.
BatchDone MarkBatchDone(db::Store& s, const std::string& station, const std::string& key, int64_t n, int64_t staff,
                        base::Time now) {
  checkStation(station);
  if (key.empty()) throw base::Error(base::ErrInvalid);
  auto batches = BatchQueue(station, StationQueue(s, station, now));
  auto b = std::find_if(batches.begin(), batches.end(), [&](const QueueBatch& q) { return q.key == key; });
  if (b == batches.end() || b->lines.empty()) throw base::UserInvalid("Món này không còn chờ làm");
  // Counts lines, not portions, from the oldest sent. Of 5 lines, n = 2 takes the first two, while
  // 0, a negative n or 9 takes all five.
  size_t take = n > 0 && size_t(n) <= b->lines.size() ? size_t(n) : b->lines.size();

  BatchDone out;
  s.Write([&](db::Tx& tx) {
    std::string at = base::ts(tx.store.now());
    for (size_t i = 0; i < take; ++i) {
      const BatchLine& l = b->lines[i];
      // Another screen may have taken the line since the queue was read: it is theirs.
      if (!bills::markLineDoneTx(tx, l.id, station, staff, at)) continue;
      out.lines.push_back(l.id);
      // A bill with several lines in the batch is listed once.
      if (std::find(out.orders.begin(), out.orders.end(), l.order_id) == out.orders.end())
        out.orders.push_back(l.order_id);
    }
  });
  return out;
}

LineOf MarkItemDone(db::Store& s, int64_t lineId, int64_t staff) {
  return s.Write([&](db::Tx& tx) {
    LineOf out;
    std::string state;
    {
      // The inner block closes the statement before the same transaction writes to the table.
      db::Stmt q = tx.Query("SELECT order_id, station, status FROM order_items WHERE id=?", lineId);
      if (!q.Next()) throw base::Error(base::ErrNotFound);
      out.order_id = q.Int(0);
      out.station = q.Text(1);
      state = q.Text(2);
    }
    // A second tap on a finished line succeeds without changing it, and the caller still gets the
    // bill and station. States other than "sent" are refused below.
    if (state == "done") return out;
    if (state != "sent") throw base::Error(base::ErrInvalid);
    bills::markLineDoneTx(tx, lineId, out.station, staff, base::ts(tx.store.now()));
    return out;
  });
}

std::vector<int64_t> MarkStationDone(db::Store& s, int64_t orderId, const std::string& station, int64_t staff) {
  checkStation(station);
  return s.Write([&](db::Tx& tx) {
    // Tells an unknown bill, which is an error, from a bill with nothing waiting, which gives an
    // empty list.
    if (!tx.QueryInt("SELECT 1 FROM orders WHERE id=?", orderId)) throw base::Error(base::ErrNotFound);
    // The ids the update itself changed: lines another screen finished are not this screen's to undo.
    std::vector<int64_t> ids = bills::markStationDoneTx(tx, orderId, station, staff, base::ts(tx.store.now()));
    std::sort(ids.begin(), ids.end());
    return ids;
  });
}

// An unknown bill simply gives an empty list here, unlike in MarkStationDone.
std::vector<int64_t> WaitingIDs(db::Store& s, int64_t orderId, const std::string& station) {
  checkStation(station);
  return s.Read([&](db::Reader& r) {
    std::vector<int64_t> ids;
    db::Stmt q = r.Query("SELECT id FROM order_items WHERE order_id=? AND station=? AND status='sent' ORDER BY id",
                         orderId, station);
    while (q.Next()) ids.push_back(q.Int(0));
    return ids;
  });
}

// Takes 1 to 200 lines in one transaction. Lines that undoLineDoneTx declines are left out without
// an error. Results sharing the same first value collapse into one entry, so the map's size is not
// the number of lines undone.
std::map<int64_t, std::string> UndoDone(db::Store& s, const std::vector<int64_t>& lineIds, base::Time now) {
  if (lineIds.empty() || lineIds.size() > 200) throw base::Error(base::ErrInvalid);
  // At 12:30 the cutoff is 12:20.
  std::string cutoff = base::ts(now - std::chrono::minutes(10));
  std::map<int64_t, std::string> out;
  s.Write([&](db::Tx& tx) {
    for (int64_t id : lineIds) {
      if (auto undone = bills::undoLineDoneTx(tx, id, cutoff)) out[undone->first] = undone->second;
    }
  });
  return out;
}

}  // namespace brimvex::kitchen
