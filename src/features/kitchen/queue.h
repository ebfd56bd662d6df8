#pragma once
// The bar and kitchen queues: the sent lines of a station grouped per bill and per batch of equal
// dishes, the done marks (per line, per bill, per batch) with their ten-minute undo, and the day's
// figures. Every change of a line is guarded by the state it expects, so screens working the same
// station at once never mark a line twice.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "db/store.h"
#include "features/bills/orders.h"

namespace brimvex::kitchen {

// "bar" and "kitchen" are screens; nothing else is.
bool validStation(const std::string& station);

struct QueueItem {
  int64_t id = 0;
  std::string name;
  int64_t qty = 0;
  std::string weight;
  std::vector<bills::ChosenOption> options;
  std::string note;
  base::Time sent_at{};
  int64_t wait_minutes = 0;
  bool buffet = false;
};
void to_json(nlohmann::json& j, const QueueItem& i);

struct QueueTicket {
  int64_t order_id = 0;
  std::string code;
  std::string kind;
  int64_t daily_no = 0;
  std::string table_name;
  bool tab = false;
  base::Time sent_at{};
  int64_t wait_minutes = 0;
  std::vector<QueueItem> items;  // waiting
  std::vector<QueueItem> done;   // done in the last two hours
};
void to_json(nlohmann::json& j, const QueueTicket& t);

struct BatchLine {
  int64_t id = 0;
  int64_t order_id = 0;
  std::string table;
  int64_t daily_no = 0;
  int64_t qty = 0;
  base::Time sent_at{};
};
void to_json(nlohmann::json& j, const BatchLine& l);

struct QueueBatch {
  std::string key;
  std::string station;
  std::string name;
  std::vector<bills::ChosenOption> options;
  std::string note;
  std::string weight;
  bool buffet = false;
  int64_t qty = 0;
  int64_t tickets = 0;
  base::Time sent_at{};
  std::vector<BatchLine> lines;  // oldest first
};
void to_json(nlohmann::json& j, const QueueBatch& b);

struct NameQty {
  std::string name;
  int64_t qty = 0;
};
struct StationDay {
  int64_t avg_prep_sec = 0;
  int64_t done_today = 0;
  std::vector<NameQty> all_day;  // at most 12, largest first
};
void to_json(nlohmann::json& j, const StationDay& d);

// The station's waiting lines per bill, bills in the order of their oldest line.
std::vector<QueueTicket> StationQueue(db::Store& s, const std::string& station, base::Time now);
// The key under which equal dishes batch: station, name, options in byte order, the note with
// blanks collapsed and in lower case, weight, buffet mark.
std::string batchKey(const std::string& station, const QueueItem& item);
// The batches of the tickets' waiting lines, in the order of their oldest line; reads nothing.
std::vector<QueueBatch> BatchQueue(const std::string& station, const std::vector<QueueTicket>& tickets);

struct BatchDone {
  std::vector<int64_t> lines;   // the lines this call marked
  std::vector<int64_t> orders;  // their bills, each once, first seen first
};
// Marks the oldest n lines of the batch done (all for n outside 1…lines); lines another screen
// took meanwhile are skipped. A batch with nothing waiting is a UserError.
BatchDone MarkBatchDone(db::Store& s, const std::string& station, const std::string& key, int64_t n, int64_t staff,
                        base::Time now);
struct LineOf {
  int64_t order_id = 0;
  std::string station;
};
// Marks the line done; one already done succeeds without a write.
LineOf MarkItemDone(db::Store& s, int64_t lineId, int64_t staff);
// Marks every waiting line of the bill at the station done; the ids this call changed.
std::vector<int64_t> MarkStationDone(db::Store& s, int64_t orderId, const std::string& station, int64_t staff);
// The bill's waiting line ids at the station, ascending.
std::vector<int64_t> WaitingIDs(db::Store& s, int64_t orderId, const std::string& station);
// Puts lines done in the last ten minutes back in the queue (1…200 ids); the bills touched with the
// station of their last line put back.
std::map<int64_t, std::string> UndoDone(db::Store& s, const std::vector<int64_t>& lineIds, base::Time now);
// The station's figures of the shop day of now.
StationDay StationToday(db::Store& s, const std::string& station, base::Time now);
// The station's lines of the bills done in the two hours before now, by bill.
std::map<int64_t, std::vector<QueueItem>> StationDoneLines(db::Store& s, const std::string& station,
                                                           const std::vector<int64_t>& orderIds, base::Time now);

}  // namespace brimvex::kitchen
