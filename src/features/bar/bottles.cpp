/*
 * Turns stored bottle rows into Bottle values for a single read or a filtered list, and checks
 * what is sent before it is written. Both reads share one column list and one row reader, so a
 * change to either must be made in both. Input arrives through from_json with little checking, and
 * BottleInput::clean then normalises it and applies the limits that the writes depend on. Expiry
 * dates are kept as zero-padded year-month-day text, which sorts in calendar order, so they are
 * compared as strings here and in SQL.
 */
#include "features/bar/bottles.h"
#include "features/bar/tabs.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/json_fields.h"
#include "base/text.h"
#include "features/bar/phone.h"
#include "features/bills/orders.h"

namespace brimvex::bar {

using nlohmann::json;
using namespace std::chrono;

namespace {

// bottleRow reads these columns by position, so a new one belongs at the end or every later index
// shifts. The left joins keep bottles that have no bill or staff row, and the COALESCE calls turn
// their NULLs into 0 or "". Callers append their own WHERE.
constexpr const char* kBottleColumns =
    "SELECT b.id, b.phone, b.name, COALESCE(b.customer_id,0), COALESCE(b.item_id,0), b.item_name,"
    " COALESCE(b.order_id,0), COALESCE(o.code,''), COALESCE(b.order_item_id,0), b.unit, b.initial, b.remaining,"
    " b.shelf, b.photo, b.note, b.expires_on, b.status, COALESCE(st.name,''), b.created_at, b.updated_at"
    " FROM stored_bottles b LEFT JOIN orders o ON o.id = b.order_id LEFT JOIN staff st ON st.id = b.created_by";

// The caller passes the time in, so all rows of a list count days_left from the same moment.
Bottle bottleRow(db::Stmt& q, base::Time now) {
  Bottle b;
  b.id = q.Int(0);
  b.phone = q.Text(1);
  b.phone_masked = MaskTail(b.phone);
  b.name = q.Text(2);
  b.customer_id = q.Int(3);
  b.item_id = q.Int(4);
  b.item = q.Text(5);
  b.order_id = q.Int(6);
  b.order_code = q.Text(7);
  b.order_item_id = q.Int(8);
  b.unit = q.Text(9);
  b.initial = q.Int(10);
  b.remaining = q.Int(11);
  b.shelf = q.Text(12);
  b.photo = q.Text(13);
  b.note = q.Text(14);
  b.expires_on = q.Text(15);
  b.days_left = daysLeft(b.expires_on, now);
  b.status = q.Text(16);
  b.created_by = q.Text(17);
  b.created_at = q.Text(18);
  b.updated_at = q.Text(19);
  return b;
}

// Lets a phone fragment be typed with blanks or dots: "56.78" becomes "5678".
std::string digitsOf(const std::string& s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// The last moment a registration may name: now plus two calendar years (29 February falls back to
// the 28th).
base::Time twoYearsOn(base::Time now) {
  // Shifted to shop time first, so that the calendar day is the shop's own and not the UTC one.
  auto local = now + base::kShopOffset;
  auto day = floor<days>(local);
  year_month_day ymd{day};
  year_month_day later{ymd.year() + years(2), ymd.month(), ymd.day()};
  if (!later.ok()) later = year_month_day_last{later.year(), month_day_last{later.month()}};
  // Puts the time of day back and undoes the shift: 10:30 on 29 February ends at 10:30 on 28
  // February two years later.
  return sys_days(later) + (local - day) - base::kShopOffset;
}

}  // namespace

// A missing text field becomes "". The amounts may be any integer here, since their limits depend
// on the unit and are left to clean().
void from_json(const json& j, BottleInput& in) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  in.order_item_id = base::IntField(j, "order_item_id", 0, base::kIntMax);
  in.phone = j.value("phone", "");
  in.name = j.value("name", "");
  in.unit = j.value("unit", "");
  in.initial = base::IntField(j, "initial", base::kIntMin, base::kIntMax);
  in.remaining = base::IntField(j, "remaining", base::kIntMin, base::kIntMax);
  in.shelf = j.value("shelf", "");
  in.note = j.value("note", "");
  in.expires_on = j.value("expires_on", "");
}

// The bill's id and code are left out when unset, so a reader must not count on finding them.
void to_json(json& j, const Pour& p) {
  j = json{{"id", p.id}, {"bottle_id", p.bottle_id}};
  if (p.order_id != 0) j["order_id"] = p.order_id;
  if (!p.order_code.empty()) j["order_code"] = p.order_code;
  j["amount"] = p.amount;
  j["before"] = p.before;
  j["after"] = p.after;
  j["staff"] = p.staff;
  j["at"] = p.at;
}

// Unset links and empty photo, note and pours are left out, but item_id is written even when it is
// 0. The last two keys, "left" and "ratio", are worked out here and not stored.
void to_json(json& j, const Bottle& b) {
  j = json{{"id", b.id}, {"phone", b.phone}, {"phone_masked", b.phone_masked}, {"name", b.name}};
  if (b.customer_id != 0) j["customer_id"] = b.customer_id;
  j["item_id"] = b.item_id;
  j["item"] = b.item;
  if (b.order_id != 0) j["order_id"] = b.order_id;
  if (!b.order_code.empty()) j["order_code"] = b.order_code;
  if (b.order_item_id != 0) j["order_item_id"] = b.order_item_id;
  j["unit"] = b.unit;
  j["initial"] = b.initial;
  j["remaining"] = b.remaining;
  j["shelf"] = b.shelf;
  if (!b.photo.empty()) j["photo"] = b.photo;
  if (!b.note.empty()) j["note"] = b.note;
  j["expires_on"] = b.expires_on;
  j["days_left"] = b.days_left;
  j["status"] = b.status;
  j["created_by"] = b.created_by;
  j["created_at"] = b.created_at;
  j["updated_at"] = b.updated_at;
  if (!b.pours.empty()) j["pours"] = b.pours;
  j["left"] = unitLabel(b.unit, b.remaining);
  // The test keeps a zero initial from being divided by; 7 of 20 shots gives 0.35.
  j["ratio"] = b.initial > 0 ? double(b.remaining) / double(b.initial) : 0.0;
}

// Any unit other than "pct" is labelled as shots.
std::string unitLabel(const std::string& unit, int64_t n) {
  return std::to_string(n) + (unit == "pct" ? "%" : " shot");
}

// Now is turned into a shop date and parsed back, which drops the time of day. Late in the evening
// of the 8th, an expiry on the 10th is still 2 days away.
int daysLeft(const std::string& expiresOn, base::Time now) {
  auto exp = base::ParseShopDate(expiresOn);
  auto today = base::ParseShopDate(base::ShopDate(now));
  if (!exp || !today) return 0;
  return int(duration_cast<days>(*exp - *today).count());
}

// Relies on ParseShopDate accepting what ShopDate writes.
std::string shopDatePlus(base::Time t, int n) {
  return base::ShopDate(*base::ParseShopDate(base::ShopDate(t)) + days(n));
}

// Runs before a registration or edit is written. Fields are changed as it goes, so after a throw
// the input may be partly normalised and should be dropped.
void BottleInput::clean(base::Time now) {
  auto mobile = MobilePhone(phone);
  if (!mobile) throw base::UserInvalid("Số điện thoại khách không đúng");
  phone = *mobile;
  name = base::CleanLine(name);
  // Long numbers are masked before the length check, so the limit of 200 applies to the text that
  // is stored.
  note = MaskLongNumbers(base::CleanLine(note));
  shelf = base::CleanLine(shelf);
  // Raises only a to z, so "a-03" and "A-03" name the same shelf; accented letters stay as typed.
  for (char& c : shelf)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (base::RuneCount(name) > 60 || base::RuneCount(shelf) > 20 || base::RuneCount(note) > 200)
    throw base::UserInvalid("Tên tối đa 60, mã kệ tối đa 20, ghi chú tối đa 200 ký tự");
  if (unit == "pct") {
    // A percent bottle is always out of 100, whatever initial was sent. At least 1 must remain in
    // either unit, so an edit cannot empty a bottle; a pour does that and marks it finished.
    initial = 100;
    if (remaining < 1 || remaining > 100) throw base::UserInvalid("Phần còn lại 1–100%");
  } else if (unit == "shot") {
    if (initial < 1 || initial > 200) throw base::UserInvalid("Số shot của chai 1–200");
    if (remaining < 1 || remaining > initial)
      throw base::UserInvalid("Số shot còn lại 1–" + std::to_string(initial));
  } else {
    throw base::UserInvalid("Chọn đơn vị: % hoặc shot");
  }
  std::string today = base::ShopDate(now);
  if (expires_on.empty()) expires_on = shopDatePlus(now, 90);
  auto start = base::ParseShopDate(expires_on);
  // Formatting the parsed date again must give the same text, which keeps out spellings that would
  // break comparison as strings. The date must fall after the day of now: a registration naming
  // today is refused, while EditBottle passes a time one day earlier and so lets today through.
  if (!start || base::ShopDate(*start) != expires_on || expires_on <= today || *start > twoYearsOn(now))
    throw base::UserInvalid("Hạn gửi phải sau hôm nay, tối đa 2 năm");
}

Bottle GetBottle(db::Store& s, int64_t id) {
  return s.Read([&](db::Reader& r) {
    base::Time now = r.store.now();
    Bottle b;
    {
      // The block ends this statement before the pours are queried.
      db::Stmt q = r.Query(std::string(kBottleColumns) + " WHERE b.id = ?", id);
      if (!q.Next()) throw base::Error(base::ErrNotFound);
      b = bottleRow(q, now);
    }
    // Left joins again, so a pour is listed even when its bill or staff row is not found.
    db::Stmt p = r.Query(
        "SELECT p.id, p.bottle_id, COALESCE(p.order_id,0), COALESCE(o.code,''), p.amount, p.before_qty, p.after_qty,"
        " COALESCE(st.name,''), p.created_at FROM bottle_pours p LEFT JOIN orders o ON o.id = p.order_id"
        " LEFT JOIN staff st ON st.id = p.staff_id WHERE p.bottle_id = ? ORDER BY p.id DESC",
        id);
    while (p.Next())
      b.pours.push_back(Pour{p.Int(0), p.Int(1), p.Int(2), p.Text(3), p.Int(4), p.Int(5), p.Int(6), p.Text(7), p.Text(8)});
    return b;
  });
}

// Builds the WHERE text and its values side by side: each "?" added must have its value pushed in
// the same order, status before phone.
std::vector<Bottle> Bottles(db::Store& s, const BottleFilter& f) {
  base::Time now = s.now();
  std::string today = base::ShopDate(now), week = shopDatePlus(now, 7);
  std::string where;
  std::vector<std::string> args;
  // Active goes by status alone, so bottles past their expiry are included.
  if (f.status.empty() || f.status == "active") {
    where = "b.status = 'active'";
  } else if (f.status == "expiring") {
    where = "b.status = 'active' AND b.expires_on <= ?";
    // There is no lower bound, so bottles already expired are listed along with those due within
    // seven days.
    args.push_back(week);
  } else if (f.status == "expired") {
    where = "b.status = 'active' AND b.expires_on < ?";
    // Strictly before today, in step with daysLeft: a bottle expiring today is not yet expired.
    args.push_back(today);
  } else if (f.status == "finished" || f.status == "removed") {
    where = "b.status = ?";
    args.push_back(f.status);
  } else if (f.status == "all") {
    where = "1";
  } else {
    throw base::UserInvalid("Bộ lọc không đúng");
  }

  std::string phone = std::string(base::TrimSpace(f.phone));
  if (!phone.empty()) {
    // A complete mobile number is matched exactly in the form clean() stores; anything else is
    // taken as the last digits.
    if (auto mobile = MobilePhone(phone)) {
      where += " AND b.phone = ?";
      args.push_back(*mobile);
    } else {
      // Fewer digits would let anyone walk the guest list a thousand numbers at a time.
      std::string tail = digitsOf(phone);
      if (tail.size() < 4) throw base::UserInvalid("Nhập số điện thoại hoặc ít nhất 4 số cuối");
      where += " AND substr(b.phone, -" + std::to_string(tail.size()) + ") = ?";
      // A negative start makes substr count from the end, so "5678" compares the last four
      // characters. Only the digit count goes into the SQL text; the digits are bound.
      args.push_back(tail);
    }
  }
  return s.Read([&](db::Reader& r) {
    std::vector<Bottle> out;
    // The cut at 500 comes after sorting, so the bottles dropped are those with the latest expiry.
    db::Stmt q = r.Query(std::string(kBottleColumns) + " WHERE " + where + " ORDER BY b.expires_on, b.id DESC LIMIT 500");
    // Statement parameters are numbered from 1, the vector from 0.
    for (size_t i = 0; i < args.size(); ++i) q.Bind(int(i + 1), args[i]);
    while (q.Next()) out.push_back(bottleRow(q, now));
    return out;
  });
}

// The old name is read in the same transaction that replaces it, so the one returned is the one
// this call displaced. The bottle may have any status, and updated_at does not change.
std::string SetBottlePhoto(db::Store& s, int64_t id, const std::string& file) {
  return s.Write([&](db::Tx& tx) {
    auto former = tx.QueryText("SELECT photo FROM stored_bottles WHERE id = ?", id);
    if (!former) throw base::Error(base::ErrNotFound);
    tx.Exec("UPDATE stored_bottles SET photo = ? WHERE id = ?", file, id);
    return *former;
  });
}

}  // namespace brimvex::bar
