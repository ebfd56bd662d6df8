#pragma once
// The cash book: expenses and outside income by category, drawer entries bound to the open shift
// (they move its expected cash), voiding with a reason (entries are never deleted), and the book of
// a period or of one shift's drawer. Money in đồng.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "db/idempotency.h"
#include "db/store.h"

namespace brimvex::cashbook {

struct CashCategory {
  int64_t id = 0;
  std::string name;
  std::string kind;    // "expense" or "income"
  std::string system;  // "ingredients", "wages", "supplier" or "" for the owner's own
  int64_t sort = 0;
  bool active = true;
};
void to_json(nlohmann::json& j, const CashCategory& c);
// The categories screen's row: id (0 for new), name, kind, active; the rest is ignored.
void from_json(const nlohmann::json& j, CashCategory& c);

// A new entry.
struct CashInput {
  std::string kind;
  int64_t category_id = 0;
  int64_t amount = 0;
  std::string method;  // "cash" or "transfer"
  bool drawer = false;  // cash taken from or put into the till drawer
  std::string note;
  int64_t supplier_id = 0;
  int64_t stock_in_id = 0;
  std::string ref;  // the posting key; never read from or written to JSON
};
// The body of a new entry: kind, category_id, amount, method, drawer, note (links stay 0).
void from_json(const nlohmann::json& j, CashInput& in);

struct CashEntry {
  int64_t id = 0;
  base::Time at{};
  std::string kind;
  int64_t category_id = 0;
  std::string category;  // the category's current name
  std::string system;
  int64_t amount = 0;
  std::string method;
  bool drawer = false;
  int64_t shift_id = 0;
  std::string note;
  std::string photo;
  int64_t staff_id = 0;
  std::string staff;
  int64_t supplier_id = 0;
  std::string supplier;
  int64_t stock_in_id = 0;
  std::string ref;
  bool voided = false;
  std::optional<base::Time> voided_at;
  std::string voided_by;
  std::string void_reason;
};
void to_json(nlohmann::json& j, const CashEntry& e);

struct CatTotal {
  std::string category;
  std::string kind;
  int64_t amount = 0;
};
void to_json(nlohmann::json& j, const CatTotal& t);

// The book of a period or of a shift's drawer; every total leaves voided entries out.
struct CashBook {
  base::Period period;  // empty for a shift's book
  std::vector<CashEntry> entries;  // newest first, voided ones included
  int64_t income = 0;
  int64_t expense = 0;
  int64_t supplier_paid = 0;  // expenses linked to a supplier or a stock-in
  int64_t cash_out = 0;
  int64_t transfer_out = 0;
  int64_t drawer_out = 0;
  int64_t drawer_in = 0;
  std::vector<CatTotal> by_category;  // largest first
  int64_t supplier_due = 0;           // the whole current supplier debt, whatever the period
  int64_t entry_count = 0;            // entries in the book; above entries.size() when the list is cut
  bool truncated = false;             // the list holds only the newest kMaxListed
};
void to_json(nlohmann::json& j, const CashBook& b);

// A period's book lists at most this many entries; its totals always cover the whole period.
inline constexpr int64_t kMaxListed = 2000;
inline constexpr int64_t kMaxAmount = 10'000'000'000;

// Categories ordered by kind (expense first), sort, id; only the active ones when asked.
std::vector<CashCategory> CashCategories(db::Store& s, bool activeOnly);
// Saves the list as edited on the categories screen (position = sort); system categories keep their
// kind and stay on; categories missing from the list stay as they are. Throws a UserError.
void SaveCashCategories(db::Store& s, const std::vector<CashCategory>& list, int64_t staffID);
// The id of the category with the system tag (lowest id); a missing tag throws the database's error.
int64_t systemCategoryTx(db::Conn& c, const std::string& tag);

// An expense the system posts itself (wages, a supplier payment); its category and links follow.
CashInput systemExpense(int64_t amount, const std::string& method, bool drawer, const std::string& note);
// Trims the note and applies the input rules; throws the first rule's UserError.
void check(CashInput& in);
// Checks and inserts one entry in the caller's transaction (a drawer entry takes the open shift);
// writes no audit row. Returns the new id.
int64_t addCashTx(db::Tx& tx, int64_t staffID, CashInput in);
// The same in a transaction of its own with its audit row; the request key (claim), if any, is
// recorded in that transaction too.
int64_t AddCashEntry(db::Store& s, int64_t staffID, CashInput in, const db::IdemClaim& claim = {});
// Voids an entry with the reason; a posting key is freed. Throws a UserError or not found.
void VoidCashEntry(db::Store& s, int64_t entryID, const std::string& reason, int64_t staffID);
// Throws not found.
CashEntry GetCashEntry(db::Store& s, int64_t entryID);
// Stores the photo's file name; returns the previous one. Throws not found.
std::string SetCashPhoto(db::Store& s, int64_t entryID, const std::string& file);
// With a shift id of 1 or more the drawer entries of that shift (all of them); otherwise the
// period's (newest kMaxListed listed). Throws the period error.
CashBook CashEntries(db::Store& s, const base::Period& p, int64_t shiftID);

// "tiền mặt" or "chuyển khoản".
std::string methodLabel(const std::string& method);

}  // namespace brimvex::cashbook
