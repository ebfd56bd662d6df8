#pragma once
// The promotions of a bill as it is read: worked out by the engine for an open bill, as stored for
// a closed one. Reads only through the bill's own read, so the bill, its lines, promotions and
// payments come from one moment.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "db/store.h"
#include "features/bills/orders.h"
#include "features/promotions/engine.h"

namespace brimvex::bills {

// What every bill of one read has in common (every promotion, today's uses), read at its first
// use: a list of bills reads it once.
struct PromoReads {
  std::optional<std::vector<promotions::Promotion>> all;
  std::optional<std::map<int64_t, int64_t>> used_today;
};
// The applied promotions of an open bill: none for a delivery-app bill; the rules that run now for a
// bill that is not frozen (or when recompute is true, only from a recompute request); the set a
// pre-bill froze otherwise, whatever its schedule, limit or switch since.
std::vector<AppliedPromo> computePromos(db::Reader& r, const Order& o, bool recompute, PromoReads* shared = nullptr);
// The promotions stored with a bill, in the order they were written.
std::vector<AppliedPromo> storedPromos(db::Reader& r, int64_t orderId);

}  // namespace brimvex::bills
