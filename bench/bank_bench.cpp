// A statement of 20,000 money-in rows (the most one file may hold) as CSV: BM_ParseStatement reads
// it, BM_ImportStatement reads and applies every row on a fresh store as the import route does (a
// batch of rows to a commit, each row with its outcome; none names a bill, so each is stored
// unmatched). peak_rss_growth_MB is the step's resident peak above the size before it.
#include <benchmark/benchmark.h>

#include <map>

#include "features/printing/routes.h"
#include "features/display/registry.h"
#include "features/bills/order_print.h"
#include "bench_support.h"
#include "features/bank/apply.h"
#include "features/bank/statement.h"
#include "peak_rss.h"
#include "server/server.h"

using namespace brimvex;

namespace {

const std::string& statement() {
  static const std::string csv = [] {
    std::string s = "Ngày giao dịch;Số tiền ghi Nợ;Số tiền ghi Có;Nội dung;Số tham chiếu\n";
    for (int i = 0; i < bank::kMaxStatementTxns; ++i)
      s += "0" + std::to_string(1 + i % 9) + "/03/2026;;" + std::to_string(10 + i % 500) + ".000;chuyen khoan khach " +
           std::to_string(i) + ";FT26" + std::to_string(100000 + i) + "\n";
    return s;
  }();
  return csv;
}

void BM_ParseStatement(benchmark::State& state) {
  bench::ResetHighWater();
  int64_t before = bench::StatusKb("VmRSS:");
  for (auto _ : state) benchmark::DoNotOptimize(bank::ParseStatement("sao-ke.csv", statement()));
  state.counters["peak_rss_growth_MB"] = double(bench::StatusKb("VmHWM:") - before) / 1024;
  state.counters["file_MB"] = double(statement().size()) / (1 << 20);
}
BENCHMARK(BM_ParseStatement)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportStatement(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto store = db::Store::Open(bench::FreshPath("bank-import"));
    auto srv = server::Server::New(*store, "bench", 0);
    bank::ApplyDeps deps{*store, [](const std::string&, int64_t) {},
                         [](const std::string&, const std::string&, const std::string&) { return 0; },
                         srv->state<display::Displays>(), srv->state<printing::Kit>().jobs,
                         srv->state<bills::PrintKit>(),
                         srv->bg};
    bench::ResetHighWater();
    int64_t before = bench::StatusKb("VmRSS:");
    state.ResumeTiming();
    std::map<std::string, int64_t> counts;
    bank::importStatement(deps, bank::ParseStatement("sao-ke.csv", statement()), counts);
    state.PauseTiming();
    state.counters["peak_rss_growth_MB"] = double(bench::StatusKb("VmHWM:") - before) / 1024;
    state.counters["unmatched"] = double(counts["unmatched"]);
    srv.reset();
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportStatement)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
