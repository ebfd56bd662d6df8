#include "db/conn.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/log.h"
#include "db/errors.h"

namespace brimvex::db {

namespace {

const base::ErrorKind& kindOf(int code, int sysErrno) {
  int primary = code & 0xff;
  if (primary == SQLITE_FULL || sysErrno == ENOSPC || sysErrno == EDQUOT) return ErrDiskFull;
  if (primary == SQLITE_READONLY) return ErrReadOnly;
  return ErrDatabase;
}

// The system error of the connection's last failed file operation; SQLite keeps it only for I/O
// and open failures, so for any other code it would be a stale one.
int systemErrno(sqlite3* db, int rc) {
  int primary = rc & 0xff;
  if (!db || (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN)) return 0;
  return sqlite3_system_errno(db);
}

[[noreturn]] void Throw(sqlite3* db, int rc) {
  throw DbError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), systemErrno(db, rc));
}

}  // namespace

DbError::DbError(int code, const std::string& msg, int sysErrno)
    : base::Error(kindOf(code, sysErrno), msg), code(code), sys_errno(sysErrno) {}

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) Throw(db, rc);
}

Stmt::Stmt(sqlite3* db, StmtCache& cache, std::string_view sql) : db_(db), cache_(&cache) {
  stmt_ = cache.Take(sql, sql_);
  if (stmt_) return;
  int rc = sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) Throw(db, rc);
  sql_.assign(sql);
}

Stmt::Stmt(Stmt&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), cache_(other.cache_), sql_(std::move(other.sql_)) {
  other.stmt_ = nullptr;
}

Stmt::~Stmt() {
  if (!stmt_) return;
  if (cache_)
    cache_->Give(std::move(sql_), stmt_);
  else
    sqlite3_finalize(stmt_);
}

sqlite3_stmt* StmtCache::Take(std::string_view sql, std::string& key) {
  auto it = index_.find(sql);
  if (it == index_.end()) return nullptr;
  auto entry = it->second;
  index_.erase(it);
  key = std::move(entry->first);
  sqlite3_stmt* stmt = entry->second;
  lru_.erase(entry);
  return stmt;
}

void StmtCache::Give(std::string&& key, sqlite3_stmt* stmt) {
  // The reset answers the error of the last step again, which Next has already thrown.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (index_.count(key) != 0) {
    sqlite3_finalize(stmt);
    return;
  }
  lru_.emplace_front(std::move(key), stmt);
  index_.emplace(lru_.front().first, lru_.begin());
  if (lru_.size() > limit_) {
    index_.erase(lru_.back().first);
    sqlite3_finalize(lru_.back().second);
    lru_.pop_back();
  }
}

void StmtCache::Clear() {
  index_.clear();
  for (auto& [key, stmt] : lru_) sqlite3_finalize(stmt);
  lru_.clear();
}

void Stmt::Bind(int i, std::nullptr_t) {
  if (int rc = sqlite3_bind_null(stmt_, i); rc != SQLITE_OK) Throw(db_, rc);
}
void Stmt::Bind(int i, int64_t v) {
  if (int rc = sqlite3_bind_int64(stmt_, i, v); rc != SQLITE_OK) Throw(db_, rc);
}
void Stmt::Bind(int i, double v) {
  if (int rc = sqlite3_bind_double(stmt_, i, v); rc != SQLITE_OK) Throw(db_, rc);
}
void Stmt::Bind(int i, std::string_view v) {
  if (int rc = sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      rc != SQLITE_OK)
    Throw(db_, rc);
}
void Stmt::BindBlob(int i, std::string_view v) {
  if (int rc = sqlite3_bind_blob64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT); rc != SQLITE_OK)
    Throw(db_, rc);
}

bool Stmt::Next() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Throw(db_, sqlite3_extended_errcode(db_));
}

void Stmt::Run() {
  while (Next()) {
  }
}

bool Stmt::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
int64_t Stmt::Int(int col) const { return sqlite3_column_int64(stmt_, col); }
double Stmt::Real(int col) const { return sqlite3_column_double(stmt_, col); }
std::string Stmt::Text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  if (!p) return "";
  return std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(stmt_, col)));
}
std::optional<int64_t> Stmt::OptInt(int col) const {
  if (IsNull(col)) return std::nullopt;
  return Int(col);
}
std::optional<std::string> Stmt::OptText(int col) const {
  if (IsNull(col)) return std::nullopt;
  return Text(col);
}
int Stmt::Columns() const { return sqlite3_column_count(stmt_); }

void Conn::ExecScript(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    rc = sqlite3_extended_errcode(db_);
    throw DbError(rc, msg, systemErrno(db_, rc));
  }
}

int64_t Conn::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int64_t Conn::Changes() const { return sqlite3_changes64(db_); }
bool Conn::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

namespace {

// The database and its -wal/-shm files are for this account alone, like every file of the data
// folder. SQLite gives the side files the database file's mode, so a new file starts at 0600 and an
// older one loses its group and other bits (the owner's own bits stay, a read-only file stays so).
void keepPrivate(const std::string& path, bool create) {
  if (create) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  for (const std::string& f : {path, path + "-wal", path + "-shm"}) {
    struct stat st {};
    if (::stat(f.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(f.c_str(), st.st_mode & 0700);
  }
}

}  // namespace

// SQLite counts every allocation of every connection under one process-wide mutex unless told
// not to, and the readers of the io threads would queue on it. It can only be turned off before
// SQLite starts, so before the first open; so can the statement journals' spill.
void ConfigureSqlite() {
  constexpr int kJournalInMemory = 4 << 20;
  static const bool once = [] {
    int rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (rc != SQLITE_OK) base::Log("database: allocation counting stays on (only slower): {}", sqlite3_errstr(rc));
    // A change that shares its commit runs in a savepoint, and SQLite keeps the pages it first
    // touches there in a sub-journal: past 64 KiB (a payment's pages) that goes to a temporary
    // file, written within the writer's turn. Kept in memory up to a few MiB, past which it spills.
    rc = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kJournalInMemory);
    if (rc != SQLITE_OK) base::Log("database: statement journals spill at SQLite's default: {}", sqlite3_errstr(rc));
    return true;
  }();
  (void)once;
}

std::unique_ptr<Database> Database::Open(const std::string& path, OpenMode mode) {
  ConfigureSqlite();
  if (mode != OpenMode::ReadOnly) keepPrivate(path, mode == OpenMode::Create);
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_NOMUTEX;
  flags |= mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (mode == OpenMode::Create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int sys = systemErrno(db, rc);
    sqlite3_close(db);
    throw DbError(rc, msg, sys);
  }
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Database>(new Database(db));
}

Database::~Database() {
  statements_.Clear();
  sqlite3_close_v2(db_);
}

bool Database::ReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

bool IsConstraint(const DbError& e) { return (e.code & 0xff) == SQLITE_CONSTRAINT; }

}  // namespace brimvex::db
