// The demo bar: a spirits category, two guests' bottles kept from bills paid in cash and one open
// tab, written in the demo seeding's transaction through the bills', shifts' and menu's own writes.
#include "features/bar/demo.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/time.h"
#include "db/audit.h"
#include "features/bills/orders.h"
#include "features/bills/writes.h"
#include "features/catalogue/menu.h"
#include "features/shifts/shifts.h"

namespace brimvex::bar {
namespace {

using nlohmann::json;
using namespace std::chrono;

// The shop date n calendar months after the shop date of t (the 31st falls back to the month's last).
std::string shopMonthsOn(base::Time t, int n) {
  year_month_day d{floor<days>(t + base::kShopOffset)};
  year_month_day later = d.year() / d.month() / d.day() + months(n);
  if (!later.ok()) later = later.year() / later.month() / last;
  return base::ShopDate(sys_days(later) - base::kShopOffset);
}

std::string shopDaysOn(base::Time t, int n) { return base::ShopDate(t + days(n)); }

int64_t categoryTx(db::Tx& tx, const std::string& name, int sort) {
  if (auto id = tx.QueryInt("SELECT id FROM categories WHERE name = ? AND system = '' AND deleted = 0 ORDER BY id LIMIT 1", name))
    return *id;
  return catalogue::createCategoryTx(tx, name, "bar", sort);
}

int64_t itemTx(db::Tx& tx, int64_t category, const std::string& name, int64_t price, int sort) {
  if (auto id = tx.QueryInt("SELECT id FROM items WHERE category_id = ? AND name = ? AND deleted = 0 ORDER BY id LIMIT 1",
                            category, name))
    return *id;
  int64_t id = catalogue::createItemTx(tx, category, name, price, sort);
  catalogue::setItemStationTx(tx, id, "bar");
  return id;
}

constexpr int64_t kDemoFloat = 1000000;

struct DemoBottle {
  const char* phone;
  const char* guest;
  const char* unit;
  int64_t initial, remaining;
  const char* shelf;
};

}  // namespace

void seedDemoBarTx(db::Tx& tx) {
  if (tx.QueryInt("SELECT COUNT(*) FROM stored_bottles").value_or(0) > 0) return;
  auto owner = tx.QueryInt("SELECT id FROM staff WHERE role = 'owner' ORDER BY id LIMIT 1");
  if (!owner) return;
  const int64_t staff = *owner;
  const base::Time t = tx.store.now();
  const std::string now = base::ts(t);

  int64_t spirits = categoryTx(tx, "Rượu", 60);
  struct Item {
    const char* name;
    int64_t price;
  };
  constexpr Item kItems[] = {{"Chivas Regal 18", 1850000}, {"Johnnie Walker Black Label", 1150000}, {"Whisky (shot)", 120000}};
  int64_t items[std::size(kItems)];
  for (size_t i = 0; i < std::size(kItems); ++i) items[i] = itemTx(tx, spirits, kItems[i].name, kItems[i].price, int(i));

  // The bills are paid in cash into the open shift, or one opened with its float as a shop's morning
  // is: a shift without opening cash would ask for it at every sign-in.
  int64_t shift = shifts::currentOrNewShiftTx(tx, staff, kDemoFloat);

  const DemoBottle kBottles[] = {{"0912345678", "Anh Tuấn", "pct", 100, 60, "A-03"},
                                 {"0987654321", "Chị Hoa", "shot", 20, 7, "B-11"}};
  const std::string expiry[] = {shopMonthsOn(t, 2), shopDaysOn(t, 2)};
  for (size_t i = 0; i < std::size(kBottles); ++i) {
    const DemoBottle& b = kBottles[i];
    const Item& sold = kItems[i];
    int64_t bill = bills::openOrderTx(tx, 0, staff);
    int64_t line = bills::insertLineTx(tx, {.order_id = bill,
                                            .item_id = items[i],
                                            .name = sold.name,
                                            .station = "bar",
                                            .unit_price = sold.price,
                                            .staff = staff});
    bills::closePaidInCashTx(tx, bill, sold.price, staff, shift);

    tx.Exec(
        "INSERT INTO stored_bottles(phone, name, item_id, item_name, order_id, order_item_id, unit, initial, remaining,"
        " shelf, expires_on, status, created_by, created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,'active',?,?,?)",
        std::string(b.phone), std::string(b.guest), items[i], std::string(sold.name), bill, line, std::string(b.unit),
        b.initial, b.remaining, std::string(b.shelf), expiry[i], staff, now, now);
    int64_t bottle = tx.LastInsertId();
    std::string left = std::to_string(b.remaining) + (std::string(b.unit) == "pct" ? "%" : " shot");
    std::string masked = "***" + std::string(b.phone).substr(6);
    db::auditTx(tx, staff, std::nullopt, "bottle_add", bill,
                json{{"bottle_id", bottle},
                     {"item", sold.name},
                     {"summary", std::string("Gửi ") + sold.name + " (còn " + left + "), kệ " + b.shelf + ", hạn " +
                                     expiry[i] + ", khách " + masked}});
  }

  // The first guest is back at the bar with a tab; the notes say what is held, never a card number.
  const DemoBottle& guest = kBottles[0];
  int64_t tab = bills::openOrderTx(tx, 0, staff);
  bills::nameBillTx(tx, tab, guest.guest);
  tx.Exec(
      "INSERT INTO bar_tabs(order_id, name, phone, id_note, preauth_note, opened_by, opened_at) VALUES(?,?,?,?,?,?,?)",
      tab, std::string(guest.guest), std::string(guest.phone), std::string("Giữ CCCD"),
      std::string("Visa ***4242 giữ 2.000.000đ"), staff, now);
  db::auditTx(tx, staff, std::nullopt, "tab_open", tab,
              json{{"summary", std::string("Mở tab ") + guest.guest}, {"customer_id", nullptr}, {"id_note", true}, {"preauth", true}});
}

}  // namespace brimvex::bar
