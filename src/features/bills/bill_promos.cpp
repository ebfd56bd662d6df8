/*
 * Decides which promotions apply to a bill and leaves the amounts to the promotions engine.
 * computePromos builds an eligibility test, either from the stored set of a frozen bill or from
 * the current rules, and passes it on with the bill's lines. Callers handling several bills can
 * pass one PromoReads, which is filled on first need and then reused.
 */
#include "features/bills/bill_promos.h"

#include <algorithm>
#include <set>

#include "features/bills/hooks.h"
#include "features/promotions/live.h"
#include "features/promotions/promotions.h"

namespace brimvex::bills {

namespace {

// Every promotion the registered hooks entitle the customer to.
std::set<int64_t> entitledPromos(db::Reader& r, int64_t customer) {
  std::set<int64_t> ids;
  for (const auto& hook : HooksOf(r.store).entitledPromos) ids.merge(hook(r, customer));
  return ids;
}

}  // namespace

std::vector<AppliedPromo> computePromos(db::Reader& r, const Order& o, bool recompute, PromoReads* shared) {
  if (o.promo_lines.empty() || o.channel_id > 0) return {};
  PromoReads own;
  PromoReads& reads = shared ? *shared : own;
  if (!reads.all) reads.all = promotions::allPromotions(r);
  const std::vector<promotions::Promotion>& all = *reads.all;
  if (all.empty()) return {};
  promotions::Eligible eligible;
  if (o.promos_frozen && !recompute) {
    std::set<int64_t> frozen;
    for (const auto& p : storedPromos(r, o.id)) frozen.insert(p.promotion_id);
    // The set is captured by value because the local one ends with this block, before the test is
    // run.
    eligible = [frozen](const promotions::Promotion& p) { return frozen.count(p.id) > 0; };
  } else {
    base::Time now = r.store.now();
    // Today's uses matter only to a promotion with a daily limit; most shops run none.
    if (!reads.used_today) {
      bool limited =
          std::any_of(all.begin(), all.end(), [](const promotions::Promotion& p) { return p.max_per_day != 0; });
      // Without a daily limit an empty map is stored, which still counts as read, so later bills
      // sharing these reads skip the check.
      reads.used_today = limited ? promotions::promoUsedToday(r) : std::map<int64_t, int64_t>{};
    }
    const std::map<int64_t, int64_t>& used = *reads.used_today;
    std::set<int64_t> entitled;
    if (o.customer_id != 0) entitled = entitledPromos(r, o.customer_id);
    // The usage map is captured by reference; it lives in reads, which outlasts the ComputePromos
    // call below.
    eligible = [now, &used, entitled = std::move(entitled)](const promotions::Promotion& p) {
      // A promotion with a source needs an entitlement, so a bill without a customer never gets
      // one.
      if (!p.source.empty() && entitled.count(p.id) == 0) return false;
      if (!p.ActiveAt(now)) return false;
      if (p.max_per_day == 0) return true;
      auto u = used.find(p.id);
      // With a limit of 3, two uses today still allow the promotion and three do not.
      return (u == used.end() ? 0 : u->second) < p.max_per_day;
    };
  }
  return promotions::ComputePromos(all, o.promo_lines, eligible);
}

std::vector<AppliedPromo> storedPromos(db::Reader& r, int64_t orderId) {
  std::vector<AppliedPromo> out;
  db::Stmt q = r.Query("SELECT promotion_id, name, label, amount FROM order_promos WHERE order_id=? ORDER BY id", orderId);
  while (q.Next()) out.push_back(AppliedPromo{q.Int(0), q.Text(1), q.Text(2), q.Int(3)});
  return out;
}

}  // namespace brimvex::bills
