/*
 * Checks the descriptive data read for a bill and the marks left on its lines once they are
 * printed. The tests build bills in a store, call the function under test, then read the rows back
 * with plain SQL. Marking touches only lines of the named bill, and printing on a backup printer
 * also writes an audit row in the same transaction as the mark. Plain marking of sent items leaves
 * the audit log alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/bills/bill_meta.h"
#include "features/catalogue/floor.h"
#include "features/catalogue/menu.h"
#include "testkit/catalogue_fixture.h"

using namespace brimvex;
using brimvex::cattest::CatStore;
using brimvex::cattest::Fixed;

namespace {

std::string Id(int64_t id) { return std::to_string(id); }

// Adds one bar item to the catalogue store, so that a test can put lines on a bill without
// building a menu first.
struct BillStore : CatStore {
  int64_t item = 0;
  BillStore() {
    int64_t cat = catalogue::CreateCategory(*store, "Đồ uống", "bar", 0);
    item = catalogue::CreateItem(*store, cat, "Trà đá", 5000, 0);
  }
  std::string Status(int64_t line) { return Text("SELECT status FROM order_items WHERE id=" + Id(line)); }
};

}  // namespace

TEST(BillMeta, PlaceNamesTimesAndPayments) {
  BillStore db;
  db::Store& s = *db;
  int64_t area = catalogue::CreateArea(s, "Trong nhà", 0);
  int64_t table = catalogue::CreateTable(s, area, "Bàn 5", 4, 0);
  int64_t grab = db.Int("SELECT id FROM channels WHERE name = 'GrabFood'");

  int64_t atTable = db.Bill(table, "paid");
  // The bill gets both a table and a tab, to show which name is used. The first payment has no
  // received amount, the second was paid with 50 000 for 30 000.
  db.Sql("UPDATE orders SET closed_at = '2026-03-01T09:30:00Z' WHERE id = " + Id(atTable) + ";"
         "INSERT INTO bar_tabs(order_id, name, opened_at) VALUES(" + Id(atTable) + ", 'Anh Nam', 'x');"
         "INSERT INTO payments(order_id, method, amount, received, created_by) VALUES"
         " (" + Id(atTable) + ", 'transfer', 20000, NULL, " + Id(db.owner) + "),"
         " (" + Id(atTable) + ", 'cash', 30000, 50000, " + Id(db.owner) + ");");
  // The struct keyword keeps this name a type even where a function of the same name hides it.
  struct bills::OrderMeta m = bills::OrderMeta(s, atTable);
  EXPECT_EQ(m.table_name, "Bàn 5");  // the table wins over the tab
  EXPECT_EQ(base::ts(m.opened_at), "2026-03-01T08:00:00Z");
  EXPECT_EQ(base::ts(m.closed_at), "2026-03-01T09:30:00Z");
  ASSERT_EQ(m.payments.size(), 2u);
  EXPECT_EQ(m.payments[0].method, "transfer");
  // A NULL received amount reads as 0.
  EXPECT_EQ(m.payments[0].received, 0);
  EXPECT_EQ(m.payments[1].received, 50000);
  EXPECT_EQ(nlohmann::json(m.payments[1])["amount"], 30000);

  // With no table, the name comes from the tab, after the prefix "Tab".
  int64_t tab = db.Bill(0);
  db.Sql("INSERT INTO bar_tabs(order_id, name, opened_at) VALUES(" + Id(tab) + ", 'Chị Lan', 'x');"
         "UPDATE orders SET opened_at = 'garbage' WHERE id = " + Id(tab) + ";");
  m = bills::OrderMeta(s, tab);
  EXPECT_EQ(m.table_name, "Tab Chị Lan");
  EXPECT_EQ(m.opened_at, base::Time{});  // unreadable time: zero
  EXPECT_EQ(m.closed_at, base::Time{});  // open bill

  struct Case {
    std::string code, customer, want;
  };
  // The channel name comes first, then the app code, then the customer after a dot. An empty part
  // goes together with its separator, so no stray space or dot is left.
  for (const Case& c : std::vector<Case>{{"GF-123", "Minh", "GrabFood GF-123 · Minh"},
                                         {"", "", "GrabFood"},
                                         {"", "Minh", "GrabFood · Minh"}}) {
    int64_t app = db.Bill(0);
    s.Write([&](db::Tx& tx) {
      tx.Exec("UPDATE orders SET channel_id=?, app_code=?, customer_name=? WHERE id=?", grab, c.code, c.customer, app);
    });
    EXPECT_EQ(bills::OrderMeta(s, app).table_name, c.want);
  }
  // No table, tab or channel gives an empty name, not an error; a bill that doesn't exist throws.
  EXPECT_EQ(bills::OrderMeta(s, db.Bill(0)).table_name, "");
  EXPECT_EQ(Fixed([&] { bills::OrderMeta(s, 987654); }), "not found");
}

TEST(SendMarks, OnlyNewLinesOfTheBillAreMarked) {
  BillStore db;
  db::Store& s = *db;
  int64_t bill = db.Bill(0);
  int64_t other = db.Bill(0);
  int64_t fresh = db.Line(bill, db.item);
  // One line per reason to be skipped: this one is past "new", the next belongs to another bill.
  int64_t done = db.Line(bill, db.item, "done");
  int64_t foreign = db.Line(other, db.item);
  int64_t rows = db.AuditRows();
  // An empty list must be harmless: no line changes and nothing is thrown.
  bills::MarkItemsSent(s, bill, {});
  bills::MarkItemsSent(s, bill, {fresh, done, foreign});
  EXPECT_EQ(db.Status(fresh), "sent");
  EXPECT_FALSE(db.Text("SELECT sent_at FROM order_items WHERE id=" + Id(fresh)).empty());
  EXPECT_EQ(db.Status(done), "done");
  EXPECT_EQ(db.Status(foreign), "new");
  EXPECT_EQ(db.AuditRows(), rows);
}

// The audit counts the lines that really changed, not the ids passed in. Of a and b only a was
// still new, so the row says 1 line and b gets no backup printer.
TEST(SendMarks, BackupPrintIsAuditedWithTheLinesItChanged) {
  BillStore db;
  db::Store& s = *db;
  int64_t bill = db.Bill(0);
  int64_t a = db.Line(bill, db.item);
  int64_t b = db.Line(bill, db.item, "sent");
  int64_t rows = db.AuditRows();
  bills::MarkItemsSentBackup(s, bill, {}, "bar", "Quầy", db.owner);
  EXPECT_EQ(db.AuditRows(), rows);  // an empty list writes nothing

  bills::MarkItemsSentBackup(s, bill, {a, b}, "kitchen", "Quầy thu ngân", db.owner);
  EXPECT_EQ(db.Text("SELECT backup_printer FROM order_items WHERE id=" + Id(a)), "Quầy thu ngân");
  EXPECT_EQ(db.Text("SELECT backup_printer FROM order_items WHERE id=" + Id(b)), "");
  EXPECT_EQ(db.LastAction(), "backup_print");
  auto d = db.LastDetail();
  EXPECT_EQ(d["lines"], 1);
  EXPECT_EQ(d["station"], "kitchen");
  EXPECT_EQ(d["printer"], "Quầy thu ngân");
  // The summary has its own word for the kitchen; a station it has no word for, such as "grill"
  // below, appears as it was given.
  EXPECT_EQ(d["summary"], "Máy in BẾP lỗi: 1 món in dự phòng trên “Quầy thu ngân”");
  EXPECT_EQ(db.Int("SELECT staff_id FROM audit_log ORDER BY id DESC LIMIT 1"), db.owner);
  EXPECT_EQ(db.Int("SELECT order_id FROM audit_log ORDER BY id DESC LIMIT 1"), bill);

  int64_t c = db.Line(bill, db.item);
  // The staff id matches nobody, yet the print is still recorded, with a NULL staff_id.
  bills::MarkItemsSentBackup(s, bill, {c}, "grill", "Quầy", 424242);  // unknown staff: no staff on the row
  EXPECT_EQ(db.Int("SELECT staff_id IS NULL FROM audit_log ORDER BY id DESC LIMIT 1"), 1);
  EXPECT_EQ(db.LastDetail()["summary"], "Máy in grill lỗi: 1 món in dự phòng trên “Quầy”");
}

TEST(SendMarks, BackupMarkAndAuditRollBackTogether) {
  BillStore db;
  db::Store& s = *db;
  int64_t bill = db.Bill(0);
  int64_t a = db.Line(bill, db.item);
  // Makes the audit insert fail after the call has begun. If mark and audit were separate writes,
  // the line would stay "sent" with no record of the backup print.
  db.Sql("CREATE TRIGGER audit_fail BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit broken'); END;");
  EXPECT_ANY_THROW(bills::MarkItemsSentBackup(s, bill, {a}, "bar", "Quầy", db.owner));
  EXPECT_EQ(db.Status(a), "new");
  EXPECT_EQ(db.Text("SELECT backup_printer FROM order_items WHERE id=" + Id(a)), "");
}

TEST(LabelMarks, MarksOwnLinesAndAuditsTheBackupList) {
  BillStore db;
  db::Store& s = *db;
  int64_t bill = db.Bill(0);
  int64_t other = db.Bill(0);
  int64_t a = db.Line(bill, db.item);
  int64_t b = db.Line(bill, db.item);
  int64_t foreign = db.Line(other, db.item);
  // The id from the other bill is ignored without an error, and the bill's own line is still
  // marked.
  bills::MarkLabelsPrinted(s, bill, {a, foreign});
  EXPECT_EQ(db.Int("SELECT label_printed FROM order_items WHERE id=" + Id(a)), 1);
  EXPECT_EQ(db.Int("SELECT label_printed FROM order_items WHERE id=" + Id(foreign)), 0);

  // The cup count comes from the caller and is independent of the number of lines: one line here,
  // 3 cups in the audit row. Staff id 0 is stored as NULL.
  bills::MarkLabelsPrintedBackup(s, bill, {b}, 3, "Quầy", 0);
  EXPECT_EQ(db.Int("SELECT label_printed FROM order_items WHERE id=" + Id(b)), 1);
  EXPECT_EQ(db.LastAction(), "backup_print");
  auto d = db.LastDetail();
  EXPECT_EQ(d["station"], "label");
  EXPECT_EQ(d["cups"], 3);
  EXPECT_EQ(d["summary"], "Máy in tem lỗi: 3 ly in danh sách dự phòng trên “Quầy”");
  EXPECT_EQ(db.Int("SELECT staff_id IS NULL FROM audit_log ORDER BY id DESC LIMIT 1"), 1);
}
