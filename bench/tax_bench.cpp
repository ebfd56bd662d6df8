// The tax figures over 200,000 paid bills a year (two lines each, in two tax groups, paid at random
// moments): TaxReportFor of a quarter (the configuration, one bill listing from 1 January to the
// quarter's end and one grouped line query) and TaxYearFor by months (one listing of the year) over
// 2026; EtaxObligations uncached over 2026 and 2027 on 15 December 2027, what the first reminder or
// dashboard call of every ten minutes costs.
#include <benchmark/benchmark.h>

#include <random>

#include "bench_support.h"
#include "features/tax/estimate.h"
#include "features/tax/etax.h"

using namespace brimvex;

namespace {

constexpr int kBills = 200'000;

// A shop with kBills paid bills in each of the years from 2026.
std::unique_ptr<db::Store> paidYears(const std::string& name, int years) {
  auto s = db::Store::Open(bench::FreshPath(name));
  s->Write([&](db::Tx& tx) {
    tx.ExecScript(
        "INSERT INTO staff(id, name, role, pin_hash) VALUES(1, 'Lan', 'cashier', '-');"
        "INSERT INTO categories(id, name) VALUES(1, 'Đồ uống'), (2, 'Nước đóng chai');"
        "UPDATE categories SET tax_group='goods' WHERE id=2;"
        "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê', 25000), (2, 2, 'Nước suối', 10000);");
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> second(0, 365LL * 86400 - 1);
    base::Time start = *base::ParseRFC3339("2025-12-31T17:00:00Z");
    for (int i = 0; i < kBills * years; ++i) {
      std::string at = base::ts(start + std::chrono::days(365 * (i / kBills)) + std::chrono::seconds(second(rng)));
      // Written open and then paid, so the database counts each bill on its day once.
      tx.Exec("INSERT INTO orders(code, kind, status, opened_by, opened_at) VALUES(?, 'takeaway', 'open', 1, ?)",
              "B" + std::to_string(i), at);
      int64_t bill = tx.LastInsertId();
      tx.Exec("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at)"
              " VALUES(?, 1, 'Cà phê', 'bar', 25000, 2, 'sent', 1, ?), (?, 2, 'Nước suối', 'bar', 10000, 1, 'sent', 1, ?)",
              bill, at, bill, at);
      tx.Exec("INSERT INTO payments(order_id, method, amount, created_by, created_at) VALUES(?, 'cash', 60000, 1, ?)",
              bill, at);
      tx.Exec("UPDATE orders SET status='paid', closed_at=? WHERE id=?", at, bill);
    }
  });
  return s;
}

db::Store& yearShop() {
  static std::unique_ptr<db::Store> store = paidYears("tax-year", 1);
  return *store;
}

void BM_TaxReportQuarter(benchmark::State& state) {
  db::Store& s = yearShop();
  tax::TaxPeriod q3 = tax::NewTaxPeriod("quarter", 2026, 3);
  for (auto _ : state) benchmark::DoNotOptimize(tax::TaxReportFor(s, q3));
}
BENCHMARK(BM_TaxReportQuarter)->Unit(benchmark::kMillisecond);

void BM_TaxYearByMonths(benchmark::State& state) {
  db::Store& s = yearShop();
  for (auto _ : state) benchmark::DoNotOptimize(tax::TaxYearFor(s, 2026, "month"));
}
BENCHMARK(BM_TaxYearByMonths)->Unit(benchmark::kMillisecond);

void BM_EtaxObligationsTwoYears(benchmark::State& state) {
  static std::unique_ptr<db::Store> store = paidYears("tax-two-years", 2);
  base::Time now = *base::ParseRFC3339("2027-12-15T03:00:00Z");
  size_t items = 0;
  for (auto _ : state) items = tax::EtaxObligations(*store, now).size();
  state.counters["items"] = double(items);
}
BENCHMARK(BM_EtaxObligationsTwoYears)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
