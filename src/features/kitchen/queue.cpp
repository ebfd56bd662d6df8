// Reading a station's queue and batching equal dishes across bills.
#include "features/kitchen/queue.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/log.h"

namespace brimvex::kitchen {

using nlohmann::json;

bool validStation(const std::string& station) { return station == "bar" || station == "kitchen"; }

// Weight, note and buffet are written only when set, so a reader must take a missing field as
// empty or false. The ticket and batch writers below do the same with their optional fields.
void to_json(json& j, const QueueItem& i) {
  j = json{{"id", i.id},
           {"name", i.name},
           {"qty", i.qty},
           {"options", i.options},
           {"sent_at", base::ts(i.sent_at)},
           {"wait_minutes", i.wait_minutes}};
  if (!i.weight.empty()) j["weight"] = i.weight;
  if (!i.note.empty()) j["note"] = i.note;
  if (i.buffet) j["buffet"] = true;
}

void to_json(json& j, const QueueTicket& t) {
  j = json{{"order_id", t.order_id},   {"code", t.code},
           {"kind", t.kind},           {"daily_no", t.daily_no},
           {"table_name", t.table_name}, {"sent_at", base::ts(t.sent_at)},
           {"wait_minutes", t.wait_minutes}, {"items", t.items}};
  if (t.tab) j["tab"] = true;
  if (!t.done.empty()) j["done"] = t.done;
}

void to_json(json& j, const BatchLine& l) {
  j = json{{"id", l.id}, {"order_id", l.order_id}, {"table", l.table}, {"qty", l.qty}, {"sent_at", base::ts(l.sent_at)}};
  if (l.daily_no != 0) j["daily_no"] = l.daily_no;
}

void to_json(json& j, const QueueBatch& b) {
  j = json{{"key", b.key},         {"station", b.station}, {"name", b.name},
           {"options", b.options}, {"qty", b.qty},         {"tickets", b.tickets},
           {"sent_at", base::ts(b.sent_at)}, {"lines", b.lines}};
  if (!b.note.empty()) j["note"] = b.note;
  if (!b.weight.empty()) j["weight"] = b.weight;
  if (b.buffet) j["buffet"] = true;
}

void to_json(json& j, const StationDay& d) {
  // Made an array up front, so a day without dishes is sent as [] and not null.
  json all = json::array();
  for (const auto& n : d.all_day) all.push_back({{"name", n.name}, {"qty", n.qty}});
  j = json{{"avg_prep_sec", d.avg_prep_sec}, {"done_today", d.done_today}, {"all_day", all}};
}

namespace {

std::vector<bills::ChosenOption> parseOptions(const std::string& text) {
  // A line whose options do not parse still shows, without them.
  json j = json::parse(text, nullptr, false);
  std::vector<bills::ChosenOption> out;
  // With exceptions turned off, broken text parses to a discarded value, which is not an array and
  // ends here along with any other non-array.
  if (!j.is_array()) return out;
  try {
    // Throws when an element has the wrong shape; `out` is then still empty, so the line shows
    // without options.
    out = j.get<std::vector<bills::ChosenOption>>();
  } catch (const std::exception& e) {
    base::Log("kitchen: options of a line: {}", e.what());
  }
  return out;
}

// Whole minutes, rounded down: 119 s gives 1. A sent time ahead of `now` gives 0 and not a
// negative wait.
int64_t waitMinutes(base::Time sent, base::Time now) {
  auto m = std::chrono::duration_cast<std::chrono::minutes>(now - sent).count();
  return m < 0 ? 0 : m;
}

// The columns itemOf reads, from index 0.
constexpr const char* kItemColumns =
    "oi.id, oi.name, oi.qty, oi.options_json, COALESCE(oi.note,''), COALESCE(oi.sent_at, oi.created_at),"
    " COALESCE(oi.weight_g,0), oi.buffet";

// Reads by position, so the indexes must follow kItemColumns. Queries add their own columns after
// it, starting at index 8.
QueueItem itemOf(db::Stmt& q, base::Time now) {
  QueueItem it;
  it.id = q.Int(0);
  it.name = q.Text(1);
  it.qty = q.Int(2);
  it.options = parseOptions(q.Text(3));
  it.note = q.Text(4);
  // A time that does not parse becomes the zero time, so one bad row does not fail the whole
  // queue.
  it.sent_at = base::ParseRFC3339(q.Text(5)).value_or(base::Time{});
  if (int64_t g = q.Int(6); g > 0) it.weight = bills::FmtWeight(g);
  it.buffet = q.Int(7) == 1;
  it.wait_minutes = waitMinutes(it.sent_at, now);
  return it;
}

}  // namespace

// Reads one row per waiting line, oldest first, and gathers them into one ticket per bill. Tickets
// stand in the order of their oldest line: rows of bills 7, 9, 7 give ticket 7 with two items,
// then ticket 9. The left joins keep bills that have no table, channel or tab.
std::vector<QueueTicket> StationQueue(db::Store& s, const std::string& station, base::Time now) {
  if (!validStation(station)) throw base::Error(base::ErrInvalid);
  return s.Read([&](db::Reader& r) {
    std::vector<QueueTicket> tickets;
    std::map<int64_t, size_t> at;
    db::Stmt q = r.Query(std::string("SELECT ") + kItemColumns +
                             ", o.id, o.code, o.kind, COALESCE(o.daily_no,0), COALESCE(t.name,''),"
                             " COALESCE(ch.name,''), COALESCE(o.app_code,''), COALESCE(bt.name,'')"
                             " FROM order_items oi JOIN orders o ON o.id=oi.order_id"
                             " LEFT JOIN tables t ON t.id=o.table_id LEFT JOIN channels ch ON ch.id=o.channel_id"
                             " LEFT JOIN bar_tabs bt ON bt.order_id=o.id"
                             " WHERE oi.station=? AND oi.status='sent' AND o.status!='cancelled'"
                             " ORDER BY COALESCE(oi.sent_at, oi.created_at), oi.id",
                         station);
    while (q.Next()) {
      QueueItem it = itemOf(q, now);
      int64_t order = q.Int(8);
      // `at` maps a bill to its place in `tickets`. An index stays valid when the vector grows,
      // where a pointer would not.
      auto [pos, fresh] = at.emplace(order, tickets.size());
      if (fresh) {
        QueueTicket t;
        t.order_id = order;
        t.code = q.Text(9);
        t.kind = q.Text(10);
        t.daily_no = q.Int(11);
        std::string table = q.Text(12), channel = q.Text(13), app = q.Text(14), tab = q.Text(15);
        // The trim covers a missing channel name or app code, and leaves an empty string when both
        // are missing. The label is then the first one present of table, channel and tab, or else
        // the takeaway text.
        std::string channelName = std::string(base::TrimSpace(channel + " " + app));
        if (!table.empty()) t.table_name = table;
        else if (!channelName.empty()) t.table_name = channelName;
        else if (!tab.empty()) t.table_name = "Tab " + tab;
        else t.table_name = "Mang về";
        t.tab = !tab.empty();
        // The rows are sorted by time, so the bill's first row gives the ticket its oldest line's
        // time and wait.
        t.sent_at = it.sent_at;
        t.wait_minutes = it.wait_minutes;
        tickets.push_back(std::move(t));
      }
      tickets[pos->second].items.push_back(std::move(it));
    }
    return tickets;
  });
}

// Two lines share a batch only when station, name, options, note, weight and buffet all agree.
// Quantity is left out, since it is summed. MarkBatchDone compares a screen's key with freshly
// built ones, so the same line must give the same key every time.
std::string batchKey(const std::string& station, const QueueItem& item) {
  std::vector<std::string> opts;
  for (const auto& o : item.options) opts.push_back(o.group + "=" + o.name);
  // Sorted so the order of choosing does not matter: Size=L then Ice=Less, or the reverse, both
  // give "Ice=Less,Size=L".
  std::sort(opts.begin(), opts.end());
  std::string options;
  for (const auto& o : opts) options += (options.empty() ? "" : ",") + o;
  // A control character as separator keeps text from one field from running into the next, which a
  // comma or space could not do.
  const char sep = '\x1f';
  return station + sep + item.name + sep + options + sep + base::Lower(base::CollapseSpace(item.note)) + sep +
         item.weight + sep + (item.buffet ? "1" : "0");
}

// Flattens the tickets into lines, sorts them by age and groups them by batchKey, so batches and
// the lines inside them both run oldest first. Flat points into `tickets`, which must stay
// unchanged during the call.
std::vector<QueueBatch> BatchQueue(const std::string& station, const std::vector<QueueTicket>& tickets) {
  struct Flat {
    const QueueItem* item;
    BatchLine line;
  };
  std::vector<Flat> flat;
  for (const auto& t : tickets)
    for (const auto& it : t.items)
      flat.push_back({&it, BatchLine{it.id, t.order_id, t.table_name, t.daily_no, it.qty, it.sent_at}});
  // Tickets group lines by bill, which breaks the order of time across bills, so it is restored
  // here. Equal times fall back to the id, which fixes which lines MarkBatchDone takes first.
  std::stable_sort(flat.begin(), flat.end(), [](const Flat& a, const Flat& b) {
    return a.line.sent_at != b.line.sent_at ? a.line.sent_at < b.line.sent_at : a.line.id < b.line.id;
  });

  std::vector<QueueBatch> batches;
  std::map<std::string, size_t> at;
  // Runs parallel to `batches`, holding the distinct bills of the batch at the same index; the two
  // must grow together.
  std::vector<std::set<int64_t>> bills;
  for (const auto& f : flat) {
    std::string key = batchKey(station, *f.item);
    auto [pos, fresh] = at.emplace(key, batches.size());
    if (fresh) {
      QueueBatch b;
      b.key = key;
      b.station = station;
      b.name = f.item->name;
      b.options = f.item->options;
      // The key ignores case and spacing in notes, so the batch shows the note as its oldest line
      // has it.
      b.note = std::string(base::TrimSpace(f.item->note));
      b.weight = f.item->weight;
      b.buffet = f.item->buffet;
      b.sent_at = f.line.sent_at;
      batches.push_back(std::move(b));
      bills.emplace_back();
    }
    // Taken after the push_back above, which may move the elements and leave an earlier reference
    // dangling.
    QueueBatch& b = batches[pos->second];
    b.qty += f.line.qty;
    b.lines.push_back(f.line);
    bills[pos->second].insert(f.line.order_id);
    // Counts bills, not lines: quantities 2 and 1 from bill 7 and 3 from bill 9 give qty 6, three
    // lines and 2 tickets.
    b.tickets = int64_t(bills[pos->second].size());
  }
  return batches;
}

// Lines finished in the last two hours for the given bills. A bill with none has no entry in the
// map.
std::map<int64_t, std::vector<QueueItem>> StationDoneLines(db::Store& s, const std::string& station,
                                                           const std::vector<int64_t>& orderIds, base::Time now) {
  std::map<int64_t, std::vector<QueueItem>> out;
  if (orderIds.empty()) return out;
  // The placeholders are built from the count only; the ids go in as bound values.
  std::string marks;
  // Three ids give "?,?,?".
  for (size_t i = 0; i < orderIds.size(); ++i) marks += i ? ",?" : "?";
  std::string sql = std::string("SELECT ") + kItemColumns +
                    ", oi.order_id FROM order_items oi WHERE oi.station=? AND oi.status='done' AND oi.done_at>=?"
                    " AND oi.order_id IN (" + marks + ") ORDER BY COALESCE(oi.sent_at, oi.created_at), oi.id";
  std::string since = base::ts(now - std::chrono::hours(2));
  s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(sql, station, since);
    // Positions 1 and 2 hold the station and the time limit, so the first id binds at 3.
    for (size_t i = 0; i < orderIds.size(); ++i) q.Bind(int(i) + 3, orderIds[i]);
    while (q.Next()) {
      QueueItem it = itemOf(q, now);
      // itemOf counted the wait up to now, which means nothing for a finished line.
      it.wait_minutes = 0;
      out[q.Int(8)].push_back(std::move(it));
    }
  });
  return out;
}

}  // namespace brimvex::kitchen
