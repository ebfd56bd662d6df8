#pragma once
// What the server's commits cost the disk: the pages each commit of a run wrote (read back from the
// write-ahead log), and the same commits replayed bare, without the server.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "raw_sqlite.h"

namespace brimvex::bench {

// Pages written by each commit still in the database's write-ahead log, oldest first (the log
// starts over after a checkpoint, so these are the last few hundred commits). Empty when none.
inline std::vector<int> WalCommitSizes(const std::string& dbPath) {
  std::ifstream in(dbPath + "-wal", std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(log[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
  };
  std::vector<int> sizes;
  if (log.size() < 32) return sizes;
  size_t page = u32(8);
  int frames = 0;
  // A frame belongs to the current log while it carries the header's salt; a commit frame names the
  // database size after it.
  for (size_t at = 32; at + 24 + page <= log.size(); at += 24 + page) {
    if (u32(at + 8) != u32(16) || u32(at + 12) != u32(20)) break;
    ++frames;
    if (u32(at + 4) != 0) sizes.push_back(frames), frames = 0;
  }
  return sizes;
}

// Milliseconds per bare commit when the commits write the given numbers of pages in turn, on a file
// of its own with the server's pragmas (each page is one row of a table of one row per page).
inline double BareCommitsOfSizesMs(const std::string& path, const std::vector<int>& sizes,
                                   std::chrono::milliseconds window) {
  constexpr int kRows = 4096;
  sqlite3* db = SqliteOpen(path);
  SqliteExec(db, std::string(kServerPragmas) + "CREATE TABLE IF NOT EXISTS p(id INTEGER PRIMARY KEY, pad TEXT NOT NULL);");
  std::string pad(3000, 'x');
  {
    Prepared fill(db, "INSERT OR REPLACE INTO p(id, pad) VALUES(?, ?)");
    SqliteExec(db, "BEGIN");
    for (int64_t id = 1; id <= kRows; ++id) fill.run(id, pad);
    SqliteExec(db, "COMMIT");
  }
  double ms = 0;
  {
    Prepared begin(db, "BEGIN IMMEDIATE"), update(db, "UPDATE p SET pad=? WHERE id=?"), commit(db, "COMMIT");
    std::mt19937 pick(7);
    int64_t commits = 0;
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; std::chrono::steady_clock::now() < start + window; ++i, ++commits) {
      begin.run();
      pad[0] = char('a' + i % 26);
      // Distinct rows, so distinct pages.
      int64_t first = int64_t(pick() % kRows);
      for (int k = 0; k < sizes[i % sizes.size()]; ++k) update.run(pad, (first + 3 * k) % kRows + 1);
      commit.run();
    }
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / double(commits);
  }
  sqlite3_close(db);
  return ms;
}

}  // namespace brimvex::bench
