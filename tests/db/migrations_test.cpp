// The schema scripts: a fresh database, a second open, and upgrades over existing rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/conn.h"
#include "db/migrations.h"
#include "db/store.h"
#include "testkit/testkit.h"

namespace brimvex::db {
namespace {

// The number of the last script, wherever its folder; ScriptsAreNumberedInOrder holds them to 1…n.
const int64_t kLatest = int64_t(migrations::files().size());

// Collects the first column of each row as text and ignores further columns, so the queries here
// join several fields with ||. NULL becomes "<null>", which keeps it apart from an empty text. No
// rows give an empty vector, which is what the checks for zero size rely on.
std::vector<std::string> Column(Conn& c, const std::string& sql) {
  std::vector<std::string> out;
  Stmt s = c.Query(sql);
  while (s.Next()) out.push_back(s.IsNull(0) ? "<null>" : s.Text(0));
  return out;
}

// A COUNT(*) is never negative, so -1 marks a query that gave no value and cannot pass for a real
// count of zero.
int64_t Count(Store& s, const std::string& sql) {
  return s.Read([&](Reader& r) { return r.QueryInt(sql).value_or(-1); });
}

// Builds a database by hand up to `upto`, as an older program would have left it.
void BuildUpTo(const std::string& path, int64_t upto) {
  auto db = Database::Open(path);
  // The setting belongs to this connection and SQLite ignores a change to it inside a transaction,
  // so it is made before the first BEGIN.
  db->ExecScript("PRAGMA foreign_keys=ON;");
  // The ledger has to exist before the loop, which adds one row per script. The version is its
  // primary key, so two scripts with the same number make the second insert fail.
  db->ExecScript(
      "CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, "
      "applied_at TEXT NOT NULL DEFAULT (datetime('now')))");
  auto files = migrations::files();
  // Text order equals number order only because the numbers are padded with zeros to four digits.
  // The break below depends on it: the first script above the limit ends the loop, and all that
  // follow are higher still.
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.name < b.name; });
  for (const auto& f : files) {
    // The part before the first underscore is the version: a name starting "0012_" gives "0012",
    // which stoll reads as 12.
    int64_t version = std::stoll(std::string(f.name.substr(0, f.name.find('_'))));
    if (version > upto) break;
    // The script and its ledger row share one transaction, so the file never holds a schema change
    // without its version or a version without its change.
    db->ExecScript("BEGIN");
    db->ExecScript(std::string(f.data));
    // This row makes the later Store::Open treat the script as done. Without it the open would run
    // the script again over tables that already exist.
    db->Exec("INSERT INTO schema_migrations(version) VALUES(?)", version);
    db->ExecScript("COMMIT");
  }
}

// After sorting, the script at index i must carry number i + 1, so a gap, a duplicate or a start
// at 0 fails at the first name out of step. BuildUpTo and kLatest both rest on this numbering.
TEST(Migrations, ScriptsAreNumberedInOrder) {
  auto files = migrations::files();
  ASSERT_FALSE(files.empty());
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.name < b.name; });
  for (size_t i = 0; i < files.size(); ++i) {
    std::string name(files[i].name);
    EXPECT_EQ(std::stoll(name.substr(0, 4)), int64_t(i + 1)) << name;
    EXPECT_EQ(name[4], '_') << name;
    // The runner wraps each script in its own transaction.
    std::string upper(files[i].data);
    // Upper case lets one search catch any spelling of the keyword. The search is for plain text,
    // so the word also counts inside a comment or a longer identifier such as committed_at.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(upper.find("COMMIT"), std::string::npos) << name;
    EXPECT_EQ(upper.find("PRAGMA"), std::string::npos) << name;
  }
}

