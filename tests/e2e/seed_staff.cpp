// Test-only seeding for the browser tests: creates the data folder's database (with every
// migration) and adds staff members before the server starts. Seeded shops count as set up, so
// the staff land in the app; --setup-open leaves the first-run wizard unfinished.
//   e2e_seed_staff [--setup-open] <data folder> <role>:<pin>:<name> ...
//   e2e_seed_staff --stale-pins <data folder>   (every session's PIN was typed long ago)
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
    int first = 1;
    bool setupOpen = std::string(argv[1]) == "--setup-open";
    if (setupOpen) ++first;
    if (argc < first + 2) {
      std::fprintf(stderr, "usage: %s [--setup-open] <data folder> <role>:<pin>:<name> ...\n", argv[0]);
      return 2;
    }
    auto db = brimvex::db::Store::Open(std::string(argv[first]) + "/brimvex.db");
    for (int i = first + 1; i < argc; ++i) {
      std::string spec = argv[i];
      auto a = spec.find(':'), b = spec.find(':', a == std::string::npos ? a : a + 1);
      if (a == std::string::npos || b == std::string::npos) {
        std::fprintf(stderr, "bad member %s\n", argv[i]);
        return 2;
      }
      int64_t id = brimvex::staff::CreateStaff(*db, spec.substr(b + 1), spec.substr(0, a), spec.substr(a + 1, b - a - 1));
      std::printf("%lld\n", static_cast<long long>(id));
    }
    if (!setupOpen) brimvex::setup::FinishSetup(*db);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seed: %s\n", e.what());
    return 1;
  }
  return 0;
}
