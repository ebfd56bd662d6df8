// The owner's reports over a year of 200,000 paid bills of five lines (some
// lines cancelled after sending, some paid in two parts): SalesReport and Bills
// of the whole year, and the department reconciliation of one month, each with
// the resident memory it needs at its peak.
#include <benchmark/benchmark.h>

#include "features/reports/dept.h"
#include "features/reports/sales.h"
#include "year_shop.h"

using namespace brimvex;

namespace {

void BM_SalesReportYear(benchmark::State &state) {
  db::Store &s = bench::YearShop();
  bench::Measured(state, [&] {
    benchmark::DoNotOptimize(reports::SalesReport(s, bench::kYear));
  });
}
BENCHMARK(BM_SalesReportYear)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BillsYear(benchmark::State &state) {
  db::Store &s = bench::YearShop();
  bench::Measured(state, [&] {
    benchmark::DoNotOptimize(reports::Bills(s, bench::kYear, {}));
  });
}
BENCHMARK(BM_BillsYear)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeptReconcileMonth(benchmark::State &state) {
  db::Store &s = bench::YearShop();
  bench::Measured(state, [&] {
    benchmark::DoNotOptimize(
        reports::DeptReconcile(s, "2026-03-01", "2026-03-31", 0));
  });
}
BENCHMARK(BM_DeptReconcileMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