TEST(Migrations, FreshStoreHasTheWholeSchema) {
  testkit::TestStore ts;
  EXPECT_EQ(ts->SchemaVersion(), kLatest);

  // Tables, triggers and indexes the shop's rules rely on; the features' own scripts add theirs.
  const std::vector<std::string> tables = {
      "settings", "staff", "shifts", "areas", "tables", "categories", "items", "option_groups",
      "options", "item_option_groups", "orders", "order_items", "payments", "audit_log",
      "display_pairings", "outbox", "sessions", "auth_failures", "promotions", "order_promos",
      "reservations", "channels", "channel_prices", "loyalty_tiers", "customers", "customer_points",
      "clock_entries", "buffet_packages", "ingredients", "suppliers", "stock_ins", "stocktakes",
      "stocktake_lines", "stock_moves", "recipe_lines", "cash_categories", "cash_entries",
      "tax_groups", "qr_sessions", "qr_requests", "owner_devices", "remote_approvals", "bank_txns",
      "einvoices", "ai_usage", "idempotency_keys", "fraud_findings", "assistant_log", "rate_plans",
      "time_sessions", "time_segments", "feedback", "bar_tabs", "stored_bottles", "bottle_pours",
      "etax_submissions", "paid_bill_counts", "paid_days", "kiosk_devices", "payment_prints", "paid_bill_items",
      "paid_item_days", "paid_bill_parts", "paid_part_days", "paid_bill_methods", "paid_method_days", "paid_bill_money",
      "paid_money_days", "paid_bill_names", "paid_name_days", "paid_bill_promos", "paid_promo_days"};
  // Name and type must both match, so a view or an index with the name of an expected table does
  // not count.
  auto has = [&](Reader& r, const char* type, const std::string& name) {
    return r.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type=? AND name=?", type, name) == 1;
  };
  ts->Read([&](Reader& r) {
    for (const auto& t : tables) EXPECT_TRUE(has(r, "table", t)) << t;
    EXPECT_EQ(Column(r, "SELECT name FROM sqlite_temp_master WHERE type='table'").size(), 0u);
    for (const char* trigger : {"audit_log_no_delete", "audit_log_no_update", "stock_moves_no_delete",
                                "stock_moves_no_update", "paid_bill_changed", "paid_bill_counted", "paid_bill_deleted",
                                "paid_bill_inserted", "paid_bill_uncounted", "paid_line_changed", "paid_line_deleted",
                                "paid_line_inserted"})
      EXPECT_TRUE(has(r, "trigger", trigger)) << trigger;
    for (const char* idx : {"orders_one_open_per_table", "orders_daily_no", "payments_order", "payments_shift",
                            "payments_created", "payments_pending", "outbox_ref", "clock_entries_one_open"})
      EXPECT_TRUE(has(r, "index", idx)) << idx;

    EXPECT_EQ(Column(r, "PRAGMA foreign_key_check").size(), 0u);
    EXPECT_EQ(Column(r, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});

    // Seeded reference rows.
    EXPECT_EQ(Column(r, "SELECT name || ':' || commission_bp || ':' || sort FROM channels ORDER BY id"),
              (std::vector<std::string>{"GrabFood:2500:0", "ShopeeFood:2500:1", "Xanh SM Ngon:2000:2"}));
    // The seeded categories are checked by count alone, so a renamed one passes here while an
    // added or removed one fails.
    EXPECT_EQ(r.QueryInt("SELECT COUNT(*) FROM cash_categories"), 8);
    // The inner query sorts before group_concat joins the rows, so the expected text also fixes
    // the sort order of the groups, not just their rates.
    EXPECT_EQ(r.QueryText("SELECT group_concat(code || ':' || vat_bp || ':' || pit_bp, ',') FROM "
                          "(SELECT * FROM tax_groups ORDER BY sort)"),
              "fnb:300:150,goods:100:50,service:500:200,other:200:100");
    // The LEFT JOIN keeps a tier that has no promotion. Joining text with NULL gives NULL in
    // SQLite, so COALESCE puts "-" in place of the missing promotion: the first tier reads
    // "Bạc:0:0:100:-" instead of vanishing into a NULL.
    EXPECT_EQ(Column(r,
                     "SELECT t.name || ':' || t.threshold || ':' || t.discount_pct || ':' || t.earn_pct || ':' || "
                     "COALESCE(p.name || '/' || p.source || '/' || p.active, '-') "
                     "FROM loyalty_tiers t LEFT JOIN promotions p ON p.id = t.promotion_id ORDER BY t.sort"),
              (std::vector<std::string>{"Bạc:0:0:100:-", "Vàng:2000000:3:120:Hạng Vàng/tier/1",
                                        "Kim cương:5000000:5:150:Hạng Kim cương/tier/1"}));
    // The birthday promotion is seeded switched off (active 0) but stackable (1), with its 10
    // percent already filled in, so a new shop grants nothing until someone turns it on.
    EXPECT_EQ(r.QueryText("SELECT active || ':' || stackable || ':' || config FROM promotions WHERE "
                          "source='birthday'"),
              "0:1:{\"value_type\":\"percent\",\"value\":10}");
  });
}

