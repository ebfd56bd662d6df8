/*
 * Checks the areas and tables of the floor plan: how they are created, edited, sorted, deleted and
 * listed for the till and the admin page. Each test opens its own CatStore, so ids, positions and
 * audit counts start fresh. Calls go in through s, and their effects are read back from the Tables
 * and AdminFloor lists or with SQL. Refusal and Fixed turn a thrown error into text that can be
 * compared, and an empty text stands for a call that went through. Several refused calls are also
 * checked to add no audit row.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/catalogue/floor.h"
#include "features/catalogue/menu_admin.h"
#include "testkit/catalogue_fixture.h"

namespace brimvex::catalogue {
namespace {

using cattest::CatStore;
using cattest::Fixed;
using cattest::Refusal;

std::string Id(int64_t id) { return std::to_string(id); }

TEST(Floor, TillTablesAndPlainCreates) {
  CatStore db;
  db::Store& s = *db;
  int64_t garden = CreateArea(s, "Sân vườn", 1);
  // Created second but with sort 0, so its tables must come before the garden's; within the hall,
  // B1 (0) precedes B2 (1) for the same reason.
  int64_t hall = CreateArea(s, "Trong nhà", 0);
  int64_t g1 = CreateTable(s, garden, "V1", 6, 0);
  int64_t h2 = CreateTable(s, hall, "B2", 4, 1);
  int64_t h1 = CreateTable(s, hall, "B1", 2, 0);
  int64_t off = CreateTable(s, hall, "B9", 2, 2);
  db.Sql("UPDATE tables SET active = 0 WHERE id = " + Id(off) + "; UPDATE tables SET timed = 1 WHERE id = " + Id(g1) +
         ";");
  int64_t bill = db.Bill(h2);
  // A paid bill does not occupy the table: h1 must list no order_id, while h2 carries its open
  // bill.
  db.Bill(h1, "paid");

  auto tables = Tables(s);
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].id, h1);
  EXPECT_EQ(tables[1].id, h2);
  EXPECT_EQ(tables[2].id, g1);
  EXPECT_EQ(tables[0].area, "Trong nhà");
  EXPECT_EQ(tables[0].seats, 2);
  EXPECT_FALSE(tables[0].order_id.has_value());
  EXPECT_EQ(tables[1].order_id, bill);
  // Unset fields are left out of the till's JSON instead of being sent as null or false.
  nlohmann::json j = tables;
  EXPECT_FALSE(j[0].contains("order_id"));
  EXPECT_FALSE(j[0].contains("timed"));
  EXPECT_EQ(j[1]["order_id"], bill);
  EXPECT_EQ(j[2]["timed"], true);
  EXPECT_EQ(j[2]["area_id"], garden);
}

TEST(Floor, AreasSaveRenameAndDelete) {
  CatStore db;
  db::Store& s = *db;
  int64_t a = SaveArea(s, 0, "  Tầng   1 ", db.owner);
  int64_t b = SaveArea(s, 0, "Tầng 1", db.owner);  // areas may share a name
  EXPECT_EQ(db.LastAction(), "floor");
  EXPECT_EQ(db.LastDetail()["summary"], "Khu vực Tầng 1");
  EXPECT_EQ(db.Text("SELECT name FROM areas WHERE id=" + Id(a)), "Tầng 1");
  EXPECT_EQ(db.Int("SELECT sort FROM areas WHERE id=" + Id(b)), 1);
  EXPECT_EQ(SaveArea(s, b, "Tầng 2", db.owner), b);
  EXPECT_EQ(Refusal([&] { SaveArea(s, 0, " ", db.owner); }), "invalid: Nhập tên khu vực");
  EXPECT_EQ(Fixed([&] { SaveArea(s, 4040, "Ma", db.owner); }), "not found");

  int64_t never = SaveArea(s, 0, "Trống", db.owner);
  int64_t t1 = SaveTable(s, 0, a, "Bàn 1", 4, db.owner);
  int64_t t2 = SaveTable(s, 0, a, "Bàn 2", 4, db.owner);
  EXPECT_EQ(Refusal([&] { DeleteArea(s, a, db.owner); }), "in use: Khu “Tầng 1” còn 2 bàn — xoá bàn trước");
  db.Bill(t1, "paid");
  DeleteTable(s, t1, db.owner);  // deactivated: it has a bill
  DeleteTable(s, t2, db.owner);  // removed
  // Counted after the table deletions, so the + 2 below covers just the two area deletions.
  int64_t rows = db.AuditRows();
  DeleteArea(s, a, db.owner);      // a deactivated table is left: kept as a deleted row
  DeleteArea(s, never, db.owner);  // never had one: removed
  EXPECT_EQ(db.AuditRows(), rows + 2);
  EXPECT_EQ(db.LastDetail()["summary"], "Xoá khu vực Trống");
  EXPECT_EQ(db.Int("SELECT deleted FROM areas WHERE id=" + Id(a)), 1);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM areas WHERE id=" + Id(never)), 0);
  // The row of area a still exists with deleted = 1, but deleting and renaming treat it as
  // missing.
  EXPECT_EQ(Fixed([&] { DeleteArea(s, a, db.owner); }), "not found");
  EXPECT_EQ(Fixed([&] { SaveArea(s, a, "Hồi sinh", db.owner); }), "not found");
  auto floor = AdminFloor(s);
  ASSERT_EQ(floor.size(), 1u);
  EXPECT_EQ(floor[0].name, "Tầng 2");
}

TEST(Floor, TableRulesAndMessages) {
  CatStore db;
  db::Store& s = *db;
  int64_t a = SaveArea(s, 0, "Trong nhà", db.owner);
  int64_t b = SaveArea(s, 0, "Sân", db.owner);
  int64_t gone = SaveArea(s, 0, "Cũ", db.owner);
  DeleteArea(s, gone, db.owner);
  int64_t t = SaveTable(s, 0, a, "Bàn  VIP", 0, db.owner);
  EXPECT_EQ(db.Int("SELECT seats FROM tables WHERE id=" + Id(t)), 4);  // 0 seats save as 4
  EXPECT_EQ(db.LastDetail()["summary"], "Bàn Bàn VIP");
  int64_t rows = db.AuditRows();
  struct Case {
    std::string name;
    int64_t area;
    int seats;
    std::string want;
  };
  // Seats stop at 100, which is saved further down, so 101 is refused. The last name clashes with
  // “Bàn VIP” although it lacks accents and capitals and aims at a different area.
  std::vector<Case> cases = {
      {"  ", a, 4, "invalid: Nhập tên bàn"},
      {"Bàn 2", a, 101, "invalid: Số ghế không hợp lệ"},
      {"Bàn 2", 9999, 4, "invalid: Chọn khu vực"},
      {"Bàn 2", gone, 4, "invalid: Chọn khu vực"},
      {"ban vip", b, 4, "invalid: Đã có bàn “Bàn VIP”"},  // unique across every area
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal([&] { SaveTable(s, 0, c.area, c.name, c.seats, db.owner); }), c.want) << c.name;
  }
  EXPECT_EQ(db.AuditRows(), rows);
  int64_t t2 = SaveTable(s, 0, a, "Bàn 2", 100, db.owner);
  EXPECT_EQ(db.Int("SELECT sort FROM tables WHERE id=" + Id(t2)), 1);
  int64_t n = SaveTable(s, 0, b, "Bàn 3", -3, db.owner);
  // Two checks in one number: sort * 10 + seats = 0 * 10 + 4. Positions are counted per area, so
  // the first table of b gets 0, and -3 seats save as 4.
  EXPECT_EQ(db.Int("SELECT sort FROM tables WHERE id=" + Id(n)) * 10 + db.Int("SELECT seats FROM tables WHERE id=" + Id(n)),
            4);
  // Editing keeps its own name and may move the table to another area.
  EXPECT_EQ(SaveTable(s, t, b, "BÀN VIP", 8, db.owner), t);
  EXPECT_EQ(db.Int("SELECT area_id FROM tables WHERE id=" + Id(t)), b);
  EXPECT_EQ(Fixed([&] { SaveTable(s, 7777, a, "Ma", 4, db.owner); }), "not found");
  // A deactivated table's name is free again.
  DeleteTable(s, t2, db.owner);
  EXPECT_EQ(Fixed([&] { SaveTable(s, 0, a, "Bàn 2", 4, db.owner); }), "");
}

TEST(Floor, DeletingTablesKeepsTheirBills) {
  CatStore db;
  db::Store& s = *db;
  int64_t a = SaveArea(s, 0, "Trong nhà", db.owner);
  int64_t busy = SaveTable(s, 0, a, "B1", 4, db.owner);
  int64_t paid = SaveTable(s, 0, a, "B2", 4, db.owner);
  int64_t fresh = SaveTable(s, 0, a, "B3", 4, db.owner);
  int64_t carded = SaveTable(s, 0, a, "B4", 4, db.owner);
  db.Bill(busy);
  db.Bill(paid, "paid");
  // B4 has no bill, but this session row refers to it, which is enough to turn the deletion into a
  // deactivation.
  db.Sql("INSERT INTO qr_sessions(id, table_id, created_at, last_at) VALUES('q1', " + Id(carded) +
         ", '2026-03-01T08:00:00Z', '2026-03-01T08:00:00Z');");

  auto floor = AdminFloor(s);
  ASSERT_EQ(floor[0].tables.size(), 4u);
  EXPECT_TRUE(floor[0].tables[0].busy);
  EXPECT_FALSE(floor[0].tables[1].busy);

  int64_t rows = db.AuditRows();
  EXPECT_EQ(Refusal([&] { DeleteTable(s, busy, db.owner); }),
            "in use: B1 đang có khách — thanh toán hoặc chuyển bàn trước");
  DeleteTable(s, paid, db.owner);
  DeleteTable(s, fresh, db.owner);
  DeleteTable(s, carded, db.owner);  // other records name it: kept, deactivated
  EXPECT_EQ(db.AuditRows(), rows + 3);
  EXPECT_EQ(db.LastDetail()["summary"], "Xoá bàn B4");
  EXPECT_EQ(db.Int("SELECT active FROM tables WHERE id=" + Id(paid)), 0);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM tables WHERE id=" + Id(fresh)), 0);
  EXPECT_EQ(db.Int("SELECT active FROM tables WHERE id=" + Id(carded)), 0);
  EXPECT_EQ(Fixed([&] { DeleteTable(s, paid, db.owner); }), "not found");
  EXPECT_EQ(AdminFloor(s)[0].tables.size(), 1u);
  EXPECT_EQ(Tables(s).size(), 1u);
}

// A bill opened between the check and the write must leave the table, and the log, untouched.
TEST(Floor, BillOpenedDuringDeleteRefusesIt) {
  // Both ways a deletion can end are tried: a table with a past bill would be deactivated, one
  // without would be removed. Either way the new bill must be noticed.
  for (bool hadBills : {true, false}) {
    CatStore db;
    db::Store& s = *db;
    int64_t a = SaveArea(s, 0, "Trong nhà", db.owner);
    int64_t t = SaveTable(s, 0, a, "B1", 4, db.owner);
    if (hadBills) db.Bill(t, "paid");
    // The check and the write are called separately here so that a bill can be opened between
    // them. The write receives a use that is out of date by then and must still refuse.
    TableUse use = deleteTableCheck(s, t);
    EXPECT_EQ(use.bills, hadBills ? 1 : 0);
    db.Bill(t);  // someone seats guests meanwhile
    int64_t rows = db.AuditRows();
    EXPECT_EQ(Refusal([&] { deleteTableWrite(s, t, use, db.owner); }),
              "in use: Bàn đang có hoá đơn mở, không xoá được");
    EXPECT_EQ(db.AuditRows(), rows);
    EXPECT_EQ(db.Int("SELECT active FROM tables WHERE id=" + Id(t)), 1);
  }
}

TEST(Floor, ReorderAreasAndTables) {
  CatStore db;
  db::Store& s = *db;
  int64_t a = SaveArea(s, 0, "A", db.owner);
  int64_t b = SaveArea(s, 0, "B", db.owner);
  int64_t t1 = SaveTable(s, 0, a, "1", 4, db.owner);
  int64_t t2 = SaveTable(s, 0, a, "2", 4, db.owner);
  // The place in the list becomes the position, so b and t2 move to the front.
  Reorder(s, "areas", {b, a});
  Reorder(s, "tables", {t2, t1});
  auto floor = AdminFloor(s);
  EXPECT_EQ(floor[0].id, b);
  EXPECT_EQ(floor[1].tables[0].id, t2);
  nlohmann::json j = floor;
  // Area b has no tables; its JSON must still hold an empty array.
  EXPECT_TRUE(j[0]["tables"].is_array());
  EXPECT_EQ(j[1]["tables"][0]["busy"], false);
}

}  // namespace
}  // namespace brimvex::catalogue
