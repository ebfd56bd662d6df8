// The owner's dashboard and reports over real HTTP on loopback, on the year of
// 200,000 paid bills: `GET /api/dashboard` of a full day (against the same
// weekday a week before, the server's attention items and the setup checklist),
// `GET /api/reports/summary` of the whole year (with its revenue meter) and the
// year's revenue ledger workbook, each with the resident memory it needs at its
// peak; and the summary of 2026 on a shop of five such years.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "bench_support.h"
#include "year_shop.h"

using namespace brimvex;

namespace {

// The shop's file served to its owner, opened on the first call.
bench::Served *servedOwner(const std::string &file) {
  auto *s = new bench::Served(db::Store::Open(file));
  s->serve(staff::Caller{3, "Chủ", staff::Role::kOwner, true, std::nullopt});
  return s;
}

bench::Served &yearServed() {
  static bench::Served *served = servedOwner(bench::YearShopPath());
  return *served;
}

bench::Served &fiveYearsServed() {
  static bench::Served *served = servedOwner(bench::FiveYearShopPath());
  return *served;
}

// Asks for `path` on one keep-alive connection per run; a wrong status stops
// the benchmark, as its figure would measure an error answer.
void overHTTP(benchmark::State &state, const std::string &path,
              bench::Served &shop = yearServed()) {
  bench::Client c(shop.port);
  std::string answer;
  size_t bytes = 0;
  bench::Measured(state, [&] {
    int status = c.call("GET", path, "", "", answer);
    if (status != 200)
      throw std::runtime_error(path + " answered " + std::to_string(status) +
                               ": " + answer);
    bytes = answer.size();
  });
  state.counters["answer_kB"] = double(bytes) / 1024;
}

constexpr const char *kDashboard = "/api/dashboard?date=2026-12-30";

// The first call of the program fills the e-tax reminder's ten-minute cache
// (the filing obligations of the tax years up to now), which the warm row below
// then reuses.
void BM_DashboardDayCold(benchmark::State &state) {
  overHTTP(state, kDashboard);
}
BENCHMARK(BM_DashboardDayCold)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DashboardDay(benchmark::State &state) { overHTTP(state, kDashboard); }
BENCHMARK(BM_DashboardDay)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SummaryYear(benchmark::State &state) {
  overHTTP(state, "/api/reports/summary?from=2026-01-01&to=2026-12-31");
}
BENCHMARK(BM_SummaryYear)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LedgerYear(benchmark::State &state) {
  overHTTP(state,
           "/api/reports/so-doanh-thu.xlsx?from=2026-01-01&to=2026-12-31");
}
BENCHMARK(BM_LedgerYear)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SummaryYearOfFive(benchmark::State &state) {
  overHTTP(state, "/api/reports/summary?from=2026-01-01&to=2026-12-31",
           fiveYearsServed());
}
BENCHMARK(BM_SummaryYearOfFive)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
