#pragma once
// SQLite without the store, for the floors and for filling big files fast: statements prepared
// once, bound and run many times.
#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "db/conn.h"

namespace brimvex::bench {

// The server's pragmas for a writer, the busy timeout first: the others wait for writers already at
// work on the file.
constexpr const char* kServerPragmas =
    "PRAGMA busy_timeout=5000; PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;";

// Opens the file as the server would: SQLite set up first as the server sets it up before its first
// open, so the floors and the rows pay for the same SQLite.
inline sqlite3* SqliteOpen(const std::string& path) {
  db::ConfigureSqlite();
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("sqlite open " + path + ": " + why);
  }
  return db;
}

[[noreturn]] inline void SqliteFail(sqlite3* db, const std::string& what) {
  throw std::runtime_error("sqlite " + what + ": " + sqlite3_errmsg(db));
}

inline void SqliteExec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) SqliteFail(db, sql.substr(0, 60));
}

class Prepared {
 public:
  Prepared(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) SqliteFail(db, std::string("prepare ") + sql);
  }
  ~Prepared() { sqlite3_finalize(s_); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  // Binds the values in order (0-valued `Null` ids bind NULL), runs to completion and resets.
  template <typename... A>
  void run(const A&... args) {
    int i = 0;
    (bind(++i, args), ...);
    int rc = sqlite3_step(s_);
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) SqliteFail(db_, "step");
  }

  // A nullable id: 0 binds NULL.
  struct Null {
    int64_t id;
  };

 private:
  void bind(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
  void bind(int i, int v) { sqlite3_bind_int64(s_, i, v); }
  void bind(int i, Null v) {
    if (v.id) sqlite3_bind_int64(s_, i, v.id);
    else sqlite3_bind_null(s_, i);
  }
  void bind(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
  void bind(int i, const char* v) { sqlite3_bind_text(s_, i, v, -1, SQLITE_TRANSIENT); }

  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

}  // namespace brimvex::bench
