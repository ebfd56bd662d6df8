// Whole bills over HTTP: open a takeaway bill, add 5 lines, pay in cash — 7 requests on one
// keep-alive connection per client, as a signed-in cashier. Compare with store_bench's
// BM_BareInsert: every step here is at least one full-sync write transaction.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "server/server.h"
#include "features/staff/staff.h"
#include "db/store.h"

using namespace brimvex;
using namespace std::chrono_literals;

namespace {

using bench::Client;

// A served shop with five dishes and a signed-in cashier (a real session, not a stand-in).
struct Running : bench::Served {
  std::string token;
  std::vector<std::string> addBody;

  Running() : Served("orders-http") {
    int64_t cashier = staff::CreateStaff(*db, "Thu ngân", "cashier", "2749");
    db->Write([](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar'), (2, 'Món chính', 'kitchen');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000), (2, 1, 'Trà đào', 35000),"
          " (3, 2, 'Cơm gà', 45000), (4, 2, 'Phở bò', 55000), (5, 2, 'Bánh mì', 20000);");
    });
    addBody = bench::AddBodies({1, 2, 3, 4, 5});
    serve();
    token = bench::SignIn(port, cashier, "2749");
  }
};

Running& shop() {
  static Running r;
  return r;
}

// One iteration = one whole bill: 7 requests, 7 write transactions.
void BM_FullBillOverHTTP(benchmark::State& state) {
  Running& r = shop();
  if (r.token.empty()) {
    state.SkipWithError("sign-in failed");
    return;
  }
  Client c(r.port);
  int64_t failures = 0;
  for (auto _ : state) bench::SellBill(c, r.token, r.addBody, failures);
  state.SetItemsProcessed(state.iterations());
  state.counters["requests/s"] = benchmark::Counter(double(state.iterations()) * 7, benchmark::Counter::kIsRate);
  state.counters["failures"] = double(failures);
}
BENCHMARK(BM_FullBillOverHTTP)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