// Pins the default values a new shop starts with. A change to a seed in the scripts has to be
// matched in this list.
TEST(Migrations, SeededSettings) {
  testkit::TestStore ts;
  const std::vector<std::pair<std::string, std::string>> want = {
      {"shop_name", "Quán của tôi"},
      {"shop_address", ""},
      {"shop_phone", ""},
      {"receipt_footer", "Cảm ơn quý khách, hẹn gặp lại!"},
      {"bank_bin", ""},
      {"bank_account", ""},
      {"account_name", ""},
      {"printers", "[]"},
      {"service_mode", "table"},
      {"blind_count", "1"},
      {"drawer_enabled", "1"},
      {"drawer_pin", "0"},
      {"telegram_token", ""},
      {"telegram_enabled", "1"},
      {"zalo_enabled", "1"},
      {"weight_rounding", "1000"},
      {"fraud_alert", "high"},
      {"fraud_short_min", "50000"},
      {"asst_questions", "1"},
      {"asst_actions", "0"},
  };
  // A missing key reads as an empty optional, which equals no string, so each comparison also
  // proves that the row was seeded at all.
  ts->Read([&](Reader& r) {
    for (const auto& [key, value] : want)
      EXPECT_EQ(r.QueryText("SELECT value FROM settings WHERE key=?", key), value) << key;
    // No owner yet: the wizard stays open.
    EXPECT_FALSE(r.QueryText("SELECT value FROM settings WHERE key='setup_done'").has_value());
  });
}

// Opens one file twice and compares the ledger and the seeded rows. The first store is closed at
// the end of its block, so the second open starts from what is on disk.
TEST(Migrations, SecondOpenAppliesNothing) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  std::string applied;
  {
    auto s = Store::Open(path);
    // An owner's edit must survive: seeds never overwrite.
    s->Write([](Tx& tx) { tx.Exec("UPDATE settings SET value='Quán Gió' WHERE key='shop_name'"); });
    // Joins the time stamps of all applied scripts into one text. A script recorded anew at the
    // second open would change its stamp or lengthen the text.
    applied = s->Read([](Reader& r) { return *r.QueryText("SELECT group_concat(applied_at) FROM schema_migrations"); });
  }
  auto s = Store::Open(path);
  EXPECT_EQ(s->SchemaVersion(), kLatest);
  // One ledger row per script. This also catches a repeated run within the same second, where the
  // stamps alone could look alike.
  EXPECT_EQ(Count(*s, "SELECT COUNT(*) FROM schema_migrations"), kLatest);
  EXPECT_EQ(s->Read([](Reader& r) { return *r.QueryText("SELECT group_concat(applied_at) FROM schema_migrations"); }),
            applied);
  // Seeds inserted a second time would show as six channels here, or as more than the three
  // promotions below: two for the tiers and one for birthdays.
  EXPECT_EQ(Count(*s, "SELECT COUNT(*) FROM channels"), 3);
  EXPECT_EQ(Count(*s, "SELECT COUNT(*) FROM promotions"), 3);
  EXPECT_EQ(s->Read([](Reader& r) { return r.QueryText("SELECT value FROM settings WHERE key='shop_name'"); }),
            "Quán Gió");
}

