/*
 * Checks the demo shop that SeedDemo writes into an empty database. The first test reads the
 * result through the staff, menu and floor functions, and the next two break the seeding partway,
 * once with a trigger and once with a hook, to show that it is all or nothing. Another one shows
 * that a shop with data of its own is left alone. The last test moves to the bar and uses the
 * seeded bottles, paid bills and tab as live data, with a fixed clock because codes and expiry
 * dates follow the day.
 */
#include <gtest/gtest.h>

#include <functional>

#include "features/setup/demo.h"
#include "features/setup/hooks.h"
#include "base/errors.h"
#include "features/bar/bottles.h"
#include "features/bar/figures.h"
#include "features/bar/tabs.h"
#include "features/bills/orders.h"
#include "features/catalogue/floor.h"
#include "features/catalogue/menu.h"
#include "features/settings/settings.h"
#include "features/staff/staff.h"
#include "testkit/clock.h"
#include "testkit/testkit.h"

namespace brimvex::setup {
namespace {

int64_t count(db::Store& s, const std::string& sql) {
  return s.Read([&](db::Reader& r) { return r.QueryInt(sql).value_or(-1); });
}

TEST(SeedDemo, FillsAnEmptyShopWithTheDemoCafe) {
  testkit::TestStore s;
  SeedDemo(*s);
  EXPECT_EQ(settings::setting(*s, "setup_done"), "1");
  // The PINs printed by the -demo help text.
  for (auto [role, pin] : {std::pair{"owner", "4058"}, {"cashier", "5384"}, {"waiter", "9713"}}) {
    // The demo has one person for each of the three roles, so the role is enough to find the id.
    auto id = s->Read([&](db::Reader& r) { return r.QueryInt("SELECT id FROM staff WHERE role = ?", role); });
    ASSERT_TRUE(id) << role;
    EXPECT_EQ(staff::RoleName(staff::Authenticate(*s, *id, pin).role), role);
  }
  auto menu = catalogue::Menu(*s);
  // The café's three categories and the bar's spirits.
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[3].name, "Rượu");
  size_t items = 0;
  for (const auto& c : menu) items += c.items.size();
  EXPECT_EQ(items, 15u);
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM option_groups"), 4);
  // The positions here and below follow the order in which the demo menu is listed, so moving a
  // category or an item in the demo means changing these indexes.
  const catalogue::Item& milkTea = menu[1].items[1];
  EXPECT_EQ(milkTea.name, "Trà sữa trân châu");
  ASSERT_EQ(milkTea.groups.size(), 4u);
  EXPECT_EQ(milkTea.groups[3].name, "Topping");
  EXPECT_EQ(milkTea.groups[0].options[1].price_delta, 5000);
  const catalogue::Item& crab = menu[2].items[3];
  EXPECT_EQ(crab.price_mode, "weight");
  EXPECT_EQ(crab.weight_unit, "kg");
  EXPECT_EQ(menu[2].items[4].price_mode, "open");
  EXPECT_EQ(menu[2].items[4].min_price, 100000);
  auto tables = catalogue::Tables(*s);
  ASSERT_EQ(tables.size(), 10u);
  EXPECT_EQ(tables[0].name, "Bàn 1");
  EXPECT_EQ(tables[9].name, "Sân 4");
  EXPECT_EQ(tables[9].area, "Sân ngoài");
}

TEST(SeedDemo, ASeedingCutShortLeavesNothingAndTheNextStartSeedsItAll) {
  testkit::TestStore s;
  // The trigger aborts the seeding at one particular table, when earlier tables have already been
  // inserted. The empty counts below then prove a rollback and not merely an early stop.
  s.Sql("CREATE TRIGGER cut BEFORE INSERT ON tables WHEN NEW.name = 'Sân 2' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_THROW(SeedDemo(*s), std::exception);
  // The strings are pasted behind "FROM", which is why the last one can carry its own WHERE. A
  // setup_done left behind would make the next start skip the seeding.
  for (const char* what : {"staff", "categories", "items", "option_groups", "areas", "tables",
                           "settings WHERE key='setup_done'"})
    EXPECT_EQ(count(*s, std::string("SELECT COUNT(*) FROM ") + what), 0) << what;

  s.Sql("DROP TRIGGER cut");
  // SeedDemo returns true when it has filled the shop and false when it found something there, so
  // the second call must change nothing.
  EXPECT_TRUE(SeedDemo(*s));
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM staff"), 3);
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM tables"), 10);
  EXPECT_FALSE(SeedDemo(*s));
}

TEST(SeedDemo, TheHooksSeedInsideTheDemosTransactionAndAThrowUndoesAllOfIt) {
  testkit::TestStore s;
  bool refuse = true;
  int64_t staffSeen = -1;
  // The hook holds refuse and staffSeen by reference, so one registered hook serves both runs: it
  // throws in the first and inserts its area in the second.
  HooksOf(*s).seedDemoTx.push_back([&](db::Tx& tx) {
    // Counted through the transaction itself, which sees the café's rows before they are
    // committed.
    staffSeen = tx.QueryInt("SELECT COUNT(*) FROM staff").value_or(-1);
    if (refuse) throw std::runtime_error("no room");
    tx.Exec("INSERT INTO areas(name) VALUES('Khu của hook')");
  });
  EXPECT_THROW(SeedDemo(*s), std::exception);
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM staff"), 0);

  refuse = false;
  EXPECT_TRUE(SeedDemo(*s));
  EXPECT_EQ(staffSeen, 3) << "the café is seeded first";
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM areas WHERE name='Khu của hook'"), 1);
}

TEST(SeedDemo, LeavesAShopWithAnythingInItAlone) {
  struct Case {
    const char* name;
    std::function<void(db::Store&)> prepare;
  } cases[] = {
      {"a category", [](db::Store& st) { catalogue::CreateCategory(st, "Món", "bar", 0); }},
      // A real shop that chose the empty menu: an owner and no categories.
      {"an owner and an empty menu", [](db::Store& st) { staff::CreateStaff(st, "Chị Hoa", "owner", "2580"); }},
      {"a finished setup", [](db::Store& st) { settings::setSetting(st, "setup_done", "1"); }},
  };
  for (const auto& c : cases) {
    testkit::TestStore s;
    c.prepare(*s);
    // Counted after the preparation, because one case already has an owner. The seeding must leave
    // that number as it is.
    int64_t staff = count(*s, "SELECT COUNT(*) FROM staff");
    SeedDemo(*s);
    EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM staff"), staff) << c.name;
    EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM tables"), 0) << c.name;
    EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM staff WHERE role='owner' AND name='Chủ quán'"), 0) << c.name;
  }
}


// The demo bar is read and changed by the bar's own operations, as if the till had written it.
TEST(SeedDemo, TheDemoBarIsWhatTheBarReadsAndPours) {
  testkit::TestStore s;
  // The last day of the year is chosen with care: the expiry dates cross into the next year, and
  // two months on there is no day 31.
  testkit::FakeClock clock(base::ParseRFC3339("2026-12-31T02:00:00Z").value());  // 09:00 shop time
  s->SetClock(clock);
  ASSERT_TRUE(SeedDemo(*s));

  auto bottles = bar::Bottles(*s, {"", "all"});
  ASSERT_EQ(bottles.size(), 2u);
  // Expiry first: the shots bottle is due in two days, the other two months on (no 31 February).
  const bar::Bottle& shots = bottles[0];
  const bar::Bottle& pct = bottles[1];
  EXPECT_EQ(shots.phone, "0987654321");
  EXPECT_EQ(shots.unit, "shot");
  EXPECT_EQ(shots.initial, 20);
  EXPECT_EQ(shots.remaining, 7);
  EXPECT_EQ(shots.shelf, "B-11");
  EXPECT_EQ(shots.expires_on, "2027-01-02");
  // From 31 December to 2 January is two days.
  EXPECT_EQ(shots.days_left, 2);
  EXPECT_EQ(pct.unit, "pct");
  EXPECT_EQ(pct.initial, 100);
  EXPECT_EQ(pct.remaining, 60);
  EXPECT_EQ(pct.shelf, "A-03");
  EXPECT_EQ(pct.expires_on, "2027-02-28");
  for (const auto& b : bottles) {
    EXPECT_EQ(b.created_by, "Chủ quán") << b.id;
    EXPECT_EQ(b.status, "active") << b.id;
    // The bottle leads back to the bill it was sold on, which must be fully paid and hold just
    // that one line.
    bills::Order sold = bills::GetOrder(*s, b.order_id);
    EXPECT_EQ(sold.status, "paid") << b.id;
    // The first nine characters of the code are the shop's date and a dash.
    EXPECT_EQ(sold.code.substr(0, 9), "20261231-") << b.id;
    EXPECT_EQ(sold.due, 0) << b.id;
    EXPECT_EQ(sold.paid, sold.total) << b.id;
    ASSERT_EQ(sold.items.size(), 1u) << b.id;
    EXPECT_EQ(sold.items[0].id, b.order_item_id) << b.id;
    EXPECT_EQ(sold.items[0].status, "sent") << b.id;
  }
  // The bills went into an open shift that has its float, so no sign-in is asked for one.
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM shifts WHERE closed_at IS NULL AND opening_cash = 1000000"), 1);
  // A second shift opened on the side, without a float, would show up here.
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM shifts WHERE opening_cash = 0"), 0);
  EXPECT_EQ(bills::GetOrder(*s, pct.order_id).total, 1850000);
  EXPECT_EQ(bills::GetOrder(*s, shots.order_id).total, 1150000);
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM items WHERE name = 'Whisky (shot)' AND price = 120000"), 1);

  auto stats = bar::GetBottleStats(*s);
  EXPECT_EQ(stats.active, 2);
  // The shots bottle with two days left counts as expiring, and the one with two months left does
  // not.
  EXPECT_EQ(stats.expiring, 1);
  EXPECT_EQ(stats.expired, 0);

  auto tabs = bar::OpenTabs(*s);
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].tab.name, "Anh Tuấn");
  // The tab belongs to the same guest as the pct bottle, so the pour below goes from the guest's
  // own bottle to the guest's own tab.
  EXPECT_EQ(tabs[0].tab.phone, pct.phone);
  EXPECT_FALSE(tabs[0].tab.id_note.empty());
  EXPECT_FALSE(tabs[0].tab.preauth_note.empty());
  EXPECT_EQ(tabs[0].items, 0);

  // The guest is served from the kept bottle onto the tab; the sold line holds no second bottle.
  auto poured = bar::PourBottle(*s, pct.id, tabs[0].tab.order_id, 20, 1);
  EXPECT_EQ(poured.after, 40);
  EXPECT_EQ(bills::GetOrder(*s, tabs[0].tab.order_id).items.size(), 1u);
  // The input points at the line that already has its bottle. The line sold one bottle, so the
  // refusal must come from that count.
  bar::BottleInput again{.order_item_id = pct.order_item_id, .phone = pct.phone, .unit = "pct", .remaining = 50};
  try {
    bar::RegisterBottle(*s, 1, again);
    ADD_FAILURE() << "a second bottle from a line of one";
  } catch (const base::UserError& e) {
    EXPECT_STREQ(e.what(), "Đã gửi đủ 1 chai của dòng này");
  }
  // One open bill, numbered after the two paid ones.
  EXPECT_EQ(bills::GetOrder(*s, tabs[0].tab.order_id).daily_no, 3);
  // Two bottles and one tab make three entries. The refused registration adds none.
  EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM audit_log WHERE action IN ('bottle_add', 'tab_open')"), 3);
}

}  // namespace
}  // namespace brimvex::setup
