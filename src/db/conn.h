#pragma once
// A thin RAII layer over one SQLite connection: statements, binding, rows.
// <sqlite3.h> stays inside the .cpp files of src/db.
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "base/errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brimvex::db {

// A failure reported by SQLite; `code` is the extended result code and `sys_errno` the system error
// behind a failed file operation (0 when none). The kind sets a full disk (ErrDiskFull) and a file
// that cannot be written (ErrReadOnly) apart from every other failure (ErrDatabase).
class DbError : public base::Error {
 public:
  DbError(int code, const std::string& msg, int sysErrno = 0);
  int code;
  int sys_errno;
};

// Sets SQLite up as every connection of the program relies on: its count of every allocation (one
// process-wide mutex) off, statement journals in memory. It only takes effect before SQLite's first
// use, so whatever opens SQLite without a Database calls it first.
void ConfigureSqlite();

class StmtCache;

// One prepared statement; rows are read with Next() and the column getters.
class Stmt {
 public:
  // Prepares the statement for this use alone.
  Stmt(sqlite3* db, std::string_view sql);
  // Borrows the connection's cached statement for the text (a fresh one when it is in use) and
  // gives it back, reset and unbound, when destroyed.
  Stmt(sqlite3* db, StmtCache& cache, std::string_view sql);
  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(Stmt&&) = delete;
  ~Stmt();

  void Bind(int index, std::nullptr_t);
  void Bind(int index, int64_t v);
  void Bind(int index, int v) { Bind(index, int64_t(v)); }
  void Bind(int index, bool v) { Bind(index, int64_t(v ? 1 : 0)); }
  void Bind(int index, double v);
  void Bind(int index, std::string_view v);
  void Bind(int index, const std::string& v) { Bind(index, std::string_view(v)); }
  void Bind(int index, const char* v) { Bind(index, std::string_view(v)); }
  template <typename T>
  void Bind(int index, const std::optional<T>& v) {
    if (v) Bind(index, *v); else Bind(index, nullptr);
  }
  template <typename... A>
  void BindAll(const A&... args) {
    int i = 0;
    (Bind(++i, args), ...);
  }
  // Blob binding (bytes, not text).
  void BindBlob(int index, std::string_view bytes);

  // Steps to the next row; false when done. Throws DbError on failure.
  bool Next();
  // Runs a statement that returns no rows to completion.
  void Run();

  bool IsNull(int col) const;
  int64_t Int(int col) const;
  double Real(int col) const;
  std::string Text(int col) const;
  std::optional<int64_t> OptInt(int col) const;
  std::optional<std::string> OptText(int col) const;
  int Columns() const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  StmtCache* cache_ = nullptr;  // where the statement goes back to; null when it is its own
  std::string sql_;             // the cache key while borrowed
};

// The idle prepared statements of one connection, keyed by their SQL text; the least recently
// used go first past the limit, so generated SQL cannot grow it without end. A statement in use
// is not in the cache. Used by one thread at a time, like its connection.
class StmtCache {
 public:
  explicit StmtCache(size_t limit) : limit_(limit) {}
  ~StmtCache() { Clear(); }
  StmtCache(const StmtCache&) = delete;
  StmtCache& operator=(const StmtCache&) = delete;

  // Takes the idle statement for the text out of the cache; null when there is none.
  sqlite3_stmt* Take(std::string_view sql, std::string& key);
  // Resets the statement, clears its bindings and keeps it (or finalizes it when the text already
  // has an idle one).
  void Give(std::string&& key, sqlite3_stmt* stmt);
  // Finalizes every idle statement.
  void Clear();
  size_t Size() const { return lru_.size(); }

 private:
  size_t limit_;
  std::list<std::pair<std::string, sqlite3_stmt*>> lru_;  // most recently given back first
  std::unordered_map<std::string_view, decltype(lru_)::iterator> index_;  // views into lru_'s keys
};

// Query helpers shared by the connection and transactions.
class Conn {
 public:
  explicit Conn(sqlite3* db, StmtCache* cache = nullptr) : db_(db), cache_(cache) {}

  template <typename... A>
  Stmt Query(std::string_view sql, const A&... args) {
    Stmt s = cache_ ? Stmt(db_, *cache_, sql) : Stmt(db_, sql);
    s.BindAll(args...);
    return s;
  }
  // Runs one statement and returns the number of changed rows.
  template <typename... A>
  int64_t Exec(std::string_view sql, const A&... args) {
    Stmt s = Query(sql, args...);
    s.Run();
    return Changes();
  }
  // First column of the first row, nullopt when there is no row or it is NULL.
  template <typename... A>
  std::optional<int64_t> QueryInt(std::string_view sql, const A&... args) {
    Stmt s = Query(sql, args...);
    if (!s.Next()) return std::nullopt;
    return s.OptInt(0);
  }
  template <typename... A>
  std::optional<std::string> QueryText(std::string_view sql, const A&... args) {
    Stmt s = Query(sql, args...);
    if (!s.Next()) return std::nullopt;
    return s.OptText(0);
  }
  // Runs a multi-statement script.
  void ExecScript(const std::string& sql);
  int64_t LastInsertId() const;
  int64_t Changes() const;
  // True while a transaction is open on the connection.
  bool InTransaction() const;
  sqlite3* raw() const { return db_; }
  StmtCache* cache() const { return cache_; }

 protected:
  sqlite3* db_;
  StmtCache* cache_;
};

// How a connection opens its file.
enum class OpenMode { Create, Existing, ReadOnly };

// Owns a connection handle and its statement cache.
class Database : public Conn {
 public:
  // Idle statements kept per connection.
  static constexpr size_t kCachedStatements = 256;
  // Opens a database file (Create makes a missing one; ReadOnly never writes); throws DbError.
  static std::unique_ptr<Database> Open(const std::string& path, OpenMode mode = OpenMode::Create);
  ~Database();
  // True when SQLite opened the main database without write access.
  bool ReadOnly() const;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

 private:
  explicit Database(sqlite3* db) : Conn(db, &statements_) {}
  StmtCache statements_{kCachedStatements};
};

// True when the error is a constraint violation (unique, foreign key, check, trigger abort).
bool IsConstraint(const DbError& e);

}  // namespace brimvex::db
