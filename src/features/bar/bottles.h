#pragma once
// Stored bottles: what a guest leaves at the bar from a bottle sold on a bill, found again by phone
// and poured onto any open bill as a zero-price line. Amounts are percent (unit "pct", of 100) or
// shots (unit "shot").
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::bar {

// A registration or an owner's edit as sent.
struct BottleInput {
  int64_t order_item_id = 0;
  std::string phone;
  std::string name;
  std::string unit;
  int64_t initial = 0;
  int64_t remaining = 0;
  std::string shelf;
  std::string note;
  std::string expires_on;  // shop date "YYYY-MM-DD"; "" = 90 days from today

  // Checks and normalises in place against "now"; throws a UserError of kind invalid input.
  void clean(base::Time now);
};
void from_json(const nlohmann::json& j, BottleInput& in);

// One pour from a bottle.
struct Pour {
  int64_t id = 0;
  int64_t bottle_id = 0;
  int64_t order_id = 0;
  std::string order_code;
  int64_t amount = 0;
  int64_t before = 0;
  int64_t after = 0;
  std::string staff;
  std::string at;
};
void to_json(nlohmann::json& j, const Pour& p);

struct Bottle {
  int64_t id = 0;
  std::string phone;
  std::string phone_masked;
  std::string name;
  int64_t customer_id = 0;
  int64_t item_id = 0;
  std::string item;
  int64_t order_id = 0;
  std::string order_code;
  int64_t order_item_id = 0;
  std::string unit;
  int64_t initial = 0;
  int64_t remaining = 0;
  std::string shelf;
  std::string photo;
  std::string note;
  std::string expires_on;
  int days_left = 0;  // whole days from today to the expiry; negative once expired
  std::string status;  // "active", "finished" or "removed"
  std::string created_by;
  std::string created_at;
  std::string updated_at;
  std::vector<Pour> pours;  // newest first; only on a single read
};
void to_json(nlohmann::json& j, const Bottle& b);

struct BottleFilter {
  std::string phone;   // a whole number, or at least the last four digits
  std::string status;  // "", active, expiring, expired, finished, removed, all
};

// "40%" or "7 shot".
std::string unitLabel(const std::string& unit, int64_t n);
// Whole days from the shop date of now to a shop date; 0 when it does not parse.
int daysLeft(const std::string& expiresOn, base::Time now);
// The shop date n days after the shop date of t.
std::string shopDatePlus(base::Time t, int days);

Bottle RegisterBottle(db::Store& s, int64_t staff, BottleInput in);
// Changes name, remaining, shelf, note and expiry, or removes the bottle (only the note is used).
Bottle EditBottle(db::Store& s, int64_t id, bool remove, int64_t staff, BottleInput in);
// Sets the photo file name; the previous one (for the caller to delete). No audit entry.
std::string SetBottlePhoto(db::Store& s, int64_t id, const std::string& file);
// Pours onto an open bill; the pour (without staff name and bill code).
Pour PourBottle(db::Store& s, int64_t id, int64_t orderId, int64_t amount, int64_t staff);
// The bottle with its pours; throws ErrNotFound.
Bottle GetBottle(db::Store& s, int64_t id);
// Bottles by status and phone, expiry first, at most 500.
std::vector<Bottle> Bottles(db::Store& s, const BottleFilter& f);
// The id of the hidden pour item, creating its category and item when missing.
int64_t barItemTx(db::Tx& tx);
// Lets every stored bottle go of its menu item (the menu is about to be replaced); each keeps the
// item's name.
void unlinkBottleItemsTx(db::Tx& tx);

}  // namespace brimvex::bar
