// The server against its floors, side by side in one run: every read answer against a bare Beast
// server answering 120 bytes under the same wrk load, every write against a bare SQLite commit with
// the server's pragmas, the till beside an owner reading a 100,000-row audit page, and the real
// program's start on a 1 GB shop. Prints a table of figure, floor, ratio and target at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bare_beast.h"
#include "bare_commit.h"
#include "bench_support.h"
#include "big_shop.h"
#include "base/crypto.h"
#include "features/bills/orders.h"
#include "features/setup/demo.h"
#include "history.h"
#include "wal_frames.h"
#include "year_shop.h"
#include "http/http.h"

using namespace brimvex;
using namespace std::chrono_literals;

namespace {

constexpr auto kWindow = 5s;

// ---- the summary table ----

struct Line {
  std::string row, figure, floor, ratio, target, met;
};
std::vector<Line>& Summary() {
  static std::vector<Line> lines;
  return lines;
}

std::string Num(double v, int decimals = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // Thousands separators for the whole part.
  size_t dot = s.find('.');
  for (long at = long(dot == std::string::npos ? s.size() : dot) - 3; at > (s[0] == '-' ? 1 : 0); at -= 3)
    s.insert(size_t(at), ",");
  return s;
}

std::string Met(bool ok) { return ok ? "met" : "NOT MET"; }

// A row judged by its ratio to the floor; `atLeast` says whether the target is a minimum (else a
// maximum); a target of 0 means none.
void Report(const std::string& row, const std::string& figure, const std::string& floor, double ratio, double target,
            bool atLeast = true) {
  std::string met = target == 0 ? "—" : Met(atLeast ? ratio >= target : ratio <= target);
  std::string t = target == 0 ? "—" : std::string(atLeast ? "≥ " : "≤ ") + Num(target, target < 1 ? 2 : 1);
  Summary().push_back({row, figure, floor, Num(ratio, ratio < 0.1 ? 4 : 2), t, met});
}

// A row without a floor, judged (when `limit` is set) by its value at most the limit.
void Plain(const std::string& row, double value, const std::string& unit, std::optional<double> limit = std::nullopt) {
  Summary().push_back({row, Num(value, 2) + " " + unit, "—", "—", limit ? "≤ " + Num(*limit, 1) + " " + unit : "—",
                       limit ? Met(value <= *limit) : "—"});
}

// Characters on screen (UTF-8 continuation bytes do not count).
size_t Width(const std::string& s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void PrintSummary() {
  if (Summary().empty()) return;
  std::vector<size_t> w = {3, 6, 5, 5, 6, 3};
  auto widen = [&](const Line& l) {
    const std::string* cells[] = {&l.row, &l.figure, &l.floor, &l.ratio, &l.target, &l.met};
    for (size_t i = 0; i < 6; ++i) w[i] = std::max(w[i], Width(*cells[i]));
  };
  Line head{"row", "figure", "floor", "ratio", "target", "met"};
  widen(head);
  for (const Line& l : Summary()) widen(l);
  auto print = [&](const Line& l) {
    const std::string* cells[] = {&l.row, &l.figure, &l.floor, &l.ratio, &l.target, &l.met};
    std::string out = "|";
    for (size_t i = 0; i < 6; ++i) out += " " + *cells[i] + std::string(w[i] - Width(*cells[i]), ' ') + " |";
    std::printf("%s\n", out.c_str());
  };
  std::printf("\nServer against its floors (server on cores 0-3, clients on 4-7 when the machine has 8 or more):\n");
  print(head);
  std::string rule = "|";
  for (size_t x : w) rule += std::string(x + 2, '-') + "|";
  std::printf("%s\n", rule.c_str());
  for (const Line& l : Summary()) print(l);
}

// ---- the floors, each measured once per run when a row first needs it ----

// GET on the bare Beast server with as many threads as the server's transport.
double BeastRps(int connections) {
  static std::map<int, double> got;
  if (auto it = got.find(connections); it != got.end()) return it->second;
  bench::PinThread(bench::ServerCores());
  bench::BareBeast floor(http::HttpOptions{}.threads);
  bench::PinThread(bench::ClientCores());
  return got[connections] = bench::Wrk(floor.port(), connections, "/").rps;
}

// Runs fn on a thread of the server cores (its own threads inherit them) and returns its result.
template <typename F>
auto OnServerCores(F&& fn) {
  decltype(fn()) result{};
  std::thread t([&] {
    bench::PinThread(bench::ServerCores());
    result = fn();
  });
  t.join();
  return result;
}

// Milliseconds of one bare commit, one writer.
double FloorCommitMs() {
  static std::optional<double> got;
  if (!got) got = OnServerCores([] { return 1000.0 / bench::BareCommitsPerSecond(bench::FreshPath("floor-1"), 1, 3s); });
  return *got;
}

// Bare commits per second of `writers` writers, each on its own connection.
double FloorCommitsPerSecond(int writers) {
  static std::map<int, double> got;
  if (auto it = got.find(writers); it != got.end()) return it->second;
  return got[writers] = OnServerCores(
             [&] { return bench::BareCommitsPerSecond(bench::FreshPath("floor-" + std::to_string(writers)), writers, 3s); });
}

// The floor of `writers` clients' writes: the better of one writer in a row and that many writers
// on connections of their own (SQLite's busy wait sleeps, so many writers can do worse than one).
double FloorWritesPerSecond(int writers) { return std::max(1000.0 / FloorCommitMs(), FloorCommitsPerSecond(writers)); }

// ---- the demo café, served, with real sessions ----

struct DemoShop : bench::Served {
  int64_t cashierId = 0, ownerId = 0;
  std::string cashier, owner;  // session tokens
  std::vector<int64_t> dishes;  // five dishes of fixed price with no required choice
  std::vector<std::string> adds;

  // `fill` runs on the store after the demo seeding and before serving.
  explicit DemoShop(const std::string& name, const std::function<void(DemoShop&)>& fill = {}) : Served(name) {
    setup::SeedDemo(*db);
    db->Read([&](db::Reader& r) {
      cashierId = r.QueryInt("SELECT MIN(id) FROM staff WHERE role='cashier'").value_or(0);
      ownerId = r.QueryInt("SELECT MIN(id) FROM staff WHERE role='owner'").value_or(0);
      db::Stmt q = r.Query(
          "SELECT i.id FROM items i WHERE i.active=1 AND i.sold_out=0 AND i.price_mode='fixed' AND NOT EXISTS("
          " SELECT 1 FROM item_option_groups g JOIN option_groups o ON o.id=g.group_id"
          " WHERE g.item_id=i.id AND o.min_select>0) ORDER BY i.id LIMIT 5");
      while (q.Next()) dishes.push_back(q.Int(0));
    });
    adds = bench::AddBodies(dishes);
    if (fill) fill(*this);
    serve();
    cashier = bench::SignIn(port, cashierId, "5384");
    owner = bench::SignIn(port, ownerId, "4058");
  }

  // An open takeaway bill of `lines` lines, the dishes in turn.
  int64_t openBill(int lines) {
    int64_t bill = bills::OpenOrder(*db, 0, cashierId);
    for (int l = 0; l < lines; ++l) bills::AddItem(*db, bill, dishes[size_t(l) % dishes.size()], 1 + l % 2, {}, "", cashierId);
    return bill;
  }

  bool ready(benchmark::State& state) const {
    if (dishes.size() == 5 && !cashier.empty() && !owner.empty()) return true;
    state.SkipWithError("the demo shop did not seed or a sign-in failed");
    return false;
  }
  std::string cookie(const std::string& token) const { return "-H 'Cookie: brimvex_session=" + token + "' "; }
};

// One wrk row: the path at `connections` against the floor at as many.
double WrkRow(benchmark::State& state, int port, const std::string& path, int connections, const std::string& extra,
              const std::string& row, double target) {
  bench::WrkRun run = bench::Wrk(port, connections, path, extra);
  double floor = BeastRps(connections);
  if (run.out.find("Non-2xx") != std::string::npos) state.SkipWithError("some answers were not 200");
  state.counters["requests_per_s"] = run.rps;
  state.counters["floor_per_s"] = floor;
  state.counters["ratio"] = floor > 0 ? run.rps / floor : 0;
  state.SetLabel(run.line("Latency"));
  Report(row, Num(run.rps) + " req/s", Num(floor) + " req/s", floor > 0 ? run.rps / floor : 0, target);
  return run.rps;
}

// ---- rows ----

void BM_Floors(benchmark::State& state) {
  for (auto _ : state) {
    state.counters["beast_1_per_s"] = BeastRps(1);
    state.counters["beast_16_per_s"] = BeastRps(16);
    state.counters["commit_ms"] = FloorCommitMs();
    state.counters["commits_4_per_s"] = FloorCommitsPerSecond(4);
    state.counters["commits_16_per_s"] = FloorCommitsPerSecond(16);
  }
}
BENCHMARK(BM_Floors)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Health(benchmark::State& state) {
  DemoShop shop("floors-health");
  for (auto _ : state) WrkRow(state, shop.port, "/api/health", 16, "", "GET /api/health, 16 connections", 0.5);
}
BENCHMARK(BM_Health)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Menu(benchmark::State& state) {
  DemoShop shop("floors-menu");
  if (!shop.ready(state)) return;
  for (auto _ : state)
    WrkRow(state, shop.port, "/api/menu", 16, shop.cookie(shop.cashier), "GET /api/menu, demo menu, 16 conn.", 0.3);
}
BENCHMARK(BM_Menu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenBills(benchmark::State& state) {
  DemoShop shop("floors-open", [](DemoShop& s) {
    for (int b = 0; b < 50; ++b) s.openBill(5);
  });
  if (!shop.ready(state)) return;
  for (auto _ : state) {
    double one = WrkRow(state, shop.port, "/api/orders/open", 1, shop.cookie(shop.cashier),
                        "GET /api/orders/open, 50 bills × 5, 1 conn.", 0);
    double sixteen = WrkRow(state, shop.port, "/api/orders/open", 16, shop.cookie(shop.cashier),
                            "GET /api/orders/open, 50 bills × 5, 16 conn.", 0.05);
    state.counters["scaling_16_vs_1"] = one > 0 ? sixteen / one : 0;
    Report("open bills: 16 conn. against 1", Num(sixteen) + " req/s", Num(one) + " req/s", one > 0 ? sixteen / one : 0, 4);
  }
}
BENCHMARK(BM_OpenBills)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Bill50(benchmark::State& state) {
  int64_t bill = 0;
  DemoShop shop("floors-bill50", [&](DemoShop& s) { bill = s.openBill(50); });
  if (!shop.ready(state)) return;
  for (auto _ : state)
    WrkRow(state, shop.port, "/api/orders/" + std::to_string(bill), 16, shop.cookie(shop.cashier),
           "GET /api/orders/{id}, 50 lines, 16 conn.", 0.1);
}
BENCHMARK(BM_Bill50)->Iterations(1)->Unit(benchmark::kMillisecond);

struct Selling {
  double bills_per_s = 0, requests_per_s = 0;
  int64_t failures = 0;
};

// `clients` cashiers' devices, one keep-alive connection each, selling whole bills for the window;
// `keyed`: the open and the adds carry Idempotency-Keys, as the till sends them.
Selling Sell(int port, const std::string& token, const std::vector<std::string>& adds, int clients,
             std::chrono::milliseconds window, bool keyed = false) {
  std::atomic<int64_t> bills{0}, requests{0}, failures{0};
  auto start = std::chrono::steady_clock::now();
  auto end = start + window;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&] {
      bench::Client cl(port);
      int64_t failed = 0, sent = 0;
      std::string prefix = "bench-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
      std::function<std::string()> keys;
      if (keyed) keys = [&] { return prefix + "-" + std::to_string(++sent); };
      while (cl.ok() && std::chrono::steady_clock::now() < end) {
        requests += bench::SellBill(cl, token, adds, failed, keys);
        ++bills;
      }
      failures += failed + (cl.ok() ? 0 : 1);
    });
  for (auto& t : threads) t.join();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {double(bills) / secs, double(requests) / secs, failures.load()};
}
Selling Sell(const DemoShop& shop, int clients, std::chrono::milliseconds window, bool keyed = false) {
  return Sell(shop.port, shop.cashier, shop.adds, clients, window, keyed);
}

void BM_Sale(benchmark::State& state) {
  DemoShop shop("floors-sale");
  if (!shop.ready(state)) return;
  for (auto _ : state) {
    Selling s = Sell(shop, 1, kWindow);
    double ms = s.requests_per_s > 0 ? 1000.0 / s.requests_per_s : 0, floor = FloorCommitMs();
    if (s.failures) state.SkipWithError("some write requests failed");
    state.counters["ms_per_request"] = ms;
    state.counters["floor_ms_per_commit"] = floor;
    Report("a sale (open, 5 adds, pay), 1 client", Num(ms, 3) + " ms/request", Num(floor, 3) + " ms/commit",
           floor > 0 ? ms / floor : 0, 2, false);
    // The floor above writes one page per commit; the sale's commits write several (a line touches
    // its table and two indexes, a bill and a payment about eight pages), and each page costs the
    // disk's flush. The same commits, replayed bare, say what of the request is the disk.
    std::vector<int> sizes = bench::WalCommitSizes(shop.db->Path());
    if (sizes.empty()) continue;
    double pages = 0;
    for (int n : sizes) pages += n;
    pages /= double(sizes.size());
    double bare = OnServerCores([&] { return bench::BareCommitsOfSizesMs(bench::FreshPath("floor-sale-pages"), sizes, 3s); });
    state.counters["pages_per_commit"] = pages;
    state.counters["same_commits_bare_ms"] = bare;
    Report("  against the same commits bare (" + Num(pages, 1) + " pages each)", Num(ms, 3) + " ms/request",
           Num(bare, 3) + " ms/commit", bare > 0 ? ms / bare : 0, 2, false);
    Report("  (the disk alone: those commits against the one-page floor)", Num(bare, 3) + " ms/commit",
           Num(floor, 3) + " ms/commit", floor > 0 ? bare / floor : 0, 0);
  }
}
BENCHMARK(BM_Sale)->Iterations(1)->Unit(benchmark::kMillisecond);

// The sale as the till sends it: the open and every add with an Idempotency-Key, whose first answer
// is kept in the change's own commit.
void BM_KeyedSale(benchmark::State& state) {
  DemoShop shop("floors-keyed-sale");
  if (!shop.ready(state)) return;
  for (auto _ : state) {
    Selling s = Sell(shop, 1, kWindow, true);
    double ms = s.requests_per_s > 0 ? 1000.0 / s.requests_per_s : 0, floor = FloorCommitMs();
    if (s.failures) state.SkipWithError("some keyed write requests failed");
    state.counters["ms_per_request"] = ms;
    state.counters["floor_ms_per_commit"] = floor;
    Report("a sale as the till sends it (keyed open and adds), 1 client", Num(ms, 3) + " ms/request",
           Num(floor, 3) + " ms/commit", floor > 0 ? ms / floor : 0, 0);
  }
}
BENCHMARK(BM_KeyedSale)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Writes(benchmark::State& state) {
  int clients = int(state.range(0));
  DemoShop shop("floors-writes");
  if (!shop.ready(state)) return;
  for (auto _ : state) {
    Selling s = Sell(shop, clients, kWindow);
    double floor = FloorWritesPerSecond(clients);
    if (s.failures) state.SkipWithError("some write requests failed");
    state.counters["requests_per_s"] = s.requests_per_s;
    state.counters["floor_commits_per_s"] = floor;
    Report("write requests, " + std::to_string(clients) + " clients", Num(s.requests_per_s) + " req/s",
           Num(floor) + " commits/s", floor > 0 ? s.requests_per_s / floor : 0, clients >= 16 ? 0.5 : 0);
  }
}
BENCHMARK(BM_Writes)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

// 30 days of history holding about 100,000 audit rows, chained, written through the store's transaction.
std::pair<std::string, std::string> FillAuditMonth(DemoShop& s) {
  base::Time today = *base::ParseShopDate(base::ShopDate(s.db->now()));
  s.db->Write([&](db::Tx& tx) {
    bench::HistoryWriter history(tx.raw());
    for (int back = 30; back >= 1; --back) history.day(today - std::chrono::days(back), 333, 10);
  });
  return {base::ShopDate(today - std::chrono::days(30)), base::ShopDate(today - std::chrono::days(1))};
}

// The till alone for the window, then beside an owner who keeps asking for `page`: one row of
// bills per second against alone (at least `target` of it), and one of how long each page took.
void TillBeside(benchmark::State& state, int port, const std::string& cashier, const std::string& owner,
                const std::vector<std::string>& adds, const std::string& page, const std::string& what,
                double target) {
  Selling alone = Sell(port, cashier, adds, 1, kWindow);
  std::atomic<bool> reading{true};
  std::atomic<int64_t> pages{0}, refused{0};
  auto started = std::chrono::steady_clock::now();
  std::thread reader([&] {
    bench::Client c(port);
    std::string body;
    while (reading) (c.call("GET", page, "", owner, body) == 200 ? pages : refused)++;
  });
  Selling beside = Sell(port, cashier, adds, 1, kWindow);
  reading = false;
  reader.join();
  double readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (refused || alone.failures || beside.failures) state.SkipWithError("a request failed");
  double ratio = alone.bills_per_s > 0 ? beside.bills_per_s / alone.bills_per_s : 0;
  double pageMs = pages ? readMs / double(pages) : 0;
  state.counters["bills_per_s_alone"] = alone.bills_per_s;
  state.counters["bills_per_s_beside"] = beside.bills_per_s;
  state.counters["page_ms"] = pageMs;
  Report("till bills/s beside an owner on " + what, Num(beside.bills_per_s, 1) + " bills/s",
         Num(alone.bills_per_s, 1) + " alone", ratio, target);
  Plain("  (" + what + " itself)", pageMs, "ms");
}

void BM_TillBesideAuditPage(benchmark::State& state) {
  std::pair<std::string, std::string> period;
  DemoShop shop("floors-audit", [&](DemoShop& s) { period = FillAuditMonth(s); });
  if (!shop.ready(state)) return;
  for (auto _ : state)
    TillBeside(state, shop.port, shop.cashier, shop.owner, shop.adds,
               "/api/audit?from=" + period.first + "&to=" + period.second, "the 100k audit page", 0.9);
}
BENCHMARK(BM_TillBesideAuditPage)->Iterations(1)->Unit(benchmark::kMillisecond);

// A copy of the reports' year (200,000 paid bills), so the till's sales never reach the kept file,
// with PINs for its cashier and owner.
struct YearCopy : bench::Served {
  std::string cashier, owner;
  std::vector<std::string> adds;
  YearCopy() : Served(openCopy()) {
    std::vector<int64_t> dishes;
    db->Write([&](db::Tx& tx) {
      tx.Exec("UPDATE staff SET pin_hash=? WHERE id=1", base::BcryptHash("5384", 10));
      tx.Exec("UPDATE staff SET pin_hash=? WHERE id=3", base::BcryptHash("4058", 10));
      db::Stmt q = tx.Query("SELECT id FROM items WHERE active=1 ORDER BY id LIMIT 5");
      while (q.Next()) dishes.push_back(q.Int(0));
    });
    adds = bench::AddBodies(dishes);
    serve();
    cashier = bench::SignIn(port, 1, "5384");
    owner = bench::SignIn(port, 3, "4058");
  }
  static std::unique_ptr<db::Store> openCopy() {
    std::string path = bench::FreshPath("floors-year");
    std::filesystem::copy_file(bench::YearShopPath(), path);
    return db::Store::Open(path);
  }
};

void BM_TillBesideYearReport(benchmark::State& state) {
  YearCopy shop;
  if (shop.cashier.empty() || shop.owner.empty() || shop.adds.empty()) {
    state.SkipWithError("the year's copy did not sign in or has no dishes");
    return;
  }
  for (auto _ : state)
    TillBeside(state, shop.port, shop.cashier, shop.owner, shop.adds,
               "/api/reports/summary?from=2026-01-01&to=2026-12-31", "the year's sales report", 0.95);
}
BENCHMARK(BM_TillBesideYearReport)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Start(benchmark::State& state) {
  std::filesystem::path dir = bench::BigShop();
  double gb = double(std::filesystem::file_size(dir / "brimvex.db")) / 1e9;
  for (auto _ : state) {
    // The first start after a build or an upgrade migrates the file; it is shown, not judged.
    std::optional<double> first = bench::TimeStart(BRIMVEX_PROGRAM, dir);
    std::vector<double> warm;
    for (int i = 0; i < 3; ++i)
      if (auto t = bench::TimeStart(BRIMVEX_PROGRAM, dir)) warm.push_back(*t);
    bench::DropFromPageCache(dir);
    std::optional<double> cold = bench::TimeStart(BRIMVEX_PROGRAM, dir);
    if (!first || warm.size() != 3 || !cold) {
      state.SkipWithError("the program did not answer /api/health; see bench-start.log in the data folder");
      return;
    }
    std::sort(warm.begin(), warm.end());
    state.counters["first_s"] = *first;
    state.counters["warm_s"] = warm[1];
    state.counters["cold_s"] = *cold;
    std::string size = Num(gb, 2) + " GB";
    Plain("start, " + size + ", first after build/upgrade", *first, "s");
    Plain("start, " + size + ", warm (median of 3)", warm[1], "s", 1.0);
    Plain("start, " + size + ", cold (file dropped from cache)", *cold, "s", 1.0);
  }
}
BENCHMARK(BM_Start)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::PinThread(bench::ClientCores());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
