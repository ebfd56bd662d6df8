// Test-only seeding for the browser tests: creates the data folder's database (with every
// migration) and adds staff members before the server starts. Seeded shops count as set up, so
// the staff land in the app, with a shift open; --setup-open leaves the first-run wizard unfinished.
//   e2e_seed_staff [--setup-open] <data folder> <role>:<pin>:<name> ...
//   e2e_seed_staff --stale-pins <data folder>   (every session's PIN was typed long ago)
//   e2e_seed_staff --paid-bill <data folder> <closed at, RFC 3339> <amount>   (a paid takeaway bill)
#include <cstdio>
#include <exception>
#include <string>

#include "features/setup/setup.h"
#include "features/staff/staff.h"
#include "db/store.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s [--setup-open] <data folder> <role>:<pin>:<name> ...\n", argv[0]);
    return 2;
  }
  try {
    if (std::string(argv[1]) == "--stale-pins") {
      auto db = brimvex::db::Store::Open(std::string(argv[2]) + "/brimvex.db");
      db->Write([](brimvex::db::Tx& tx) { tx.Exec("UPDATE sessions SET pin_at='2000-01-01T00:00:00Z'"); });
      return 0;
    }
    if (std::string(argv[1]) == "--paid-bill" && argc == 5) {
      auto db = brimvex::db::Store::Open(std::string(argv[2]) + "/brimvex.db");
      std::string at = argv[3];
      int64_t amount = std::stoll(argv[4]);
      db->Write([&](brimvex::db::Tx& tx) {
        tx.Exec("INSERT OR IGNORE INTO categories(id, name) VALUES(900, 'Đồ uống')");
        tx.Exec("INSERT OR IGNORE INTO items(id, category_id, name, price) VALUES(900, 900, 'Cà phê', 25000)");
        int64_t staff = tx.QueryInt("SELECT MIN(id) FROM staff").value_or(1);
        tx.Exec("INSERT INTO orders(code, kind, status, opened_by, opened_at, closed_at) VALUES(?, 'takeaway', 'paid', ?, ?, ?)",
                "E2E-" + at, staff, at, at);
        int64_t bill = tx.LastInsertId();
        tx.Exec("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at)"
                " VALUES(?, 900, 'Cà phê', 'bar', ?, 1, 'sent', ?, ?)",
                bill, amount, staff, at);
        tx.Exec("INSERT INTO payments(order_id, method, amount, created_by, created_at) VALUES(?, 'cash', ?, ?, ?)", bill,
                amount, staff, at);
      });
      return 0;
    }
    int first = 1;
    bool setupOpen = std::string(argv[1]) == "--setup-open";
    if (setupOpen) ++first;
    if (argc < first + 2) {
      std::fprintf(stderr, "usage: %s [--setup-open] <data folder> <role>:<pin>:<name> ...\n", argv[0]);
      return 2;
    }
    auto db = brimvex::db::Store::Open(std::string(argv[first]) + "/brimvex.db");
    int64_t firstId = 0;
    for (int i = first + 1; i < argc; ++i) {
      std::string spec = argv[i];
      auto a = spec.find(':'), b = spec.find(':', a == std::string::npos ? a : a + 1);
      if (a == std::string::npos || b == std::string::npos) {
        std::fprintf(stderr, "bad member %s\n", argv[i]);
        return 2;
      }
      int64_t id = brimvex::staff::CreateStaff(*db, spec.substr(b + 1), spec.substr(0, a), spec.substr(a + 1, b - a - 1));
      std::printf("%lld\n", static_cast<long long>(id));
      if (!firstId) firstId = id;
    }
    // A shift already runs with its float, as in a shop mid-day: signing in finds it and the till
    // asks for no opening cash. Tests of the shift itself close it first.
    db->Write([&](brimvex::db::Tx& tx) {
      tx.Exec("INSERT INTO shifts(opened_by, opening_cash) VALUES(?, 500000)", firstId);
    });
    if (!setupOpen) brimvex::setup::FinishSetup(*db);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seed: %s\n", e.what());
    return 1;
  }
  return 0;
}
