// The bill computation on bills of growing size and with running promotions, and adding one line,
// on a real database file.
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

// Ten running promotions of every kind the engine reads on each bill: four discounts (two of them
// stackable), buy-x-get-y of the same and of other dishes, a combo and three thresholds.
constexpr const char* kTenPromotions =
    "INSERT INTO items(id, category_id, name, price) VALUES(2, 1, 'Trà đào', 35000), (3, 1, 'Bánh flan', 15000);"
    "INSERT INTO promotions(name, kind, priority, stackable, config) VALUES"
    " ('Giảm 10%', 'discount', 0, 0, '{\"value_type\":\"percent\",\"value\":10}'),"
    " ('Giảm cà phê', 'discount', 5, 0, '{\"value_type\":\"amount\",\"value\":3000,\"item_ids\":[1]}'),"
    " ('Thêm 5%', 'discount', 0, 1, '{\"value_type\":\"percent\",\"value\":5,\"category_ids\":[1]}'),"
    " ('Thêm 1.000đ', 'discount', 0, 1, '{\"value_type\":\"amount\",\"value\":1000}'),"
    " ('Mua 2 tặng 1', 'bxgy', 1, 0, '{\"buy_item_ids\":[2],\"buy_qty\":2,\"get_qty\":1,\"get_percent\":100,\"repeat\":true}'),"
    " ('Trà kèm bánh', 'bxgy', 2, 0, '{\"buy_item_ids\":[2],\"buy_qty\":1,\"get_item_ids\":[3],\"get_qty\":1,\"get_percent\":50,\"repeat\":true}'),"
    " ('Combo sáng', 'combo', 0, 0, '{\"combo_items\":[{\"item_id\":1,\"qty\":1},{\"item_id\":3,\"qty\":1}],\"combo_price\":35000}'),"
    " ('Từ 500k', 'threshold', 0, 0, '{\"value_type\":\"percent\",\"value\":5,\"min_total\":500000}'),"
    " ('Từ 1 triệu', 'threshold', 1, 0, '{\"value_type\":\"amount\",\"value\":50000,\"min_total\":1000000}'),"
    " ('Thêm 2%', 'threshold', 0, 1, '{\"value_type\":\"percent\",\"value\":2,\"min_total\":1,\"max_discount\":20000}');";

// GetOrder of an open 50-line bill with the ten promotions above (Arg 10) against none (Arg 0):
// what a bill read costs for reading the rules, today's use and running the engine.
void BM_GetOrderPromotions(benchmark::State& state) {
  Shop shop("getorder-promos-" + std::to_string(state.range(0)));
  if (state.range(0) > 0) shop.s->Write([](db::Tx& tx) { tx.ExecScript(kTenPromotions); });
  else shop.s->Write([](db::Tx& tx) { tx.ExecScript("INSERT INTO items(id, category_id, name, price) VALUES"
                                                    " (2, 1, 'Trà đào', 35000), (3, 1, 'Bánh flan', 15000)"); });
  int64_t bill = bills::OpenOrder(*shop.s, 0, shop.staff);
  for (int64_t i = 0; i < 50; ++i) {
    int64_t item = 1 + i % 3;  // the coffee needs its size
    bills::AddItem(*shop.s, bill, item, 1 + i % 2, item == 1 ? std::vector<int64_t>{shop.size} : std::vector<int64_t>{},
                   "", shop.staff);
  }
  int64_t applied = 0;
  for (auto _ : state) {
    bills::Order o = bills::GetOrder(*shop.s, bill);
    applied = int64_t(o.promos.size());
    benchmark::DoNotOptimize(o.total);
  }
  state.counters["applied"] = double(applied);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetOrderPromotions)->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);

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
