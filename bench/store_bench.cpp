// The floor for every write path: one audited write transaction through the store against a bare
// insert transaction on a connection with the same pragmas.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "bare_commit.h"
#include "bench_support.h"
#include "db/audit.h"
#include "db/store.h"

using namespace brimvex;

namespace {

using bench::FreshPath;

void BM_AuditedWrite(benchmark::State& state) {
  auto s = db::Store::Open(FreshPath("audited"));
  int64_t n = 0;
  for (auto _ : state) {
    s->Write([&](db::Tx& tx) {
      tx.Exec("INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
              "bench_key", std::to_string(++n));
      db::auditTx(tx, 0, std::nullopt, "settings", 0, nlohmann::json{{"summary", "bench"}, {"n", n}});
    });
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AuditedWrite)->Unit(benchmark::kMicrosecond);

void BM_BareInsert(benchmark::State& state) {
  bench::BareWriter db(FreshPath("bare"));
  int64_t n = 0;
  for (auto _ : state) db.commit(++n);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareInsert)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
