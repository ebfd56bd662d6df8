#pragma once
// All bill arithmetic in one place: pure functions over whole đồng and basis points.
// Callers never recompute a total by hand; they call these.
#include <cstdint>
#include <string_view>

namespace brimvex::bills {

// Largest typed price of an open-price line, in đồng.
inline constexpr int64_t kMaxOpenPrice = 100'000'000;
// Largest weight of a weight line, in grams (100 kg).
inline constexpr int64_t kMaxWeightG = 100'000;

// unit price × quantity; 0 for a cancelled line.
int64_t lineTotal(int64_t unitPrice, int64_t qty, bool cancelled);

// amount × percent ÷ 100 with the remainder dropped (percent is a whole percent, not basis points).
int64_t percentOf(int64_t amount, int64_t percent);

// The manual bill discount on what the promotions leave (`base`): "amount" gives the value capped at
// the base, "percent" gives percentOf(base, value), anything else 0. Never below 0, never above base.
int64_t manualDiscount(int64_t base, std::string_view type, int64_t value);

// The promotion discount: the sum of the applied amounts capped at the subtotal; never below 0.
int64_t promoDiscount(int64_t subtotal, int64_t promoSum);

// What is still to pay: total − paid, or 0 when that is negative.
int64_t dueOf(int64_t total, int64_t paid);

// The totals of a bill, in the order they are taken off.
struct BillTotals {
  int64_t subtotal = 0;
  int64_t promo_discount = 0;
  int64_t discount = 0;  // manual discount
  int64_t redeem = 0;    // loyalty redemption actually taken off
  int64_t total = 0;
  int64_t paid = 0;
  int64_t due = 0;
};
// subtotal → promotion discount → manual discount → redeemed points → total; then paid and due.
BillTotals billTotals(int64_t subtotal, int64_t promoSum, std::string_view discountType, int64_t discountValue,
                      int64_t redeemAmount, int64_t paid);

// step × ⌊(numerator + step × divisor ÷ 2) ÷ (step × divisor)⌋: numerator ÷ divisor rounded half up
// to a multiple of step (a step of 0 or less counts as 1).
int64_t roundHalfUpTo(int64_t numerator, int64_t divisor, int64_t step);

// The rounded total of a weight line: grams at basePrice per unit ("100g" = per 100 g, anything
// else per kg), rounded half up to a multiple of step (the `weight_rounding` step).
int64_t weightPrice(int64_t grams, int64_t basePrice, std::string_view unit, int64_t step);

// A weight a weight line accepts: 1 g to 100 kg.
bool weightInRange(int64_t grams);
// A price an open-price line accepts: 1 to 100 000 000 đồng.
bool openPriceInRange(int64_t price);
// The typed price is under the item's minimum (a minimum of 0 means none).
bool belowMinimum(int64_t price, int64_t minPrice);

// The commission on a bill: total × basis points ÷ 10000, cut toward zero.
int64_t commissionOf(int64_t total, int64_t bp);

}  // namespace brimvex::bills
