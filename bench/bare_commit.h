#pragma once
// The floor of every write: one `BEGIN IMMEDIATE; INSERT; COMMIT` on a connection with the server's
// pragmas (WAL, synchronous FULL, busy timeout 5000 ms), statements prepared once.
#include "raw_sqlite.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace brimvex::bench {

class BareWriter {
 public:
  // Opens its own connection to the file and creates the table when missing.
  explicit BareWriter(const std::string& path) : db_(SqliteOpen(path)) {
    SqliteExec(db_, std::string(kServerPragmas) + "CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, value TEXT NOT NULL);");
    begin_.emplace(db_, "BEGIN IMMEDIATE");
    insert_.emplace(db_, "INSERT INTO t(value) VALUES(?)");
    commit_.emplace(db_, "COMMIT");
  }
  ~BareWriter() {
    begin_.reset();
    insert_.reset();
    commit_.reset();
    sqlite3_close(db_);
  }
  BareWriter(const BareWriter&) = delete;
  BareWriter& operator=(const BareWriter&) = delete;

  // One whole transaction of one insert.
  void commit(int64_t n) {
    begin_->run();
    try {
      insert_->run(std::to_string(n));
      commit_->run();
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

 private:
  sqlite3* db_;
  std::optional<Prepared> begin_, insert_, commit_;
};

// Commits per second of `writers` threads, each on its own connection to the file, for `window`.
inline double BareCommitsPerSecond(const std::string& path, int writers, std::chrono::milliseconds window) {
  { BareWriter create(path); }
  std::atomic<int64_t> done{0};
  auto start = std::chrono::steady_clock::now();
  auto end = start + window;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&] {
      int64_t n = 0;
      try {
        BareWriter bw(path);
        while (std::chrono::steady_clock::now() < end) bw.commit(n + 1), ++n;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: a bare writer stopped after %lld commits: %s\n", static_cast<long long>(n), e.what());
      }
      done += n;
    });
  for (auto& t : threads) t.join();
  return double(done.load()) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace brimvex::bench
