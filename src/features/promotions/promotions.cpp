/*
 * Lists, validates, saves and deletes the owner's promotions. SavePromotion runs normPromo first,
 * which cleans the record and has kindConfig check the rule against the menu, then writes the row
 * and its audit entry in one transaction. Deleting marks the row and keeps it, so combos on
 * existing bills can still find their rule. Rows with a non-empty `source` are hidden from the
 * list and answer ErrNotFound on update or delete.
 */
#include "features/promotions/promotions.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/log.h"
#include "db/audit.h"
#include "features/promotions/engine.h"

namespace brimvex::promotions {

using nlohmann::json;

namespace {

constexpr int64_t kMaxMoney = 100'000'000;
// scanPromo reads these columns by position, so a new one belongs at the end or every index after
// it shifts. allPromotions repeats the list and adds `deleted` behind it.
constexpr const char* kColumns =
    "SELECT id, name, kind, active, date_from, date_to, weekdays, time_from, time_to, priority, stackable,"
    " max_per_day, config, source FROM promotions";

bool within(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Throws at the first id that is absent or deleted. An empty list passes, which for a discount
// means every dish.
void checkItems(db::Reader& r, const std::vector<int64_t>& ids) {
  for (int64_t id : ids)
    if (!r.QueryInt("SELECT 1 FROM items WHERE id=? AND deleted=0", id))
      throw base::UserInvalid("Món không tồn tại (id " + std::to_string(id) + ")");
}

void checkCategories(db::Reader& r, const std::vector<int64_t>& ids) {
  for (int64_t id : ids)
    if (!r.QueryInt("SELECT 1 FROM categories WHERE id=? AND deleted=0", id))
      throw base::UserInvalid("Danh mục không tồn tại (id " + std::to_string(id) + ")");
}

void checkValue(const PromoConfig& c) {
  if (c.value_type == "amount") {
    if (!within(c.value, 1, kMaxMoney)) throw base::UserInvalid("Nhập số tiền giảm");
  } else if (c.value_type == "percent") {
    if (!within(c.value, 1, 100)) throw base::UserInvalid("Phần trăm giảm phải từ 1 đến 100");
  } else {
    throw base::UserInvalid("Chọn giảm theo % hoặc số tiền");
  }
}

// Checks the kind's own rule fields and gives the config with only those kept.
PromoConfig kindConfig(db::Reader& r, const std::string& kind, const PromoConfig& c) {
  // Starts blank and receives just the fields of this kind, so values left over from another kind
  // in the edit form are never stored.
  PromoConfig kept;
  if (kind == "discount") {
    checkValue(c);
    checkItems(r, c.item_ids);
    checkCategories(r, c.category_ids);
    kept.value_type = c.value_type;
    kept.value = c.value;
    kept.item_ids = c.item_ids;
    kept.category_ids = c.category_ids;
  } else if (kind == "threshold") {
    checkValue(c);
    if (!within(c.min_total, 1, kMaxMoney) || c.max_discount < 0) throw base::UserInvalid("Nhập tổng hoá đơn tối thiểu");
    kept.value_type = c.value_type;
    kept.value = c.value;
    kept.min_total = c.min_total;
    kept.max_discount = c.max_discount;
  } else if (kind == "bxgy") {
    if (!within(c.buy_qty, 1, 100) || !within(c.get_qty, 1, 100))
      throw base::UserInvalid("Số lượng mua / tặng phải từ 1 đến 100");
    if (c.buy_item_ids.empty() && c.buy_category_ids.empty()) throw base::UserInvalid("Chọn món (hoặc danh mục) phải mua");
    // An omitted percent is stored as an explicit 100, meaning free; any other value must lie
    // within 1–100.
    int64_t percent = c.get_percent == 0 ? 100 : c.get_percent;
    if (!within(percent, 1, 100)) throw base::UserInvalid("Phần trăm giảm cho món tặng phải từ 1 đến 100");
    checkItems(r, c.buy_item_ids);
    checkItems(r, c.get_item_ids);
    checkCategories(r, c.buy_category_ids);
    checkCategories(r, c.get_category_ids);
    kept.buy_item_ids = c.buy_item_ids;
    kept.buy_category_ids = c.buy_category_ids;
    kept.buy_qty = c.buy_qty;
    kept.get_item_ids = c.get_item_ids;
    kept.get_category_ids = c.get_category_ids;
    kept.get_qty = c.get_qty;
    kept.get_percent = percent;
    kept.repeat = c.repeat;
  } else {  // combo
    // Counts units, not rows: one dish with quantity 2 is enough, one dish with quantity 1 is not.
    int64_t units = 0;
    std::vector<int64_t> items;
    for (const auto& ci : c.combo_items) {
      if (!within(ci.qty, 1, 20)) throw base::UserInvalid("Số lượng món trong combo phải từ 1 đến 20");
      units += ci.qty;
      items.push_back(ci.item_id);
    }
    if (units < 2) throw base::UserInvalid("Combo cần ít nhất 2 món");
    // Runs before the price mode check, so a missing dish is reported as missing and not as one
    // without a fixed price.
    checkItems(r, items);
    for (int64_t id : items)
      if (r.QueryText("SELECT price_mode FROM items WHERE id=?", id).value_or("") != "fixed")
        throw base::UserInvalid("Combo chỉ gồm món giá cố định");
    if (!within(c.combo_price, 1, kMaxMoney)) throw base::UserInvalid("Nhập giá combo");
    // The name is blanked so it never reaches the stored config; Promotions looks up the current
    // one when listing.
    for (const auto& ci : c.combo_items) kept.combo_items.push_back(ComboItem{ci.item_id, ci.qty, ""});
    kept.combo_price = c.combo_price;
  }
  return kept;
}

// An empty date is valid and leaves that end of the range open.
bool validDate(const std::string& d) { return d.empty() || base::ParseShopDate(d).has_value(); }

std::string configText(const PromoConfig& c) {
  // Compact output. The replace handler swaps invalid UTF-8 for a replacement character, where the
  // default handler would throw.
  return json(c).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// Reads the row under the cursor, so the caller must have had a successful Next(). used_today
// stays 0 here and is filled in by Promotions.
Promotion scanPromo(const db::Stmt& q) {
  Promotion p;
  p.id = q.Int(0);
  p.name = q.Text(1);
  p.kind = q.Text(2);
  p.active = q.Int(3) != 0;
  p.date_from = q.Text(4);
  p.date_to = q.Text(5);
  p.weekdays = int(q.Int(6));
  p.time_from = q.Text(7);
  p.time_to = q.Text(8);
  p.priority = int(q.Int(9));
  p.stackable = q.Int(10) != 0;
  p.max_per_day = q.Int(11);
  // Read outside the try block: a config that fails to parse is the one problem that is logged and
  // swallowed here.
  std::string config = q.Text(12);
  p.source = q.Text(13);
  try {
    p.config = json::parse(config).get<PromoConfig>();
  } catch (const std::exception& e) {
    // A damaged rule applies to nothing; the row itself stays listed so the owner can fix it.
    base::Log("promotions: config of promotion {}: {}", p.id, e.what());
    p.config = PromoConfig{};
  }
  return p;
}

// Counts paid bills by the time they were closed, in a range that includes its start and excludes
// its end. DISTINCT keeps a bill with several rows of one promotion at 1. A promotion no bill
// carried today has no entry, so callers must treat absence as 0.
std::map<int64_t, int64_t> promoUsedToday(db::Reader& r) {
  std::string today = base::ShopDate(r.store.now());
  auto [from, to] = base::Period{today, today}.Bounds();
  std::map<int64_t, int64_t> used;
  db::Stmt q = r.Query(
      "SELECT op.promotion_id, COUNT(DISTINCT o.id) FROM order_promos op JOIN orders o ON o.id=op.order_id"
      " WHERE o.status='paid' AND o.closed_at>=? AND o.closed_at<? GROUP BY op.promotion_id",
      from, to);
  while (q.Next()) used[q.Int(0)] = q.Int(1);
  return used;
}

std::vector<Promotion> Promotions(db::Store& s) {
  return s.Read([&](db::Reader& r) {
    std::vector<Promotion> out;
    {
      // The inner block ends this statement before the reader runs the queries below.
      db::Stmt q = r.Query(std::string(kColumns) +
                           " WHERE deleted=0 AND source='' ORDER BY active DESC, priority DESC, id ASC");
      while (q.Next()) out.push_back(scanPromo(q));
    }
    std::map<int64_t, int64_t> used = promoUsedToday(r);
    for (auto& p : out) {
      if (auto u = used.find(p.id); u != used.end()) p.used_today = u->second;
      for (auto& ci : p.config.combo_items)
        ci.name = r.QueryText("SELECT name FROM items WHERE id=?", ci.item_id).value_or("");
    }
    return out;
  });
}

// Changes `p` in place and throws UserInvalid at the first problem. Checks on the record alone
// come first; the rule fields, which need the database, come last.
void normPromo(db::Store& s, Promotion& p) {
  p.name = base::CleanLine(p.name);
  // Measured after cleaning, so a name of blanks does not pass, and in characters, since
  // Vietnamese letters take several bytes each.
  if (p.name.empty() || base::RuneCount(p.name) > 60) throw base::UserInvalid("Nhập tên khuyến mãi (tối đa 60 ký tự)");
  if (KindLabel(p.kind).empty()) throw base::UserInvalid("Loại khuyến mãi không hợp lệ");
  // Both dates are validated before they are compared, because text order equals date order only
  // for well-formed dates.
  if (!validDate(p.date_from) || !validDate(p.date_to) ||
      (!p.date_from.empty() && !p.date_to.empty() && p.date_to < p.date_from))
    throw base::UserInvalid("Khoảng ngày không hợp lệ");
  // An unusable mask is not refused but widened to every day: 0 and 200 both become 127.
  if (p.weekdays < 1 || p.weekdays > 127) p.weekdays = 127;
  // Both ends must be given, as hhmm of an empty text is nullopt. Equal times are refused because
  // ActiveAt would read them as a whole day.
  if (!p.time_from.empty() || !p.time_to.empty()) {
    auto from = hhmm(p.time_from), to = hhmm(p.time_to);
    if (!from || !to || *from == *to)
      throw base::UserInvalid("Khung giờ phải dạng HH:MM, giờ bắt đầu khác giờ kết thúc");
  }
  if (!within(p.priority, -100, 100) || !within(p.max_per_day, 0, 100'000))
    throw base::UserInvalid("Độ ưu tiên hoặc giới hạn mỗi ngày không hợp lệ");
  p.config = s.Read([&](db::Reader& r) { return kindConfig(r, p.kind, p.config); });
}

// Takes the promotion by value, so cleaning it leaves the caller's copy untouched. An id of 0 or
// less inserts; any other must name an existing owner rule. Returns the id of the stored row.
int64_t SavePromotion(db::Store& s, int64_t staff, Promotion p) {
  normPromo(s, p);
  bool fresh = p.id <= 0;
  // An early answer for unknown ids. The UPDATE repeats the condition because the row can be
  // deleted between this read and the write.
  if (!fresh && !s.Read([&](db::Reader& r) {
        return r.QueryInt("SELECT 1 FROM promotions WHERE id=? AND deleted=0 AND source=''", p.id).has_value();
      }))
    throw base::Error(base::ErrNotFound);
  std::string config = configText(p.config);
  return s.Write([&](db::Tx& tx) {
    int64_t id = p.id;
    if (fresh) {
      tx.Exec("INSERT INTO promotions(name, kind, active, date_from, date_to, weekdays, time_from, time_to, priority,"
              " stackable, max_per_day, config) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
              p.name, p.kind, p.active, p.date_from, p.date_to, p.weekdays, p.time_from, p.time_to, p.priority,
              p.stackable, p.max_per_day, config);
      // Taken right after the INSERT, since another insert on the same connection would replace
      // it.
      id = tx.LastInsertId();
    } else if (tx.Exec("UPDATE promotions SET name=?, kind=?, active=?, date_from=?, date_to=?, weekdays=?,"
                       " time_from=?, time_to=?, priority=?, stackable=?, max_per_day=?, config=?"
                       " WHERE id=? AND deleted=0 AND source=''",
                       p.name, p.kind, p.active, p.date_from, p.date_to, p.weekdays, p.time_from, p.time_to,
                       p.priority, p.stackable, p.max_per_day, config, id) == 0) {
      throw base::Error(base::ErrNotFound);
    }
    std::string summary = std::string(fresh ? "Thêm" : "Sửa") + " khuyến mãi " + p.name + " (" + KindLabel(p.kind) +
                          ", " + (p.active ? "đang bật" : "tắt") + ")";
    // Uses the same transaction as the row change, and logs the cleaned rule that was stored, not
    // the one that was sent.
    db::auditTx(tx, staff, std::nullopt, "promotion", 0,
                json{{"promotion_id", id},
                     {"name", p.name},
                     {"kind", p.kind},
                     {"active", p.active},
                     {"config", p.config},
                     {"summary", summary}});
    return id;
  });
}

void DeletePromotion(db::Store& s, int64_t id, int64_t staff) {
  // Fetches the name for the audit entry and, through the source condition, turns loyalty rules
  // away before the write.
  std::string name = s.Read([&](db::Reader& r) {
    auto n = r.QueryText("SELECT name FROM promotions WHERE id=? AND deleted=0 AND source=''", id);
    if (!n) throw base::Error(base::ErrNotFound);
    return *n;
  });
  s.Write([&](db::Tx& tx) {
    // The config stays in the row for allPromotions. Zero changed rows means that another call
    // deleted it after the read above, so no second audit entry is written.
    if (tx.Exec("UPDATE promotions SET deleted=1, active=0 WHERE id=? AND deleted=0", id) == 0)
      throw base::Error(base::ErrNotFound);
    db::auditTx(tx, staff, std::nullopt, "promotion", 0,
                json{{"promotion_id", id}, {"name", name}, {"deleted", true}, {"summary", "Xoá khuyến mãi " + name}});
  });
}

}  // namespace brimvex::promotions
