#pragma once
// Promotions on a bill beyond its reading: the stored set, combos added from the till and the
// recompute of a frozen bill's promotions.
#include <cstdint>
#include <string>
#include <vector>

#include "db/store.h"
#include "features/bills/orders.h"

namespace brimvex::bills {

// Replaces the promotions stored with the bill inside the caller's transaction.
void writePromosTx(db::Tx& tx, int64_t orderId, const std::vector<AppliedPromo>& promos);

// Adds one instance of a combo to an open bill: one new line per component at the item's current
// price, with the combo and its instance number; the engine prices the combo when the bill is
// read. A combo not on sale now, a delivery-app bill or a component that cannot be sold is
// refused with its message; a sold-out component throws ErrSoldOut.
void AddCombo(db::Store& s, int64_t orderId, int64_t promotionId, int64_t staff);

// Computes the bill's promotions from the rules that run now; a frozen bill keeps the new set.
// A lower total on a pre-billed bill needs the owner's PIN (the pre-bill guard). Audited as
// promo_recompute; the bill read again.
Order RecomputePromos(db::Store& s, int64_t orderId, int64_t staff, const std::string& ownerPin);

}  // namespace brimvex::bills
