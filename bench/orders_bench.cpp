// The bill computation on bills of growing size, and adding one line, on a real database file.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "features/bills/orders.h"
#include "db/store.h"

using namespace brimvex;

namespace {

using bench::FreshPath;

// A store with one staff member, a drink with a required size and an optional topping group.
struct Shop {
  std::unique_ptr<db::Store> s;
  int64_t staff = 0, item = 0, size = 0, topping = 0;

  explicit Shop(const std::string& name) : s(db::Store::Open(FreshPath(name))) {
    s->Write([&](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO staff(id, name, role, pin_hash) VALUES(1, 'Lan', 'cashier', '-');"
          "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000);"
          "INSERT INTO option_groups(id, name, min_select, max_select) VALUES(1, 'Size', 1, 1), (2, 'Topping', 0, 2);"
          "INSERT INTO options(id, group_id, name, price_delta) VALUES(1, 1, 'L', 5000), (2, 2, 'Trân châu', 7000);"
          "INSERT INTO item_option_groups(item_id, group_id) VALUES(1, 1), (1, 2);");
    });
    staff = 1;
    item = 1;
    size = 1;
    topping = 2;
  }
};

void BM_GetOrder(benchmark::State& state) {
  Shop shop("getorder-" + std::to_string(state.range(0)));
  int64_t bill = bills::OpenOrder(*shop.s, 0, shop.staff);
  for (int64_t i = 0; i < state.range(0); ++i)
    bills::AddItem(*shop.s, bill, shop.item, 1 + i % 3, {shop.size, shop.topping}, i % 4 ? "" : "ít đá", shop.staff);
  for (auto _ : state) {
    bills::Order o = bills::GetOrder(*shop.s, bill);
    benchmark::DoNotOptimize(o.total);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetOrder)->Arg(5)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_AddItem(benchmark::State& state) {
  Shop shop("additem");
  int64_t bill = bills::OpenOrder(*shop.s, 0, shop.staff);
  for (auto _ : state) {
    int64_t line = bills::AddItem(*shop.s, bill, shop.item, 1, {shop.size, shop.topping}, "", shop.staff);
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddItem)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
