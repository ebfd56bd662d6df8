/*
 * Sums stock values in SQL over half-open time bounds. The three period sums take a connection, so
 * they can run inside a read the caller already holds, while COGSFor opens its own.
 */
#include "features/stock/cogs.h"

namespace brimvex::stock {

int64_t cogsIn(db::Conn& c, const std::pair<std::string, std::string>& b) {
  return -c.QueryInt(
               "SELECT SUM(m.value) FROM stock_moves m JOIN orders o ON o.id = m.order_id"
               " WHERE m.type = 'sale' AND o.status = 'paid' AND o.closed_at >= ? AND o.closed_at < ?",
               b.first, b.second)
              .value_or(0);
}

int64_t purchasesIn(db::Conn& c, const std::pair<std::string, std::string>& b) {
  return c.QueryInt("SELECT SUM(total) FROM stock_ins WHERE at >= ? AND at < ?", b.first, b.second).value_or(0);
}

int64_t shrinkIn(db::Conn& c, const std::pair<std::string, std::string>& b) {
  // Moves that take stock out carry negative values, so the sum is negated: -500 and +200 give a
  // loss of 300, and a net surplus comes out negative.
  return -c.QueryInt(
               "SELECT SUM(value) FROM stock_moves WHERE type IN ('waste','stocktake','adjust') AND at >= ? AND at < ?",
               b.first, b.second)
              .value_or(0);
}

bool hasRecipes(db::Conn& c) { return c.QueryInt("SELECT 1 FROM recipe_lines LIMIT 1").has_value(); }

int64_t COGSFor(db::Store& s, const base::Period& p) {
  auto bounds = p.Bounds();
  return s.Read([&](db::Reader& r) { return cogsIn(r, bounds); });
}

}  // namespace brimvex::stock
