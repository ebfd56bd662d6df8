/*
 * Computes the amounts of a bill with integers only and keeps no state. billTotals chains the
 * discount helpers, each working on what the previous step left, so changing their order changes
 * the result. weightPrice rounds through roundHalfUpTo, while percentOf and commissionOf drop the
 * fraction.
 */
#include "features/bills/bill_math.h"

#include <algorithm>

namespace brimvex::bills {

namespace {

// Floor division for a positive divisor (C++ division cuts toward zero).
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // Steps down only for a negative inexact quotient: -7 / 2 gives -3 with a remainder, so the
  // result is -4.
  if ((a % b != 0) && (a < 0)) --q;
  return q;
}

}  // namespace

int64_t lineTotal(int64_t unitPrice, int64_t qty, bool cancelled) { return cancelled ? 0 : unitPrice * qty; }

int64_t percentOf(int64_t amount, int64_t percent) { return amount * percent / 100; }

int64_t manualDiscount(int64_t base, std::string_view type, int64_t value) {
  if (base <= 0 || value <= 0) return 0;
  int64_t d = 0;
  if (type == "amount")
    d = value;
  else if (type == "percent")
    d = percentOf(base, value);
  return std::clamp<int64_t>(d, 0, base);
}

int64_t promoDiscount(int64_t subtotal, int64_t promoSum) {
  // The inner max keeps the upper bound at 0 or more; std::clamp is undefined when the upper bound
  // is below the lower.
  return std::clamp<int64_t>(promoSum, 0, std::max<int64_t>(subtotal, 0));
}

int64_t dueOf(int64_t total, int64_t paid) { return std::max<int64_t>(total - paid, 0); }

BillTotals billTotals(int64_t subtotal, int64_t promoSum, std::string_view discountType, int64_t discountValue,
                      int64_t redeemAmount, int64_t paid) {
  BillTotals t;
  t.subtotal = subtotal;
  t.promo_discount = promoDiscount(subtotal, promoSum);
  // With subtotal 200000, promotions 20000 and a 10 percent discount, 180000 is left, 18000 comes
  // off and total is 162000; redeeming 12000 makes it 150000.
  int64_t left = subtotal - t.promo_discount;
  t.discount = manualDiscount(left, discountType, discountValue);
  t.total = left - t.discount;
  t.redeem = std::clamp<int64_t>(redeemAmount, 0, std::max<int64_t>(t.total, 0));
  t.total -= t.redeem;
  t.paid = paid;
  t.due = dueOf(t.total, paid);
  return t;
}

int64_t roundHalfUpTo(int64_t numerator, int64_t divisor, int64_t step) {
  if (step <= 0) step = 1;
  int64_t unit = step * divisor;
  return step * floorDiv(numerator + unit / 2, unit);
}

int64_t weightPrice(int64_t grams, int64_t basePrice, std::string_view unit, int64_t step) {
  int64_t per = unit == "100g" ? 100 : 1000;
  // 250 g at 90000 per kg with step 1000: (22500000 + 500000) / 1000000 gives 23, so the price is
  // 23000.
  return roundHalfUpTo(grams * basePrice, per, step);
}

bool weightInRange(int64_t grams) { return grams >= 1 && grams <= kMaxWeightG; }

bool openPriceInRange(int64_t price) { return price >= 1 && price <= kMaxOpenPrice; }

bool belowMinimum(int64_t price, int64_t minPrice) { return minPrice > 0 && price < minPrice; }

int64_t commissionOf(int64_t total, int64_t bp) { return total * bp / 10000; }

}  // namespace brimvex::bills
