#include "db/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/log.h"
#include "db/audit.h"
#include "db/migrations.h"

namespace brimvex::db {

namespace {

// Rethrows the error in flight with a prefix, keeping its kind (a full disk stays a full disk).
[[noreturn]] void rethrowAs(const std::string& prefix) {
  try {
    throw;
  } catch (const DbError& e) {
    throw DbError(e.code, prefix + e.what(), e.sys_errno);
  } catch (const base::Error& e) {
    throw base::Error(e.kind(), prefix + e.what());
  } catch (const std::exception& e) {
    throw std::runtime_error(prefix + e.what());
  }
}

}  // namespace

Store::Store(std::string path, std::unique_ptr<Database> db) : path_(std::move(path)), db_(std::move(db)) {
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) {
    fileKnown_ = true;
    dev_ = uint64_t(st.st_dev);
    ino_ = uint64_t(st.st_ino);
  }
}
Store::~Store() = default;

std::string Store::DataDir() const {
  auto parent = std::filesystem::path(path_).parent_path();
  return parent.empty() ? "." : parent.string();
}

std::unique_ptr<Store> Store::Open(const std::string& path) { return Open(path, migrations::files()); }

std::unique_ptr<Store> Store::Open(const std::string& path, std::vector<base::EmbeddedFile> scripts) {
  auto db = Database::Open(path);
  db->ExecScript(
      "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000; PRAGMA foreign_keys=ON; "
      "PRAGMA synchronous=FULL;");
  std::unique_ptr<Store> s(new Store(path, std::move(db)));
  s->Migrate(std::move(scripts));
  try {
    chainAudit(*s);
  } catch (const std::exception&) {
    rethrowAs("audit chain: ");
  }
  return s;
}

std::unique_ptr<Store> Store::OpenChecked(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) {
    std::string result;
    {
      auto check = Database::Open(path, false);
      check->ExecScript("PRAGMA busy_timeout=5000;");
      try {
        result = QuickCheck(*check);
      } catch (const DbError& e) {
        // A check that cannot run for lack of disk space says nothing about the file.
        if (e.Is(ErrDiskFull)) throw;
        throw base::Error(db::ErrDamaged, std::string(db::ErrDamaged.text) + ": " + e.what());
      } catch (const std::exception& e) {
        throw base::Error(db::ErrDamaged, std::string(db::ErrDamaged.text) + ": " + e.what());
      }
    }
    if (result != "ok") throw base::Error(db::ErrDamaged, std::string(db::ErrDamaged.text) + ": " + result);
  }
  return Open(path);
}

std::string QuickCheck(Conn& db) {
  Stmt s = db.Query("PRAGMA quick_check");
  std::string first;
  bool have = false;
  while (s.Next()) {
    if (!have) first = s.Text(0);
    have = true;
  }
  return first;
}

void Store::Begin(Tx& tx) { tx.ExecScript("BEGIN IMMEDIATE"); }
void Store::Commit(Tx& tx) { tx.ExecScript("COMMIT"); }
void Store::Rollback(Tx& tx) noexcept {
  // After some failures SQLite has already rolled back by itself; then there is nothing to undo.
  if (!tx.InTransaction()) return;
  try {
    tx.ExecScript("ROLLBACK");
  } catch (const std::exception& e) {
    // Every later BEGIN fails while this transaction stays open.
    base::Log("database: rollback failed: {}", e.what());
  }
}

const base::ErrorKind* Store::FileProblem() {
  const base::ErrorKind* problem = nullptr;
  if (fileKnown_) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || uint64_t(st.st_dev) != dev_ || uint64_t(st.st_ino) != ino_)
      problem = &ErrFileGone;
    else if ((st.st_mode & 0222) == 0 || ::access(path_.c_str(), W_OK) != 0 || db_->ReadOnly())
      problem = &ErrReadOnly;
  }
  std::lock_guard lock(stateMu_);
  if (problem != fileProblem_) {
    if (problem == &ErrFileGone)
      base::Log("database: {} is no longer the file that is open (deleted, moved or replaced): writes stopped",
                path_);
    else if (problem == &ErrReadOnly)
      base::Log("database: {} cannot be written (read-only): writes stopped", path_);
    else
      base::Log("database: {} is writable again: writes resumed", path_);
    fileProblem_ = problem;
  }
  return problem;
}

void Store::checkWritable() {
  if (const base::ErrorKind* problem = FileProblem()) throw base::Error(*problem);
}

void Store::written() {
  std::lock_guard lock(stateMu_);
  if (!diskFull_) return;
  diskFull_ = false;
  base::Log("disk: space for {} again: writes work", path_);
}

void Store::failed(const DbError& e) {
  if (!e.Is(ErrDiskFull)) return;
  std::lock_guard lock(stateMu_);
  if (diskFull_) return;
  diskFull_ = true;
  base::Log("disk full: writes to {} fail until space is freed ({})", path_, e.what());
}

void Store::Migrate(std::vector<base::EmbeddedFile> scripts) {
  db_->ExecScript(
      "CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, "
      "applied_at TEXT NOT NULL DEFAULT (datetime('now')))");
  std::sort(scripts.begin(), scripts.end(), [](auto& a, auto& b) { return a.name < b.name; });
  int64_t current = SchemaVersion();
  for (const auto& file : scripts) {
    std::string name(file.name);
    if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits >= name.size() || name[digits] != '_')
      throw std::runtime_error("bad migration name " + name);
    int64_t version = std::stoll(name.substr(0, digits));
    if (version <= current) continue;
    std::lock_guard lock(mu_);
    Tx tx(*this, db_->raw());
    Begin(tx);
    try {
      try {
        tx.ExecScript(std::string(file.data));
      } catch (const std::exception&) {
        rethrowAs("migration " + name + ": ");
      }
      tx.Exec("INSERT INTO schema_migrations(version) VALUES(?)", version);
      Commit(tx);
    } catch (...) {
      Rollback(tx);
      throw;
    }
  }
}

int64_t Store::SchemaVersion() {
  return Read([](Reader& r) {
    return r.QueryInt("SELECT COALESCE(MAX(version),0) FROM schema_migrations").value_or(0);
  });
}

base::Time Store::NewestRecord() {
  static const char* queries[] = {
      "SELECT MAX(opened_at) FROM orders",
      "SELECT MAX(closed_at) FROM orders",
      "SELECT MAX(created_at) FROM payments",
      "SELECT MAX(at) FROM audit_log",
      "SELECT value FROM settings WHERE key='clock_max_seen'",
  };
  base::Time newest{};
  Read([&](Reader& r) {
    for (const char* q : queries) {
      try {
        auto text = r.QueryText(q);
        if (!text) continue;
        if (auto t = base::ParseRFC3339(*text); t && *t > newest) newest = *t;
      } catch (const DbError& e) {
        // A missing table or column is skipped, like an empty one.
        base::Log("newest record: {}: {}", q, e.what());
      }
    }
  });
  return newest;
}

void Store::RecordClock(base::Time t) {
  Write([&](Tx& r) {
    r.Exec(
        "INSERT INTO settings(key, value) VALUES('clock_max_seen', ?) "
        "ON CONFLICT(key) DO UPDATE SET value=excluded.value WHERE excluded.value > settings.value",
        base::ts(t));
  });
}

}  // namespace brimvex::db