// Rows written by an older program before the scripts that change their tables.
TEST(Migrations, UpgradeFromVersion3FillsOldRows) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  // Stops after script 3, so the rows below go into the tables as they were then: payments has no
  // shift or status yet, and order_items no sent_at.
  BuildUpTo(path, 3);
  {
    auto db = Database::Open(path);
    // The rows cover the branches of the later backfills: lines that are new, sent and done,
    // orders on two days, and payments whose order has a shift (order 1, shift 7) or none (order
    // 3). The parents come first because foreign keys are on.
    db->ExecScript(R"sql(
      PRAGMA foreign_keys=ON;
      INSERT INTO staff(id, name, role, pin_hash) VALUES (1, 'Chủ', 'owner', 'x');
      INSERT INTO shifts(id, opened_by) VALUES (7, 1);
      INSERT INTO orders(id, code, kind, shift_id, opened_by) VALUES
        (1, '20261218-0001', 'takeaway', 7, 1),
        (2, '20261218-0002', 'takeaway', 7, 1),
        (3, '20261219-0001', 'takeaway', NULL, 1);
      INSERT INTO categories(id, name) VALUES (1, 'Cà phê');
      INSERT INTO items(id, category_id, name, price) VALUES (1, 1, 'Đen đá', 20000);
      INSERT INTO order_items(id, order_id, item_id, name, station, unit_price, qty, status, created_by, created_at)
        VALUES (1, 1, 1, 'Đen đá', 'bar', 20000, 1, 'new', 1, '2026-12-18T01:00:00Z'),
               (2, 1, 1, 'Đen đá', 'bar', 20000, 2, 'sent', 1, '2026-12-18T01:01:00Z'),
               (3, 2, 1, 'Đen đá', 'bar', 20000, 1, 'done', 1, '2026-12-18T01:02:00Z');
      INSERT INTO payments(id, order_id, method, amount, received, created_by, created_at)
        VALUES (5, 1, 'cash', 60000, 100000, 1, '2026-12-18T02:00:00Z'),
               (6, 3, 'transfer', 20000, NULL, 1, '2026-12-19T02:00:00Z');
      INSERT INTO audit_log(staff_id, action, order_id) VALUES (1, 'order_open', 1);
    )sql");
  }
  auto s = Store::Open(path);
  EXPECT_EQ(s->SchemaVersion(), kLatest);
  s->Read([](Reader& r) {
    EXPECT_EQ(Column(r, "SELECT COALESCE(sent_at, '<null>') FROM order_items ORDER BY id"),
              (std::vector<std::string>{"<null>", "2026-12-18T01:01:00Z", "2026-12-18T01:02:00Z"}));
    // The daily number starts again each day: the two orders coded for the 18th get 1 and 2, and
    // the one for the 19th gets 1.
    EXPECT_EQ(Column(r, "SELECT daily_no FROM orders ORDER BY id"), (std::vector<std::string>{"1", "2", "1"}));
    // Payment 5 takes shift 7 from its order. The order of payment 6 has no shift, so that payment
    // shows "-" and is kept all the same. Both old payments get status 'ok', since they count as
    // received.
    EXPECT_EQ(Column(r, "SELECT id || ':' || method || ':' || amount || ':' || COALESCE(received, '-') || ':' || "
                        "COALESCE(shift_id, '-') || ':' || status || ':' || created_at FROM payments ORDER BY id"),
              (std::vector<std::string>{"5:cash:60000:100000:7:ok:2026-12-18T02:00:00Z",
                                        "6:transfer:20000:-:-:ok:2026-12-19T02:00:00Z"}));
    // This database already has an owner, so the upgrade marks the setup as done. A fresh store
    // has no such row.
    EXPECT_EQ(r.QueryText("SELECT value FROM settings WHERE key='setup_done'"), "1");
    EXPECT_EQ(Column(r, "PRAGMA foreign_key_check").size(), 0u);
  });
}

