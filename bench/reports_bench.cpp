// The owner's reports over a year of 200,000 paid bills of five lines (some
// lines cancelled after sending, some paid in two parts): SalesReport and Bills
// of the whole year, the bill list's pages of the year as the report page asks
// for them, and the department reconciliation of one month, each with the
// resident memory it needs at its peak.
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

// The first page of 200 (one more read, to know whether a next page exists)
// and the count of every page; then the page after the hundredth page.
void BM_BillsPageYear(benchmark::State &state) {
  db::Store &s = bench::YearShop();
  reports::BillFilter page{0, "", 201, {}};
  int64_t hundredth = s.Read([](db::Reader &r) {
    return r.QueryInt("SELECT id FROM orders WHERE status='paid' ORDER BY closed_at DESC, id DESC LIMIT 1 OFFSET 19999")
        .value_or(0);
  });
  reports::BillFilter later = page;
  later.after = reports::BillCursorAt(s, hundredth);
  bench::Measured(state, [&] {
    benchmark::DoNotOptimize(reports::Bills(s, bench::kYear, page));
    benchmark::DoNotOptimize(reports::BillCount(s, bench::kYear, page));
    benchmark::DoNotOptimize(reports::Bills(s, bench::kYear, later));
  });
}
BENCHMARK(BM_BillsPageYear)->Unit(benchmark::kMillisecond)->Iterations(5);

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
