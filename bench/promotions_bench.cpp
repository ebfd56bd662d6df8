// The promotion engine on a bill of 50 lines: with the ten promotions a busy shop runs at once
// (discounts plain and stackable, buy-x-get-y of both kinds, a combo, thresholds), and with none.
// Each promotion's schedule is tested as the bill read does (ActiveAt at the moment).
#include <benchmark/benchmark.h>

#include <vector>

#include "base/time.h"
#include "features/promotions/engine.h"

using namespace brimvex;
using promotions::PromoLine;
using promotions::Promotion;

namespace {

Promotion rule(int64_t id, const char* kind, int priority, bool stackable) {
  Promotion p;
  p.id = id;
  p.name = "KM " + std::to_string(id);
  p.kind = kind;
  p.priority = priority;
  p.stackable = stackable;
  p.time_from = "10:00";
  p.time_to = "02:00";
  return p;
}

std::vector<Promotion> tenPromotions() {
  std::vector<Promotion> out;
  Promotion d = rule(1, "discount", 0, false);
  d.config.value_type = "percent";
  d.config.value = 20;
  d.config.category_ids = {1, 2};
  out.push_back(d);
  d = rule(2, "discount", 1, false);
  d.config.value_type = "amount";
  d.config.value = 5000;
  d.config.item_ids = {3, 4, 5, 6};
  out.push_back(d);
  d = rule(3, "discount", 0, true);
  d.config.value_type = "percent";
  d.config.value = 5;
  out.push_back(d);
  d = rule(4, "discount", -1, true);
  d.config.value_type = "amount";
  d.config.value = 1000;
  d.config.category_ids = {3};
  out.push_back(d);
  Promotion b = rule(5, "bxgy", 2, false);
  b.config.buy_qty = 2;
  b.config.get_qty = 1;
  b.config.buy_category_ids = {4};
  b.config.repeat = true;
  out.push_back(b);
  b = rule(6, "bxgy", 0, true);
  b.config.buy_qty = 3;
  b.config.get_qty = 1;
  b.config.buy_item_ids = {1, 2};
  b.config.get_item_ids = {20, 21};
  b.config.get_percent = 50;
  b.config.repeat = true;
  out.push_back(b);
  Promotion c = rule(7, "combo", 0, false);
  c.config.combo_items = {{30, 1, ""}, {31, 1, ""}};
  c.config.combo_price = 59000;
  out.push_back(c);
  for (int64_t id : {8, 9, 10}) {
    Promotion t = rule(id, "threshold", int(id - 9), id == 10);
    t.config.value_type = id == 9 ? "amount" : "percent";
    t.config.value = id == 9 ? 50000 : 10;
    t.config.min_total = 300000;
    t.config.max_discount = 100000;
    out.push_back(t);
  }
  return out;
}

// 50 lines over 5 categories; four of them are two combo instances.
std::vector<PromoLine> fiftyLines() {
  std::vector<PromoLine> out;
  for (int64_t i = 1; i <= 46; ++i) out.push_back({i, i % 25, i % 5, 15000 + (i % 7) * 5000, 1 + i % 3, 0, 0});
  for (int64_t seq : {1, 2}) {
    out.push_back({46 + seq * 2 - 1, 30, 5, 35000, 1, 7, seq});
    out.push_back({46 + seq * 2, 31, 5, 30000, 1, 7, seq});
  }
  return out;
}

void run(benchmark::State& state, const std::vector<Promotion>& promos) {
  std::vector<PromoLine> lines = fiftyLines();
  base::Time at = *base::ParseRFC3339("2026-03-06T20:30:00+07:00");
  auto eligible = [&](const Promotion& p) { return p.ActiveAt(at); };
  size_t applied = 0;
  for (auto _ : state) {
    auto out = promotions::ComputePromos(promos, lines, eligible);
    applied = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["applied"] = double(applied);
}

void BM_Engine50Lines10Promotions(benchmark::State& state) { run(state, tenPromotions()); }
void BM_Engine50LinesNoPromotions(benchmark::State& state) { run(state, {}); }

}  // namespace

BENCHMARK(BM_Engine50Lines10Promotions);
BENCHMARK(BM_Engine50LinesNoPromotions);
BENCHMARK_MAIN();
