#pragma once
// The promotion engine: a bill's lines and the promotions that may matter in, the applied
// promotions with their amounts out. Pure: no database, no clock, no state, integers only.
// Order: combos, then per line one non-stackable line promotion and the stackable ones on the
// rest, then the bill-level thresholds on what is left.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "features/promotions/promotion.h"

namespace brimvex::promotions {

// One bill line as the engine sees it (no JSON form).
struct PromoLine {
  int64_t id = 0;
  int64_t item_id = 0;
  int64_t category_id = 0;  // the item's current category, 0 when the item is gone
  int64_t unit_price = 0;   // đồng, options included
  int64_t qty = 0;
  int64_t combo_id = 0;  // the combo promotion the line is part of, 0 for none
  int64_t combo_seq = 0;  // which instance of that combo on the bill
};

// One applied promotion (the fields of an `order_promos` row).
struct AppliedPromo {
  int64_t promotion_id = 0;
  std::string name;
  std::string label;
  int64_t amount = 0;  // đồng, above 0
};
void to_json(nlohmann::json& j, const AppliedPromo& p);

// Whether a discount, bxgy or threshold promotion may apply to the bill; never asked of combos.
using Eligible = std::function<bool(const Promotion&)>;

// The applied promotions, in the order each first received an amount. `promotions` holds every
// promotion that may matter, switched-off and deleted ones included (combos on a bill need them).
std::vector<AppliedPromo> ComputePromos(const std::vector<Promotion>& promotions, const std::vector<PromoLine>& lines,
                                        const Eligible& eligible);

// Line id -> reduction of that line under one discount or bxgy promotion (empty for other kinds);
// only reductions above 0 are kept.
std::map<int64_t, int64_t> lineAmounts(const std::vector<PromoLine>& lines, const Promotion& p);

// Minutes since midnight of an "HH:MM" text (exactly five characters, hours 0–23, minutes 0–59);
// nullopt for anything else.
std::optional<int> hhmm(std::string_view text);

// "Happy hour -20% 12.000đ, Combo sáng 9.000đ"; "" for none.
std::string PromoText(const std::vector<AppliedPromo>& applied);

}  // namespace brimvex::promotions
