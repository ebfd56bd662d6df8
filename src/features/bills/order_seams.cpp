/*
 * Works out which promotions apply to a bill and turns guest, booking, timer, buffet and bar-tab
 * records into JSON; the remaining functions give an empty or zero answer without touching the
 * database or the bill. computePromos first chooses a test of eligibility, by the ids stored with
 * a frozen bill or by the live rules, then hands that test, the promotions and the bill's
 * promo_lines to the engine. It reads through the caller's Reader, so its result belongs to the
 * same moment as the bill's lines.
 */
#include "features/bills/order_seams.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "features/bills/orders.h"
#include "features/promotions/live.h"
#include "features/promotions/promotions.h"

namespace brimvex::bills {

using nlohmann::json;

// --- Promotions ---------------------------------------------------------------------------

std::vector<AppliedPromo> computePromos(db::Reader& r, const Order& o, bool recompute, PromoReads* shared) {
  // Both exits come before any query, so such a bill costs no read and leaves the shared cache as
  // it was for the next one.
  if (o.promo_lines.empty() || o.channel_id > 0) return {};
  // Stands in for the cache when the caller passes none. The live test below keeps a reference
  // into whichever cache is used, so that cache must last until ComputePromos returns.
  PromoReads own;
  PromoReads& reads = shared ? *shared : own;
  if (!reads.all) reads.all = promotions::allPromotions(r);
  const std::vector<promotions::Promotion>& all = *reads.all;
  if (all.empty()) return {};
  promotions::Eligible eligible;
  if (o.promos_frozen && !recompute) {
    // Only the ids come from the stored rows. The engine still gets the bill's present lines, so
    // the stored amounts are not reused here.
    std::set<int64_t> frozen;
    for (const auto& p : storedPromos(r, o.id)) frozen.insert(p.promotion_id);
    eligible = [frozen](const promotions::Promotion& p) { return frozen.count(p.id) > 0; };
  } else {
    // Taken once, so every promotion is judged at the same instant.
    base::Time now = r.store.now();
    // Today's uses matter only to a promotion with a daily limit; most shops run none.
    if (!reads.used_today) {
      bool limited =
          std::any_of(all.begin(), all.end(), [](const promotions::Promotion& p) { return p.max_per_day != 0; });
      // The empty map is stored too: it marks the question as answered, and later bills sharing
      // the cache skip the scan.
      reads.used_today = limited ? promotions::promoUsedToday(r) : std::map<int64_t, int64_t>{};
    }
    const std::map<int64_t, int64_t>& used = *reads.used_today;
    std::set<int64_t> entitled;
    if (o.customer_id != 0) entitled = customerPromoIDs(r, o.customer_id);
    eligible = [now, &used, entitled = std::move(entitled)](const promotions::Promotion& p) {
      // A promotion with a source needs an entitlement. Without a customer the set stays empty, so
      // all of these are refused.
      if (!p.source.empty() && entitled.count(p.id) == 0) return false;
      if (!p.ActiveAt(now)) return false;
      if (p.max_per_day == 0) return true;
      auto u = used.find(p.id);
      // No entry counts as 0 uses. With a limit of 5, the promotion passes at 4 uses and is
      // refused at 5.
      return (u == used.end() ? 0 : u->second) < p.max_per_day;
    };
  }
  return promotions::ComputePromos(all, o.promo_lines, eligible);
}

// Amounts come back as written, with nothing worked out again; figureOrder relies on this for a
// bill that is no longer open.
std::vector<AppliedPromo> storedPromos(db::Reader& r, int64_t orderId) {
  std::vector<AppliedPromo> out;
  db::Stmt q = r.Query("SELECT promotion_id, name, label, amount FROM order_promos WHERE order_id=? ORDER BY id", orderId);
  while (q.Next()) out.push_back(AppliedPromo{q.Int(0), q.Text(1), q.Text(2), q.Int(3)});
  return out;
}

// --- Guests -------------------------------------------------------------------------------

void to_json(json& j, const OrderCustomer& c) {
  j = json{{"id", c.id}, {"name", c.name}, {"phone_masked", c.phone_masked}, {"points", c.points}};
  if (!c.tier.empty()) j["tier"] = c.tier;
  if (c.birthday) j["birthday"] = true;
}

void to_json(json& j, const ResvBrief& r) {
  j = json{{"id", r.id}, {"name", r.name}, {"people", r.people}, {"at", base::ts(r.at)}, {"late", r.late}};
}

void orderCustomer(db::Reader&, Order&) {}

// The default rules: enabled is false and each number is 0.
LoyaltyConfig Loyalty(db::Store&) { return {}; }

// Writes nothing in the payment's transaction and reports 0 points.
int64_t earnTx(db::Tx&, int64_t, const Order&, const LoyaltyConfig&) { return 0; }

std::map<int64_t, ResvBrief> TableReservations(db::Store&, base::Time) { return {}; }

void reverseRedeemTx(db::Tx&, int64_t, int64_t, const std::string&) {}

// With an empty set, the live branch of computePromos refuses every promotion that has a source; a
// frozen bill never asks unless it is recomputed.
std::set<int64_t> customerPromoIDs(db::Reader&, int64_t) { return {}; }

// --- Timed service and buffets -------------------------------------------------------------

void to_json(json& j, const ItemTimer& t) {
  j = json{{"session_id", t.session_id},
           {"status", t.status},
           {"table_id", t.table_id},
           {"resource", t.resource},
           {"started_at", base::ts(t.started_at)}};
  // A running timer shows no end, even if ended_at holds a value.
  if (t.ended_at && t.status != "running") j["ended_at"] = base::ts(*t.ended_at);
  j["seconds"] = t.seconds;
  j["billed_min"] = t.billed_min;
  j["amount"] = t.amount;
  if (t.booked_min != 0) j["booked_min"] = t.booked_min;
  // An optional, so 0 seconds left is still sent; booked_min above uses 0 itself to mean nothing
  // to send.
  if (t.left_sec) j["left_sec"] = *t.left_sec;
  j["rate"] = t.rate;
  j["plan"] = t.plan;
  // Always present and always an empty array; segments carries just a number.
  j["parts"] = json::array();
  j["segments"] = t.segments;
  if (t.edited) j["edited"] = true;
  if (!t.stop_via.empty()) j["stop_via"] = t.stop_via;
}

void to_json(json& j, const OrderBuffet& b) {
  j = json{{"package_id", b.package_id},
           {"name", b.name},
           {"adults", b.adults},
           {"children", b.children},
           {"started_at", base::ts(b.started_at)},
           {"time_limit", b.time_limit}};
  if (b.ends_at) j["ends_at"] = base::ts(*b.ends_at);
  j["overtime_fee"] = b.overtime_fee;
  j["over_blocks"] = b.over_blocks;
  j["charged_blocks"] = b.charged_blocks;
}

void to_json(json& j, const TableBuffet& b) {
  j = json{{"name", b.name}, {"adults", b.adults}, {"children", b.children}};
  if (b.ends_at) j["ends_at"] = base::ts(*b.ends_at);
}

// The 0 is a difference, not a charge: the stored line amounts stand as they are.
int64_t orderTimers(db::Reader&, Order&) { return 0; }

void orderBuffet(db::Reader&, Order&, int64_t, int64_t, int64_t, std::optional<base::Time>) {}

std::optional<BuffetPackage> orderPackage(db::Store&, int64_t) { return std::nullopt; }

void stopOrderTimers(db::Store&, int64_t, int64_t, const std::string&) {}

std::map<int64_t, ItemTimer> TableTimers(db::Store&) { return {}; }

std::map<int64_t, TableBuffet> TableBuffets(db::Store&) { return {}; }

std::pair<std::optional<TimerMovePlan>, std::vector<int64_t>> prepareTimerMove(db::Store&, int64_t, int64_t) {
  return {std::nullopt, {}};
}

void moveTimersTx(db::Tx&, const std::optional<TimerMovePlan>&, const std::vector<int64_t>&, int64_t) {}

// --- Stock -------------------------------------------------------------------------------

void wasteOnCancelTx(db::Tx&, int64_t, int64_t, const std::string&) {}

// --- Bar ---------------------------------------------------------------------------------

void to_json(json& j, const BarTab& t) {
  j = json{{"order_id", t.order_id}, {"name", t.name}};
  if (!t.phone.empty()) j["phone"] = t.phone;
  if (!t.id_note.empty()) j["id_note"] = t.id_note;
  if (!t.preauth_note.empty()) j["preauth_note"] = t.preauth_note;
  if (!t.opened_by.empty()) j["opened_by"] = t.opened_by;
  // Already text, so it goes out as it is, unlike the times above that pass through base::ts.
  j["opened_at"] = t.opened_at;
}

}  // namespace brimvex::bills
