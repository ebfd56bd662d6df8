#pragma once
// The owner's sales figures: the closed bills of a period and the sales report built from the paid
// ones. Revenue counts on the shop day a bill was paid (closed), never the day it was opened. The
// cash book, the tax estimate, the dashboard and the day digest call these unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "db/store.h"
#include "features/channels/channels.h"
#include "features/promotions/live.h"
#include "features/shifts/methods.h"

namespace brimvex::reports {

// Where a page of the bill list ends: the closing time and id of its last (oldest) bill.
struct BillCursor {
  std::string closed_at;  // as stored; "" for the first page
  int64_t id = 0;
};

// Which closed bills Bills lists.
struct BillFilter {
  int64_t staff_id = 0;  // above 0: only bills opened by this member
  std::string status;    // "" paid and cancelled, "paid" or "cancelled"; anything else is refused
  int64_t limit = 0;     // above 0: at most this many, the newest first after `after`
  BillCursor after;      // the last bill of the page before; none for the first page
};

// One closed bill (paid or cancelled), not merged into another.
struct BillRow {
  int64_t id = 0;
  std::string code;
  int64_t daily_no = 0;  // 0 when the bill has none
  std::string kind;      // "dine_in" or "takeaway"
  std::string table;     // table name; without a table "Mang về", or the channel name and app code
  int64_t staff_id = 0;  // who opened the bill
  std::string staff;     // their name, "" when the staff row is missing
  base::Time opened_at{};  // zero time when the stored text does not parse
  base::Time closed_at{};
  std::string status;     // "paid" or "cancelled"
  int64_t items = 0;      // quantity of the lines not cancelled
  int64_t subtotal = 0;   // unit price × qty of those lines
  int64_t discount = 0;   // promotion + manual + loyalty parts, each capped by what is left
  int64_t total = 0;      // subtotal − discount
  std::string methods;    // "Tiền mặt 150.000, Chuyển khoản 50.000"; "" without payments
  int64_t promo_discount = 0;  // as stored on the bill, not capped
  int64_t channel_id = 0;
  std::string channel;
  std::string app_code;
  int64_t commission_bp = 0;
  int64_t redeem = 0;  // the loyalty redemption as applied (capped)
  int64_t customer_id = 0;
};
void to_json(nlohmann::json& j, const BillRow& b);

struct DayTotal {
  std::string date;  // shop date "YYYY-MM-DD"
  int64_t bills = 0;
  int64_t revenue = 0;
};
struct MonthTotal {
  std::string month;  // "YYYY-MM"
  int64_t bills = 0;
  int64_t revenue = 0;
};
struct ItemTotal {
  std::string name;  // "Tiền giờ" for every time charge
  int64_t qty = 0;
  int64_t weight_g = 0;  // grams, weighed items
  int64_t revenue = 0;   // before any bill discount
};
struct StaffTotal {
  int64_t staff_id = 0;
  std::string name;
  int64_t bills = 0;
  int64_t revenue = 0;
};
void to_json(nlohmann::json& j, const DayTotal& t);
void to_json(nlohmann::json& j, const MonthTotal& t);
void to_json(nlohmann::json& j, const ItemTotal& t);
void to_json(nlohmann::json& j, const StaffTotal& t);

// Figures of the guests and timed-service areas. Their reads are seams that give empty figures
// until those areas keep the data.
struct TopCustomer {
  int64_t id = 0;
  std::string name;
  std::string phone_masked;
  int64_t bills = 0;
  int64_t revenue = 0;
};
struct CustomerStats {
  int64_t customers = 0;
  int64_t new_customers = 0;  // JSON "new"
  int64_t returning = 0;
  int64_t bills = 0;
  int64_t revenue = 0;
  int64_t points = 0;
  int64_t redeemed = 0;
  std::vector<TopCustomer> top;
};
struct BuffetTotal {
  int64_t package_id = 0;
  std::string name;
  int64_t bills = 0;
  int64_t adults = 0;
  int64_t children = 0;
  int64_t tickets = 0;
  int64_t extras = 0;
  int64_t overtime = 0;
};
struct HourlyReport {
  int64_t time_revenue = 0;
  int64_t items_revenue = 0;
  int64_t other_revenue = 0;
  int64_t bills = 0;
  std::string open_from;
  std::string open_to;
  int64_t resources = 0;
};
void to_json(nlohmann::json& j, const TopCustomer& t);
void to_json(nlohmann::json& j, const CustomerStats& c);
void to_json(nlohmann::json& j, const BuffetTotal& b);
void to_json(nlohmann::json& j, const HourlyReport& h);

// The sales report of a period; every list is empty rather than absent, only `hourly` may be.
struct Report {
  base::Period period;  // JSON "from" and "to" at the top level
  int64_t revenue = 0;
  int64_t subtotal = 0;
  int64_t discounts = 0;
  int64_t promo_discounts = 0;
  int64_t manual_discounts = 0;
  int64_t redeem_discounts = 0;
  CustomerStats customers;
  std::vector<BuffetTotal> buffet;
  std::vector<promotions::PromoTotal> by_promotion;
  std::vector<channels::ChannelTotal> by_channel;
  int64_t commission = 0;
  int64_t bills = 0;
  int64_t avg_bill = 0;
  int64_t items_sold = 0;
  int64_t cancelled_items = 0;   // lines cancelled in the period, whatever the bill
  int64_t cancelled_amount = 0;
  int64_t voided_bills = 0;      // bills cancelled in the period, not merged
  std::vector<DayTotal> by_day;  // one per date of the period
  std::vector<MonthTotal> by_month;  // months with a paid bill, ascending
  std::vector<shifts::MethodTotal> by_method;
  std::vector<ItemTotal> top_items;  // every item sold: qty, revenue desc, name asc
  std::vector<StaffTotal> by_staff;  // revenue desc
  std::optional<HourlyReport> hourly;  // only when the shop has timed tables or time sessions
};
void to_json(nlohmann::json& j, const Report& r);

// The closed bills of the period (by closing time), newest first; with a limit, one page of them.
// Throws the invalid-input error for a bad period or status, or a database error.
std::vector<BillRow> Bills(db::Store& s, const base::Period& p, const BillFilter& f);
// The most bills one page of the list holds.
inline constexpr int64_t kMaxBillPage = 1000;
// The cursor after the closed bill of this id; invalid input when no closed bill has it.
BillCursor BillCursorAt(db::Store& s, int64_t id);
// How many bills of the period the filter lists, every page together.
int64_t BillCount(db::Store& s, const base::Period& p, const BillFilter& f);

// The sales report of the paid bills closed in the period. Throws the period's invalid-input error,
// a database error or a neighbour's error; three secondary counts fall back to 0 (or no `hourly`).
Report SalesReport(db::Store& s, const base::Period& p);

}  // namespace brimvex::reports
