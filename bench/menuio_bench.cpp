// The menu import preview of the largest file the reader takes (5000 rows on the dish sheet: the
// header and 4999 dishes), as a workbook and as CSV text: reading the upload, planning it against a
// fresh store, and the two together, with the memory each step needs at its peak.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "peak_rss.h"
#include "formats/menuio/reader.h"
#include "formats/menuio/writer.h"
#include "features/catalogue/menu_import.h"
#include "db/store.h"

using namespace brimvex;

// Live and peak bytes on the heap. malloc itself is counted, so the figure holds everything the
// step allocates: the C++ side (rows, strings, the plan) and the C libraries (SQLite, libzip, the
// XML parser) alike.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void* taken(void* p) {
  if (!p) return p;
  int64_t n = int64_t(malloc_usable_size(p));
  int64_t now = g_live.fetch_add(n, std::memory_order_relaxed) + n;
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}
void given(void* p) {
  if (p) g_live.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t n) { return taken(__libc_malloc(n)); }
void* calloc(size_t n, size_t m) { return taken(__libc_calloc(n, m)); }
void* realloc(void* p, size_t n) {
  given(p);
  void* q = __libc_realloc(p, n);
  if (!q && p && n) taken(p);  // the old block stays
  return taken(q);
}
void free(void* p) {
  given(p);
  __libc_free(p);
}
void* memalign(size_t a, size_t n) { return taken(__libc_memalign(a, n)); }
void* aligned_alloc(size_t a, size_t n) { return taken(__libc_memalign(a, n)); }
int posix_memalign(void** out, size_t a, size_t n) {
  void* p = taken(__libc_memalign(a, n));
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace {

constexpr int kDishes = menuio::kMaxRows - 1;  // the header takes row 1
constexpr int kCategories = 50;
constexpr int kGroups = 10;

std::string dishName(int n) { return "Món số " + std::to_string(n) + " đặc biệt"; }
std::string categoryName(int n) { return "Danh mục " + std::to_string(n % kCategories); }

const std::string& Workbook() {
  static const std::string bytes = [] {
    std::vector<menuio::ExportGroup> groups;
    for (int g = 0; g < kGroups; ++g) {
      menuio::ExportGroup eg{"Nhóm tuỳ chọn " + std::to_string(g), g % 2 == 1, g % 3 == 0, {}};
      for (int o = 0; o < 4; ++o) eg.options.push_back({"Lựa chọn " + std::to_string(o), o * 2000});
      groups.push_back(eg);
    }
    std::vector<menuio::ExportItem> items;
    for (int n = 0; n < kDishes; ++n) {
      menuio::ExportItem it;
      it.category = categoryName(n);
      it.name = dishName(n);
      it.price = 25000 + n * 100;
      it.station = n % 2 ? "kitchen" : "bar";
      it.groups = {groups[size_t(n % kGroups)].name, groups[size_t((n + 1) % kGroups)].name};
      items.push_back(std::move(it));
    }
    return menuio::ExportWith(items, groups, {});
  }();
  return bytes;
}

// The same dishes as CSV text (no option groups: a CSV carries only the dish sheet).
const std::string& Csv() {
  static const std::string text = [] {
    std::string out = "Danh mục,Tên món,Giá,Khu chế biến\n";
    for (int n = 0; n < kDishes; ++n)
      out += categoryName(n) + "," + dishName(n) + "," + std::to_string(25000 + n * 100) + "," +
             (n % 2 ? "kitchen" : "bar") + "\n";
    return out;
  }();
  return text;
}

const char* fileName(bool csv) { return csv ? "menu.csv" : "menu.xlsx"; }
const std::string& fileBytes(bool csv) { return csv ? Csv() : Workbook(); }

struct Peak {
  bool reset = bench::ResetHighWater();
  int64_t rss_before_kb = bench::StatusKb("VmRSS:");
  int64_t heap_base = [] {
    int64_t live = g_live.load();
    g_peak.store(live);
    return live;
  }();

  void report(benchmark::State& state) const {
    state.counters["peak_heap_MB"] = double(g_peak.load() - heap_base) / (1 << 20);
    if (reset) state.counters["peak_rss_growth_MB"] = double(bench::StatusKb("VmHWM:") - rss_before_kb) / 1024;
  }
};

struct FreshStore {
  std::filesystem::path dir;
  std::unique_ptr<db::Store> db;
  FreshStore() {
    dir = std::filesystem::temp_directory_path() / "brimvex-bench-menuio";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = db::Store::Open((dir / "brimvex.db").string());
  }
  ~FreshStore() {
    db.reset();
    std::filesystem::remove_all(dir);
  }
};

bool checkPlan(benchmark::State& state, const catalogue::ImportPreview& plan) {
  if (plan.ok && plan.summary.create_items == kDishes) return true;
  state.SkipWithError("the plan is not a clean import of every dish");
  return false;
}

void BM_Parse(benchmark::State& state) {
  bool csv = state.range(0);
  const std::string& bytes = fileBytes(csv);
  Peak peak;
  for (auto _ : state) {
    auto f = menuio::Parse(fileName(csv), bytes);
    if (f.items.size() != size_t(kDishes)) {
      state.SkipWithError("dishes missing from the parse");
      return;
    }
    benchmark::DoNotOptimize(f);
  }
  peak.report(state);
  state.counters["file_kB"] = double(bytes.size()) / 1024;
  state.SetItemsProcessed(state.iterations() * kDishes);
  state.SetLabel(csv ? "csv" : "xlsx");
}

void BM_Plan(benchmark::State& state) {
  bool csv = state.range(0);
  FreshStore fs;
  auto f = menuio::Parse(fileName(csv), fileBytes(csv));
  Peak peak;
  for (auto _ : state) {
    auto plan = catalogue::PlanImport(*fs.db, f);
    if (!checkPlan(state, plan)) return;
    benchmark::DoNotOptimize(plan);
  }
  peak.report(state);
  state.SetItemsProcessed(state.iterations() * kDishes);
  state.SetLabel(csv ? "csv" : "xlsx");
}

// What the preview route does with an upload: read it, then plan it.
void BM_Preview(benchmark::State& state) {
  bool csv = state.range(0);
  const std::string& bytes = fileBytes(csv);
  FreshStore fs;
  Peak peak;
  for (auto _ : state) {
    auto f = menuio::Parse(fileName(csv), bytes);
    auto plan = catalogue::PlanImport(*fs.db, f);
    if (!checkPlan(state, plan)) return;
    benchmark::DoNotOptimize(plan);
  }
  peak.report(state);
  state.SetItemsProcessed(state.iterations() * kDishes);
  state.SetLabel(csv ? "csv" : "xlsx");
}

}  // namespace

// Arg 0 = workbook, 1 = CSV.
BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