TEST(Migrations, UpgradeMovesSingleChatTelegramSettings) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  // At version 11 the settings hold one Telegram chat in a key of its own, and a queued message
  // names neither a channel nor a chat.
  BuildUpTo(path, 11);
  {
    auto db = Database::Open(path);
    db->ExecScript(R"sql(
      INSERT INTO settings(key, value) VALUES ('telegram_chat_id', '-100123'),
        ('telegram_report_time', '22:30'), ('telegram_shift_msgs', '0');
      INSERT INTO outbox(kind, ref, text) VALUES ('daily', 'daily:2026-12-18', 'Báo cáo');
    )sql");
  }
  auto s = Store::Open(path);
  s->Read([](Reader& r) {
    // The single id becomes a JSON list with one object. It stays a quoted string, so the leading
    // minus and all digits are kept as written.
    EXPECT_EQ(r.QueryText("SELECT value FROM settings WHERE key='telegram_chats'"), R"([{"id":"-100123"}])");
    // The report time and the shift switch move to keys without the Telegram prefix and keep their
    // values: "22:30" must not fall back to a default.
    EXPECT_EQ(r.QueryText("SELECT value FROM settings WHERE key='notify_report_time'"), "22:30");
    EXPECT_EQ(r.QueryText("SELECT value FROM settings WHERE key='notify_shift_msgs'"), "0");
    // The old keys have to be gone after the move, so that no setting exists in two places with
    // values that can drift apart.
    EXPECT_EQ(r.QueryInt("SELECT COUNT(*) FROM settings WHERE key IN "
                         "('telegram_chat_id','telegram_report_time','telegram_shift_msgs')"),
              0);
    // A message queued before the upgrade must still go out. It gets the channel and the chat id
    // from the old setting, stays pending and starts with no parts sent.
    EXPECT_EQ(r.QueryText("SELECT channel || ':' || chat_id || ':' || status || ':' || parts_sent FROM outbox"),
              "telegram:-100123:pending:0");
  });
}

