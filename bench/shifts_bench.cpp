// A busy shift: 5,000 payments (2,500 bills of two lines, each paid half in cash and half by
// transfer, card or wallet, by three cashiers) with drawer entries and drawer openings.
// BM_ShiftSummary computes every figure of it; BM_CurrentShiftHandler answers
// GET /api/shifts/current for the owner through the whole handler chain, without a socket.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "features/shifts/shifts.h"

using namespace brimvex;

namespace {

constexpr int kBills = 2'500;

// Fills the whole shift in one write transaction. Staff, categories, items and the shift get fixed
// ids, so the later inserts can refer to them directly.
void fillShift(db::Store& s) {
  s.Write([](db::Tx& tx) {
    tx.ExecScript(
        "INSERT INTO staff(id, name, role, pin_hash) VALUES(1, 'Chủ', 'owner', '-'), (2, 'Lan', 'cashier', '-'),"
        " (3, 'Hoa', 'cashier', '-'), (4, 'Minh', 'cashier', '-');"
        "INSERT INTO categories(id, name) VALUES(1, 'Đồ uống');"
        "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê', 25000), (2, 1, 'Trà', 20000);"
        "INSERT INTO shifts(id, opened_by, opening_cash, opened_at) VALUES(1, 2, 500000, '2026-12-31T00:00:00Z');");
    const char* others[] = {"transfer", "vietqr", "card", "momo"};
    for (int i = 0; i < kBills; ++i) {
      // Bills are 10 seconds apart, so the last one, number 2499, falls 24990 seconds after
      // opening, at 06:56:30.
      std::string at = base::ts(*base::ParseRFC3339("2026-12-31T00:00:00Z") + std::chrono::seconds(10 * i));
      // Gives 2, 3 or 4, the three cashiers; id 1 is the owner.
      int64_t cashier = 2 + i % 3;
      // Every tenth bill has a 10 percent discount; the others store a NULL type and a value of 0.
      tx.Exec("INSERT INTO orders(code, kind, status, opened_by, opened_at, closed_at, shift_id, discount_type,"
              " discount_value) VALUES(?, 'takeaway', 'paid', ?, ?, ?, 1, ?, ?)",
              "B" + std::to_string(i), cashier, at, at,
              i % 10 == 0 ? std::optional<std::string>("percent") : std::nullopt, i % 10 == 0 ? 10 : 0);
      // Read before the next insert, which would change the last id; the lines and payments below
      // all need the order's id.
      int64_t bill = tx.LastInsertId();
      // Without a discount or a cancelled line a bill is 2 x 25000 + 20000 = 70000, which matches
      // the 30000 and 40000 paid below. Every fiftieth bill has its first line cancelled.
      tx.Exec("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at)"
              " VALUES(?, 1, 'Cà phê', 'bar', 25000, 2, ?, ?, ?), (?, 2, 'Trà', 'bar', 20000, 1, 'sent', ?, ?)",
              bill, i % 50 == 0 ? "cancelled" : "sent", cashier, at, bill, cashier, at);
      tx.Exec("INSERT INTO payments(order_id, method, amount, received, created_by, created_at, shift_id)"
              " VALUES(?, 'cash', 30000, 50000, ?, ?, 1), (?, ?, 40000, NULL, ?, ?, 1)",
              bill, cashier, at, bill, others[i % 4], cashier, at);
      // Bills 0, 100, up to 2400 give 25 cash expenses, and the block below as many drawer
      // openings.
      if (i % 100 == 0)
        tx.Exec("INSERT INTO cash_entries(at, kind, category_id, amount, method, drawer, shift_id, staff_id)"
                " VALUES(?, 'expense', 1, 50000, 'cash', 1, 1, ?)",
                at, cashier);
      if (i % 100 == 0)
        tx.Exec("INSERT INTO audit_log(at, staff_id, action, detail) VALUES(?, ?, 'drawer_open',"
                " '{\"shift_id\":1,\"reason_label\":\"Đổi tiền lẻ\"}')",
                at, cashier);
    }
  });
}

// The data is written before serving starts, and the caller's id 1 matches the owner's row in
// staff.
struct Busy : bench::Served {
  Busy() : Served("shifts") {
    fillShift(*db);
    serve(staff::Caller{1, "Chủ", staff::Role::kOwner, true});
  }
};

// Built on the first call and shared by both benchmarks. Each calls it before its timed loop, so
// the filling is not measured.
Busy& busy() {
  static Busy b;
  return b;
}

void BM_ShiftSummary(benchmark::State& state) {
  db::Store& s = *busy().db;
  for (auto _ : state) benchmark::DoNotOptimize(shifts::GetShiftSummary(s, 1));
  // Counted from the table rather than assumed: two payments for each of 2500 bills gives 5000.
  state.counters["payments"] = double(s.Read([](db::Reader& r) { return r.QueryInt("SELECT COUNT(*) FROM payments"); }).value_or(0));
}
BENCHMARK(BM_ShiftSummary)->Unit(benchmark::kMillisecond);

void BM_CurrentShiftHandler(benchmark::State& state) {
  http::Handler h = busy().srv->handler();
  size_t bytes = 0;
  for (auto _ : state) {
    http::Response w = bench::LocalGet(h, "/api/shifts/current");
    // An error answer would be timed as if it were the real work, so any other status marks the
    // run as failed.
    if (w.status != 200) state.SkipWithError("current shift did not answer 200");
    bytes = w.body.size();
    benchmark::DoNotOptimize(w);
  }
  state.counters["body_bytes"] = double(bytes);
}
BENCHMARK(BM_CurrentShiftHandler)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
