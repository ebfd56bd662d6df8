// The cash book over a year: PnLFor of 2026 over 200,000 paid bills (thirteen sales reports, one per
// month and one for the total, with the cash-book and stock figures of each column), and the book
// of the whole year over 20,000 entries (the newest 2,000 listed, the totals over all of them).
#include <benchmark/benchmark.h>

#include <random>

#include "bench_support.h"
#include "features/cashbook/cashbook.h"
#include "features/cashbook/pnl.h"

using namespace brimvex;

namespace {

constexpr int kBills = 200'000;
constexpr int kEntries = 20'000;

db::Store& yearShop() {
  static std::unique_ptr<db::Store> store = [] {
    auto s = db::Store::Open(bench::FreshPath("cashbook-year"));
    s->Write([](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO staff(id, name, role, pin_hash) VALUES(1, 'Lan', 'cashier', '-');"
          "INSERT INTO categories(id, name) VALUES(1, 'Đồ uống');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê', 25000);"
          "INSERT INTO suppliers(id, name) VALUES(1, 'Sữa');");
      std::mt19937 rng(11);
      std::uniform_int_distribution<int64_t> second(0, 365LL * 86400 - 1);
      base::Time start = *base::ParseRFC3339("2025-12-31T17:00:00Z");
      auto at = [&] { return base::ts(start + std::chrono::seconds(second(rng))); };
      for (int i = 0; i < kBills; ++i) {
        std::string t = at();
        // Written open and then paid, so the database counts each bill on its day once.
        tx.Exec("INSERT INTO orders(code, kind, status, opened_by, opened_at) VALUES(?, 'takeaway', 'open', 1, ?)",
                "B" + std::to_string(i), t);
        int64_t bill = tx.LastInsertId();
        tx.Exec("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at)"
                " VALUES(?, 1, 'Cà phê', 'bar', 25000, 2, 'sent', 1, ?)",
                bill, t);
        tx.Exec("INSERT INTO payments(order_id, method, amount, created_by, created_at) VALUES(?, 'cash', 50000, 1, ?)",
                bill, t);
        tx.Exec("UPDATE orders SET status='paid', closed_at=? WHERE id=?", t, bill);
      }
      std::uniform_int_distribution<int64_t> category(3, 6);
      for (int i = 0; i < kEntries; ++i) {
        bool supplier = i % 10 == 0;
        tx.Exec("INSERT INTO cash_entries(at, kind, category_id, amount, method, staff_id, supplier_id, voided_at)"
                " VALUES(?, ?, ?, ?, 'transfer', 1, ?, ?)",
                at(), i % 7 == 0 ? "income" : "expense", i % 7 == 0 ? 8 : supplier ? 7 : category(rng),
                10000 + i, supplier ? std::optional<int64_t>(1) : std::nullopt,
                i % 50 == 0 ? std::optional<std::string>("2026-12-31T00:00:00Z") : std::nullopt);
        if (i % 40 == 0) tx.Exec("INSERT INTO stock_ins(at, supplier_id, total, staff_id) VALUES(?, 1, 300000, 1)", at());
      }
    });
    return s;
  }();
  return *store;
}

void BM_PnLForAYear(benchmark::State& state) {
  db::Store& s = yearShop();
  for (auto _ : state) benchmark::DoNotOptimize(cashbook::PnLFor(s, {"2026-01-01", "2026-12-31"}));
}
BENCHMARK(BM_PnLForAYear)->Unit(benchmark::kMillisecond);

void BM_CashEntriesOfAYear(benchmark::State& state) {
  db::Store& s = yearShop();
  for (auto _ : state) benchmark::DoNotOptimize(cashbook::CashEntries(s, {"2026-01-01", "2026-12-31"}, 0));
}
BENCHMARK(BM_CashEntriesOfAYear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