// The two rebuilds of payments keep every row, and 0034 keeps the bank transaction links.
TEST(Migrations, PaymentRebuildsKeepRows) {
  // A starting version, and whether a bank transaction points at the payment. Version 33 stops
  // right before script 0034, so the link is in place when that script rebuilds the table.
  struct Case {
    int64_t from;
    bool bank_link;
  };
  for (Case c : {Case{14, false}, Case{33, true}}) {
    SCOPED_TRACE("from version " + std::to_string(c.from));
    // Both passes insert the same ids, so each needs a folder and a database of its own.
    testkit::TempDir dir;
    std::string path = dir.file("brimvex.db");
    BuildUpTo(path, c.from);
    {
      auto db = Database::Open(path);
      // Gives every column of the payment a value except received, which stays NULL, so a column
      // left out of the copy shows up in the comparison. The four time stamps differ by an hour
      // each, so a swap between them shows too.
      db->ExecScript(R"sql(
        PRAGMA foreign_keys=ON;
        INSERT INTO staff(id, name, role, pin_hash) VALUES (1, 'Chủ', 'owner', 'x'), (2, 'Lan', 'cashier', 'y');
        INSERT INTO shifts(id, opened_by) VALUES (3, 2);
        INSERT INTO orders(id, code, kind, shift_id, opened_by, status) VALUES
          (9, '20261218-0001', 'takeaway', 3, 2, 'paid');
        INSERT INTO payments(id, order_id, method, amount, received, created_by, created_at, shift_id, status,
                             verified_via, note, matched_at, matched_by, resolved_at, resolved_by)
          VALUES (41, 9, 'transfer', 55000, NULL, 2, '2026-12-18T03:00:00Z', 3, 'pending', 'sms',
                  'VCB 123', '2026-12-18T04:00:00Z', 1, '2026-12-18T05:00:00Z', 1);
      )sql");
      // With foreign keys on, SQLite deletes the rows of a parent table before dropping it, so a
      // careless rebuild of payments could clear or break a link like this one from 77 to 41.
      if (c.bank_link)
        db->ExecScript(
            "PRAGMA foreign_keys=ON;"
            "INSERT INTO bank_txns(id, provider, txn_id, amount, received_at, status, order_id, payment_id) "
            "VALUES (77, 'sepay', 'T1', 55000, '2026-12-18T03:00:05Z', 'matched', 9, 41);");
    }
    auto s = Store::Open(path);
    EXPECT_EQ(s->SchemaVersion(), kLatest);
    s->Read([&](Reader& r) {
      // Any NULL turns the whole joined text into NULL, so one lost value fails the comparison.
      // Only received is wrapped in COALESCE, because it is NULL from the start and has to stay
      // so.
      EXPECT_EQ(r.QueryText("SELECT id || '|' || order_id || '|' || method || '|' || amount || '|' || "
                            "COALESCE(received, '-') || '|' || created_by || '|' || created_at || '|' || shift_id || "
                            "'|' || status || '|' || verified_via || '|' || note || '|' || matched_at || '|' || "
                            "matched_by || '|' || resolved_at || '|' || resolved_by FROM payments"),
                "41|9|transfer|55000|-|2|2026-12-18T03:00:00Z|3|pending|sms|VCB 123|2026-12-18T04:00:00Z|1|"
                "2026-12-18T05:00:00Z|1");
      if (c.bank_link) {
        // The payment keeps its id through the rebuild, and the reference to it is neither cleared
        // nor pointed elsewhere.
        EXPECT_EQ(r.QueryInt("SELECT payment_id FROM bank_txns WHERE id=77"), 41);
      }
      // Dropping a table drops its indexes, so a rebuild has to create them again. The condition
      // on tbl_name makes sure they sit on payments and not on another table.
      for (const char* idx : {"payments_order", "payments_shift", "payments_created", "payments_pending"})
        EXPECT_EQ(r.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND tbl_name='payments' AND "
                             "name=?",
                             idx),
                  1)
            << idx;
      // The working copy must have taken over the name payments, with nothing left under its own
      // name.
      EXPECT_EQ(r.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('payments_new')"), 0);
      EXPECT_EQ(Column(r, "SELECT name FROM sqlite_temp_master").size(), 0u);
      EXPECT_EQ(Column(r, "PRAGMA foreign_key_check").size(), 0u);
      EXPECT_EQ(Column(r, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    });
  }
}

// Checks that daily totals are filled in for bills paid before the upgrade and then kept up to
// date as another bill is paid. The expected rows are worked out by hand from the setup.
TEST(Migrations, UpgradeCountsThePaidBillsPerDay) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  BuildUpTo(path, 39);
  {
    auto db = Database::Open(path);
    // Bill 1 is paid at 01:30 shop time on the 19th: 60,000 of lines (one cancelled), 5,000 of
    // promotion, then 10% of the rest. Bill 2 on the 18th: 100,000 less 20,000, through an app at 25%.
    db->ExecScript(R"sql(
      INSERT INTO staff(id, name, role, pin_hash) VALUES (2, 'Lan', 'cashier', 'y');
      INSERT INTO orders(id, code, kind, opened_by, status, closed_at, promo_discount, discount_type, discount_value,
                         commission_bp) VALUES
        (1, '20261219-0001', 'takeaway', 2, 'paid', '2026-12-18T18:30:00Z', 5000, 'percent', 10, 0),
        (2, '20261218-0001', 'takeaway', 2, 'paid', '2026-12-18T03:00:00Z', 0, 'amount', 20000, 2500),
        (3, '20261218-0002', 'takeaway', 2, 'open', NULL, 0, NULL, 0, 0);
      INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, options_json, created_by, created_at,
                              status) VALUES
        (1, 1, 'Trà', 'bar', 30000, 2, '[]', 2, '2026-12-18T18:00:00Z', 'sent'),
        (1, 1, 'Bánh', 'bar', 20000, 1, '[]', 2, '2026-12-18T18:00:00Z', 'cancelled'),
        (2, 1, 'Lẩu', 'bar', 100000, 1, '[]', 2, '2026-12-18T02:00:00Z', 'sent'),
        (3, 1, 'Trà', 'bar', 30000, 1, '[]', 2, '2026-12-18T04:00:00Z', 'new');
      INSERT INTO payments(order_id, method, amount, created_by, created_at) VALUES
        (1, 'cash', 49500, 2, '2026-12-18T18:30:00Z'), (2, 'transfer', 80000, 2, '2026-12-18T03:00:00Z');
      INSERT INTO order_promos(order_id, promotion_id, name, label, amount) VALUES (1, 7, 'Giờ vàng', '-5.000', 5000);
    )sql");
  }
  auto s = Store::Open(path);
  ASSERT_EQ(s->SchemaVersion(), kLatest);
  // Each call is a read of its own, so the same query can be run again after the write below and
  // sees the new totals.
  auto kept = [&](const char* sql) { return s->Read([&](Reader& r) { return Column(r, sql); }); };
  // day, staff, channel, bills, items, subtotal, promotion, manual and loyalty parts, revenue, commission
  const char* parts =
      "SELECT day||' '||staff_id||' '||channel_id||' '||bills||' '||items||' '||subtotal||' '||promo||' '||manual||"
      "' '||redeem||' '||revenue||' '||commission FROM paid_part_days ORDER BY day";
  const char* names = "SELECT day||' '||name||' '||bills||' '||qty||' '||amount FROM paid_name_days ORDER BY day, name";
  // Bill 1: 60,000 less 5,000 promotion is 55,000, 10% of that is 5,500, which leaves 49,500. Bill
  // 2: 100,000 less 20,000 is 80,000, and 25% of that is 20,000 commission. Closing at 18:30 UTC
  // is 01:30 shop time, so bill 1 belongs to the 19th. Open bill 3 is missing.
  EXPECT_EQ(kept(parts), (std::vector<std::string>{"2026-12-18 2 0 1 1 100000 0 20000 0 80000 20000",
                                                   "2026-12-19 2 0 1 2 60000 5000 5500 0 49500 0"}));
  // The amounts come to the same revenue as above, split by how it was paid: 80,000 by transfer
  // and 49,500 in cash.
  EXPECT_EQ(kept("SELECT day||' '||method||' '||bills||' '||payments||' '||amount FROM paid_method_days ORDER BY day"),
            (std::vector<std::string>{"2026-12-18 transfer 1 1 80000", "2026-12-19 cash 1 1 49500"}));
  EXPECT_EQ(kept("SELECT day||' '||bills||' '||amount FROM paid_money_days ORDER BY day"),
            (std::vector<std::string>{"2026-12-18 1 80000", "2026-12-19 1 49500"}));
  // The cancelled Bánh line has no row. Trà counts as one bill with quantity 2, so 2 times 30,000
  // gives 60,000 before any discount.
  EXPECT_EQ(kept(names), (std::vector<std::string>{"2026-12-18 Lẩu 1 1 100000", "2026-12-19 Trà 1 2 60000"}));
  // A promotion is filed under the shop day of its bill, with the name and amount stored on the
  // order.
  EXPECT_EQ(kept("SELECT day||' '||promotion_id||' '||name||' '||bills||' '||amount FROM paid_promo_days"),
            (std::vector<std::string>{"2026-12-19 7 Giờ vàng 1 5000"}));
  // These two are kept as functions because the same totals are read before and after bill 3 is
  // paid.
  auto days = [&] {
    return s->Read([](Reader& r) {
      return Column(r, "SELECT day || ' ' || bills || ' ' || revenue || ' ' || commission FROM paid_days ORDER BY day");
    });
  };
  auto dishes = [&] {
    return s->Read([](Reader& r) {
      return Column(r, "SELECT day || ' ' || item_id || ' ' || bills || ' ' || amount FROM paid_item_days ORDER BY day");
    });
  };
  EXPECT_EQ(days(), (std::vector<std::string>{"2026-12-18 1 80000 20000", "2026-12-19 1 49500 0"}));
  EXPECT_EQ(dishes(), (std::vector<std::string>{"2026-12-18 1 1 100000", "2026-12-19 1 1 60000"}));
  // Bills paid after the upgrade count on their own day.
  s->Write([](Tx& tx) {
    // Only the order row changes here, so the totals have to follow from the update itself. 05:00
    // UTC is noon shop time, still the 18th.
    tx.Exec("UPDATE orders SET status='paid', closed_at='2026-12-18T05:00:00Z' WHERE id=3");
  });
  // Bill 3 adds its 30,000 to the 80,000 of that day. It carries no commission rate, so the
  // commission stays at 20,000, and the 19th is untouched.
  EXPECT_EQ(days(), (std::vector<std::string>{"2026-12-18 2 110000 20000", "2026-12-19 1 49500 0"}));
  // Both lines of the 18th refer to item 1, so they add up under it: 100,000 and 30,000 give
  // 130,000 over two bills.
  EXPECT_EQ(dishes(), (std::vector<std::string>{"2026-12-18 1 2 130000", "2026-12-19 1 1 60000"}));
  EXPECT_EQ(kept(parts), (std::vector<std::string>{"2026-12-18 2 0 2 2 130000 0 20000 0 110000 20000",
                                                   "2026-12-19 2 0 1 2 60000 5000 5500 0 49500 0"}));
  // By name the same two lines stay apart, since one was sold as Lẩu and the other as Trà.
  EXPECT_EQ(kept(names), (std::vector<std::string>{"2026-12-18 Lẩu 1 1 100000", "2026-12-18 Trà 1 1 30000",
                                                   "2026-12-19 Trà 1 2 60000"}));
}

