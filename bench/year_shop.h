#pragma once
// A year of 2026 with 200,000 paid bills of five lines (one line in forty
// cancelled after sending, one bill in four paid in two parts), built once into
// $TMPDIR/brimvex-bench-cache/reports-year-v<format> and kept; five such years
// (2022 to 2026) in reports-five-years-v<format>; and the step runner that
// reports the resident memory a step needs at its peak.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "base/time.h"
#include "db/store.h"
#include "peak_rss.h"
#include "raw_sqlite.h"

namespace brimvex::bench {

constexpr int kYearFormat = 2;
constexpr int kYearBills = 200'000;
constexpr int kYearLines = 5;

// Fills the tables straight through SQLite (prepared once, no sync): a store
// write per bill would take many minutes. Each bill is written open and then
// paid, so the database counts it on its day once.
inline void FillYears(const std::string &path, int years) {
  sqlite3* db = SqliteOpen(path);
  SqliteExec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; PRAGMA "
                 "foreign_keys=OFF; BEGIN;");
  SqliteExec(db, "INSERT INTO staff(id, name, role, pin_hash) "
                 "VALUES(1,'Lan','cashier','-'), (2,'Minh','waiter','-'),"
                 " (3,'Chủ','owner','-');"
                 "INSERT INTO categories(id, name, station) VALUES(1,'Đồ "
                 "uống','bar'), (2,'Món chính','kitchen');");
  {
    Prepared item(
        db, "INSERT INTO items(id, category_id, name, price) VALUES(?,?,?,?)");
    for (int i = 1; i <= 40; i++)
      item.run(i, i % 2 + 1, "Món " + std::to_string(i), 10000 + 1000 * i);
    Prepared order(db, "INSERT INTO orders(id, code, kind, status, opened_by, "
                       "opened_at, daily_no) "
                       "VALUES(?,?,'takeaway','open',?,?,?)");
    Prepared paid(db, "UPDATE orders SET status='paid', closed_at=? WHERE id=?");
    Prepared line(
        db,
        "INSERT INTO order_items(order_id, item_id, name, station, unit_price, "
        "qty, status, created_by,"
        " created_at, sent_at, done_at, cancelled_at, cancelled_by)"
        " VALUES(?,?,?,?,?,?,?,?,?,NULLIF(?,''),NULLIF(?,''),NULLIF(?,''),?)");
    Prepared pay(db, "INSERT INTO payments(order_id, method, amount, "
                     "created_by, created_at) VALUES(?,?,?,?,?)");
    std::mt19937 rng(31);
    std::uniform_int_distribution<int64_t> second(0, 365LL * 86400 - 1);
    for (int b = 1; b <= kYearBills * years; b++) {
      int year = 2026 - years + 1 + (b - 1) / kYearBills;
      base::Time start = *base::ParseRFC3339(std::to_string(year - 1) + "-12-31T17:00:00Z");
      base::Time closed = start + std::chrono::seconds(second(rng));
      std::string at = base::ts(closed - std::chrono::minutes(20)),
                  paidAt = base::ts(closed);
      int64_t staff = 1 + b % 3;
      order.run(b, "B" + std::to_string(b), staff, at, b % 9999 + 1);
      int64_t total = 0;
      for (int k = 0; k < kYearLines; k++) {
        int item = 1 + int(rng() % 40);
        int64_t price = 10000 + 1000 * item, qty = 1 + int64_t(rng() % 3);
        bool cancelled = rng() % 40 == 0;
        std::string sent = rng() % 25 == 0 ? "" : at;
        std::string done =
            item % 2 == 0 && !sent.empty() && rng() % 10 ? at : "";
        line.run(b, item, "Món " + std::to_string(item),
                 item % 2 + 1 == 1 ? "bar" : "kitchen", price, qty,
                 cancelled      ? "cancelled"
                 : done.empty() ? "sent"
                                : "done",
                 staff, at, sent, done, cancelled ? at : std::string(),
                 Prepared::Null{cancelled ? 1 : 0});
        if (!cancelled)
          total += price * qty;
      }
      if (b % 4 == 0) {
        pay.run(b, "cash", total / 2, 1, paidAt);
        pay.run(b, "transfer", total - total / 2, 1, paidAt);
      } else {
        pay.run(b, b % 3 ? "cash" : "vietqr", total, 1, paidAt);
      }
      paid.run(paidAt, b);
    }
  }
  SqliteExec(db, "COMMIT; PRAGMA journal_mode=WAL;");
  sqlite3_close(db);
}

// The database file of `years` years ending with 2026, built on the first call.
inline std::string YearsShopPath(const std::string &name, int years) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / "brimvex-bench-cache";
  fs::path dir = root / (name + "-v" + std::to_string(kYearFormat));
  if (!fs::exists(dir / "brimvex.db")) {
    fs::path building = root / (name + "-building-v" + std::to_string(kYearFormat));
    fs::remove_all(building);
    fs::create_directories(building);
    std::string path = (building / "brimvex.db").string();
    std::fprintf(stderr, "bench: building %d year(s) of %d bills in %s (once)\n",
                 years, kYearBills, dir.c_str());
    db::Store::Open(path).reset();
    FillYears(path, years);
    fs::rename(building, dir);
  }
  return (dir / "brimvex.db").string();
}

inline std::string YearShopPath() { return YearsShopPath("reports-year", 1); }
inline std::string FiveYearShopPath() { return YearsShopPath("reports-five-years", 5); }

// One store on the year for the whole program.
inline db::Store &YearShop() {
  static std::unique_ptr<db::Store> store = db::Store::Open(YearShopPath());
  return *store;
}

inline const base::Period kYear{"2026-01-01", "2026-12-31"};

template <typename F> void Measured(benchmark::State &state, F &&step) {
  bool reset = ResetHighWater();
  int64_t before = StatusKb("VmRSS:");
  for (auto _ : state)
    step();
  if (reset)
    state.counters["peak_rss_growth_MB"] =
        double(StatusKb("VmHWM:") - before) / 1024;
}

} // namespace brimvex::bench
