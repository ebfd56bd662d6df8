// What moving, merging and splitting share: place names, the busy-table test and combo numbers.
#include "features/bills/order_transfer.h"

#include <algorithm>
#include <cctype>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json_fields.h"
#include "base/log.h"

namespace brimvex::bills {

// Reads and writes the JSON of transfers and splits, words the place a bill sits at, and gives
// moved combo lines fresh instance numbers. tableName opens a read of its own and falls back to a
// printable text, while activeTable works on the caller's reader and throws when the table is
// unknown or inactive. MergeOrder and SplitOrder pass an empty PIN on to the PIN variants.
void to_json(nlohmann::json& j, const TransferResult& t) {
  j = nlohmann::json{{"order_id", t.order_id}, {"from", t.from}, {"to", t.to}};
  if (!t.warnings.empty()) j["warnings"] = t.warnings;
}

void from_json(const nlohmann::json& j, SplitLine& l) {
  if (!j.is_object()) throw base::Invalid("split line must be an object");
  l.id = base::IntField(j, "id", base::kIntMin, base::kIntMax);
  l.qty = base::IntField(j, "qty", base::kIntMin, base::kIntMax);
}

bool isUnique(const std::exception& e) {
  std::string text = e.what();
  // The unsigned char parameter matters, because toupper is undefined for negative char values,
  // which UTF-8 bytes can be. Raising the case lets the search match however the message spells
  // the word.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text.find("UNIQUE") != std::string::npos;
}

std::string tableName(db::Store& s, std::optional<int64_t> tableId) {
  // No id, zero and negative ids all mean takeaway and never reach the database.
  if (!tableId || *tableId <= 0) return "Mang về";
  try {
    auto name = s.Read([&](db::Reader& r) -> std::optional<std::string> {
      db::Stmt q = r.Query("SELECT name FROM tables WHERE id=?", *tableId);
      if (!q.Next()) return std::nullopt;
      return q.Text(0);
    });
    if (name) return *name;
  } catch (const std::exception& e) {
    // A failed read is only logged, so it ends in the same fallback text as a missing row.
    base::Log("orders: name of table {}: {}", *tableId, e.what());
  }
  return "Bàn ?";
}

std::string activeTable(db::Reader& r, int64_t tableId) {
  db::Stmt q = r.Query("SELECT name FROM tables WHERE id=? AND active=1", tableId);
  if (!q.Next()) throw base::Error(base::ErrNotFound);
  return q.Text(0);
}

std::string numberedPlace(db::Store& s, const Order& o) {
  if (o.table_id && *o.table_id > 0) return tableName(s, o.table_id);
  // Pads to at least three digits: 7 gives 007, while 1234 stays as it is.
  return o.daily_no > 0 ? fmt::format("Mang về số {:03d}", o.daily_no) : "Mang về số ";
}

void renumberCombosTx(db::Tx& tx, int64_t orderId, const std::vector<int64_t>& movedLines) {
  // With no moved lines there is nothing to renumber, and the id list below would be empty.
  if (movedLines.empty()) return;
  std::string ids;
  for (int64_t id : movedLines) ids += (ids.empty() ? "" : ",") + std::to_string(id);
  // The ids are our own integers, never outside text.
  int64_t highest = tx.QueryInt("SELECT COALESCE(MAX(combo_seq),0) FROM order_items WHERE order_id=? AND id NOT IN (" +
                                    ids + ")",
                                orderId)
                        .value_or(0);
  std::map<int64_t, int64_t> renumbered;
  // Rows are collected first and the query is closed by its block, so the updates never change
  // combo_seq under a running read. Lines without a combo number are left out and keep what they
  // have.
  std::vector<std::pair<int64_t, int64_t>> lines;  // line id, old instance
  {
    db::Stmt q = tx.Query("SELECT id, combo_seq FROM order_items WHERE order_id=? AND id IN (" + ids +
                              ") AND COALESCE(combo_seq,0)>0 ORDER BY id",
                          orderId);
    while (q.Next()) lines.emplace_back(q.Int(0), q.Int(1));
  }
  for (const auto& [line, seq] : lines) {
    // Only the first line of an old instance takes a new number; its other lines reuse it and stay
    // together. With a highest of 2, moved numbers 1, 1, 3 become 3, 3, 4.
    auto [it, fresh] = renumbered.emplace(seq, 0);
    if (fresh) it->second = ++highest;
    tx.Exec("UPDATE order_items SET combo_seq=? WHERE id=?", it->second, line);
  }
}

TransferResult MergeOrder(db::Store& s, int64_t source, int64_t target, int64_t staff) {
  return MergeOrderPIN(s, source, target, staff, "");
}

TransferResult SplitOrder(db::Store& s, int64_t orderId, const std::vector<SplitLine>& lines, int64_t tableId,
                          int64_t staff) {
  return SplitOrderPIN(s, orderId, lines, tableId, staff, "");
}

}  // namespace brimvex::bills