TEST(Migrations, PaymentMethodCheckAfterRebuilds) {
  testkit::TestStore ts;
  // The staff member and the order must exist first. Otherwise a payment could be refused for a
  // missing parent, which is a constraint error too and would hide what the method check does.
  ts->Write([](Tx& tx) {
    tx.Exec("INSERT INTO staff(id, name, role, pin_hash) VALUES (1, 'Chủ', 'owner', 'x')");
    tx.Exec("INSERT INTO orders(id, code, kind, opened_by) VALUES (1, '20261218-0001', 'takeaway', 1)");
  });
  const std::vector<std::pair<std::string, bool>> cases = {
      {"cash", true},  {"vietqr", true},  {"transfer", true}, {"card", true},      {"deposit", true},
      {"app", true},   {"momo", true},    {"zalopay", true},  {"vnpay", true},     {"shopeepay", true},
      {"bitcoin", false}, {"", false},
  };
  for (const auto& [method, ok] : cases) {
    // Stays true unless the write throws, so an accepted method and a refused one are told apart
    // without reading the table.
    bool inserted = true;
    try {
      // Each method has a write of its own, so a refusal rolls back that insert alone and the loop
      // goes on.
      ts->Write([&](Tx& tx) {
        tx.Exec("INSERT INTO payments(order_id, method, amount, created_by) VALUES (1, ?, 1000, 1)", method);
      });
    } catch (const DbError& e) {
      // Only a broken constraint counts as a refusal; another database error, such as a wrong
      // column name, fails the test here.
      EXPECT_TRUE(IsConstraint(e)) << e.what();
      inserted = false;
    }
    EXPECT_EQ(inserted, ok) << method;
  }
}

