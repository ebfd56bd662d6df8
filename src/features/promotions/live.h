#pragma once
// Promotions as bills and the till meet them: every rule the engine may need, what is on offer
// right now, and the per-promotion figures of paid bills.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"
#include "features/promotions/engine.h"
#include "features/promotions/promotion.h"

namespace brimvex::promotions {

// Every promotion row, deleted ones included (read as switched off): combos on bills and frozen
// sets still need them.
std::vector<Promotion> allPromotions(db::Reader& r);

// A combo on sale now, as the till offers it.
struct LiveCombo {
  int64_t id = 0;
  std::string name;
  int64_t price = 0;    // the combo price
  int64_t regular = 0;  // component quantities at the items' current prices
  std::vector<ComboItem> items;
  bool sold_out = false;  // some component cannot be sold now
};
void to_json(nlohmann::json& j, const LiveCombo& c);

struct LivePromos {
  std::vector<LiveCombo> combos;
  std::vector<AppliedPromo> running;  // amount 0
};
void to_json(nlohmann::json& j, const LivePromos& l);

// The owner's promotions that run now and have not reached today's limit, in the list's order.
LivePromos LivePromotions(db::Store& s);

// One row of the promotion report.
struct PromoTotal {
  int64_t promotion_id = 0;
  std::string name;
  int64_t bills = 0;   // distinct paid bills
  int64_t amount = 0;  // đồng
};
void to_json(nlohmann::json& j, const PromoTotal& t);

}  // namespace brimvex::promotions
