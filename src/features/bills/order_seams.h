#pragma once
// The points where the bill code asks features that come later: guests and loyalty, timed service
// and buffets, stock, the bar and the promotion engine. Each function keeps its final name and, until
// its feature lands, gives the "nothing here" answer: no customer, no tier, no buffet, no timer, no
// stock movement, no tab, no promotion. The feature that lands replaces the body, not the callers.
// The ones that take a Reader run inside the one read of a bill (GetOrder) and read only through it,
// so the bill, its lines, promotions and payments come from one moment.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/time.h"
#include "db/store.h"
#include "features/promotions/engine.h"

namespace brimvex::bills {

struct Order;

// --- Promotions ---------------------------------------------------------------------------

// The engine's records: one applied promotion, and one bill line as the engine sees it.
using AppliedPromo = promotions::AppliedPromo;
using PromoLine = promotions::PromoLine;

// The applied promotions of an open bill: none for a delivery-app bill; the rules that run now for a
// bill that is not frozen (or when recompute is true, only from a recompute request); the set a
// pre-bill froze otherwise, whatever its schedule, limit or switch since.
// `shared`, when given, holds what every bill of one read has in common (every promotion, today's
// uses), read at its first use: a list of bills reads it once.
struct PromoReads {
  std::optional<std::vector<promotions::Promotion>> all;
  std::optional<std::map<int64_t, int64_t>> used_today;
};
std::vector<AppliedPromo> computePromos(db::Reader& r, const Order& o, bool recompute, PromoReads* shared = nullptr);
// The promotions stored with a bill, in the order they were written.
std::vector<AppliedPromo> storedPromos(db::Reader& r, int64_t orderId);

// --- Guests -------------------------------------------------------------------------------

// The customer summary on a bill.
struct OrderCustomer {
  int64_t id = 0;
  std::string name;
  std::string phone_masked;
  int64_t points = 0;
  std::string tier;       // omitted when empty
  bool birthday = false;  // omitted when false
};
void to_json(nlohmann::json& j, const OrderCustomer& c);

// The loyalty rules.
struct LoyaltyConfig {
  bool enabled = false;
  int64_t earn_per = 0;
  int64_t point_value = 0;
  int64_t redeem_max_pct = 0;
  std::string tier_basis;
  int64_t birthday_pct = 0;
};

// The next booking of one table.
struct ResvBrief {
  int64_t id = 0;
  std::string name;
  int64_t people = 0;
  base::Time at{};
  bool late = false;
};
void to_json(nlohmann::json& j, const ResvBrief& r);

// Attaches the bill's customer summary when it has a customer that is found.
void orderCustomer(db::Reader& r, Order& o);
// The loyalty rules.
LoyaltyConfig Loyalty(db::Store& s);
// Credits the points the bill earns to its customer inside the payment's transaction; the points.
int64_t earnTx(db::Tx& tx, int64_t staff, const Order& o, const LoyaltyConfig& rules);
// Booked reservations from 12 hours before to 1 hour after now, by table id.
std::map<int64_t, ResvBrief> TableReservations(db::Store& s, base::Time now);
// Gives back points redeemed on the bill inside the caller's transaction.
void reverseRedeemTx(db::Tx& tx, int64_t orderId, int64_t staff, const std::string& note);
// Promotion ids the customer is entitled to (tier and birthday perks); read inside the bill's read.
std::set<int64_t> customerPromoIDs(db::Reader& r, int64_t customerId);

// --- Timed service and buffets -------------------------------------------------------------

// The live view of one timer.
struct ItemTimer {
  int64_t session_id = 0;
  std::string status;  // "running", "paused" or "stopped"
  int64_t table_id = 0;
  std::string resource;
  base::Time started_at{};
  std::optional<base::Time> ended_at;
  int64_t seconds = 0;
  int64_t billed_min = 0;
  int64_t amount = 0;
  int64_t booked_min = 0;
  std::optional<int64_t> left_sec;
  int64_t rate = 0;
  std::string plan;
  int segments = 0;
  bool edited = false;
  std::string stop_via;
};
void to_json(nlohmann::json& j, const ItemTimer& t);

// The buffet view of a bill.
struct OrderBuffet {
  int64_t package_id = 0;
  std::string name;
  int64_t adults = 0;
  int64_t children = 0;
  base::Time started_at{};
  int64_t time_limit = 0;  // minutes, 0 = none
  std::optional<base::Time> ends_at;
  int64_t overtime_fee = 0;
  int64_t over_blocks = 0;
  int64_t charged_blocks = 0;
};
void to_json(nlohmann::json& j, const OrderBuffet& b);

// The floor plan's marker of a table whose open bill has a package.
struct TableBuffet {
  std::string name;
  int64_t adults = 0;
  int64_t children = 0;
  std::optional<base::Time> ends_at;
};
void to_json(nlohmann::json& j, const TableBuffet& b);

// A bill's buffet package, as adding a line needs it.
struct BuffetPackage {
  int64_t id = 0;
  std::string name;
  std::vector<int64_t> item_ids;
  std::vector<int64_t> category_ids;
};

// Where a bill's running timers go when the bill moves to another table.
struct TimerMovePlan {
  int64_t rate_plan_id = 0;
  std::string resource;
  bool timed = false;
};

// Attaches timers to timer lines and, for an open bill, the live charges; returns the live charge
// minus the stored amount, summed over those lines (added to the subtotal).
int64_t orderTimers(db::Reader& r, Order& o);
// Attaches the buffet view when the package is found.
void orderBuffet(db::Reader& r, Order& o, int64_t packageId, int64_t adults, int64_t children,
                 std::optional<base::Time> startedAt);
// The bill's buffet package; nullopt when it has none or the package is gone.
std::optional<BuffetPackage> orderPackage(db::Store& s, int64_t orderId);
// Stops every timer of the bill that is not stopped, each in a transaction of its own.
void stopOrderTimers(db::Store& s, int64_t orderId, int64_t staff, const std::string& reason);
// Timer by open bill id.
std::map<int64_t, ItemTimer> TableTimers(db::Store& s);
// Buffet marker by open bill id.
std::map<int64_t, TableBuffet> TableBuffets(db::Store& s);
// The plan for moving the bill's running timers (target 0 = takeaway) and the sessions to move.
std::pair<std::optional<TimerMovePlan>, std::vector<int64_t>> prepareTimerMove(db::Store& s, int64_t orderId,
                                                                               int64_t targetTable);
// Moves the sessions to the target table inside the caller's transaction; no plan does nothing.
void moveTimersTx(db::Tx& tx, const std::optional<TimerMovePlan>& plan, const std::vector<int64_t>& sessions,
                  int64_t targetTable);

// --- Stock -------------------------------------------------------------------------------

// Books the usage of a cancelled line as waste inside the caller's transaction when it was deducted.
void wasteOnCancelTx(db::Tx& tx, int64_t lineId, int64_t staff, const std::string& reason);

// --- Bar ---------------------------------------------------------------------------------

// The bar tab as bills carry it.
struct BarTab {
  int64_t order_id = 0;
  std::string name;
  std::string phone;         // omitted when empty
  std::string id_note;       // omitted when empty
  std::string preauth_note;  // omitted when empty
  std::string opened_by;     // the opener's name, omitted when empty
  std::string opened_at;
};
void to_json(nlohmann::json& j, const BarTab& t);

// The bill's bar tab; nullopt when it has none. Never fails.
std::optional<BarTab> tabOf(db::Reader& r, int64_t orderId);
// "***" and the last four code points of a text; "" for three or fewer.
std::string MaskTail(const std::string& text);
// The tab as anyone but an owner sees it: phone and identity note cut to their last four.
void MaskTab(BarTab& t);

}  // namespace brimvex::bills