TEST(Migrations, AppendOnlyTriggers) {
  testkit::TestStore ts;
  // True only when the statement fails with the triggers' own "append-only" message. A statement
  // that succeeds gives false, and so does one that fails for another reason, so a typing error in
  // the SQL cannot pass as protection.
  auto refused = [&](const std::string& sql) {
    try {
      ts->Write([&](Tx& tx) { tx.Exec(sql); });
    } catch (const DbError& e) {
      return std::string(e.what()).find("append-only") != std::string::npos;
    }
    return false;
  };
  // SQLite triggers fire per row, so both tables need a row before the refusals below can mean
  // anything.
  ts->Write([](Tx& tx) {
    tx.Exec("INSERT INTO audit_log(id, action) VALUES (1, 'test')");
    // Unchained rows may still be updated (the chain fills their hash).
    tx.Exec("UPDATE audit_log SET detail='{\"a\":1}' WHERE id=1");
    // Setting the hash seals the row. The update is still allowed because the row has no hash
    // before it, so the detail has to be written first.
    tx.Exec("UPDATE audit_log SET hash='abc' WHERE id=1");
    tx.Exec("INSERT INTO ingredients(id, name, unit) VALUES (1, 'Sữa', 'ml')");
    tx.Exec("INSERT INTO stock_moves(at, ingredient_id, type, qty, stock_after) VALUES ('t', 1, 'adjust', 5, 5)");
  });
  // The same kind of update as the one that passed above, now refused because the row carries a
  // hash.
  EXPECT_TRUE(refused("UPDATE audit_log SET detail='{}' WHERE id=1"));
  EXPECT_TRUE(refused("DELETE FROM audit_log"));
  // Stock moves have no such open phase: this row was never sealed by anything, yet it can be
  // neither changed nor deleted.
  EXPECT_TRUE(refused("UPDATE stock_moves SET qty=6"));
  EXPECT_TRUE(refused("DELETE FROM stock_moves"));
  // The row is still there with its first detail, so the refused statements had no partial effect.
  EXPECT_EQ(Count(*ts, "SELECT COUNT(*) FROM audit_log WHERE detail='{\"a\":1}'"), 1);
}

}  // namespace
}  // namespace brimvex::db
