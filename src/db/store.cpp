#include "db/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "db/audit.h"
#include "db/migrations.h"

namespace brimvex::db {

Store::Store(std::string path, std::unique_ptr<Database> db) : path_(std::move(path)), db_(std::move(db)) {}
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
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("audit chain: ") + e.what());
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
  try {
    tx.ExecScript("ROLLBACK");
  } catch (...) {
    // Nothing more to undo: SQLite already rolled back after the failure.
  }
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
      } catch (const std::exception& e) {
        throw std::runtime_error("migration " + name + ": " + e.what());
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
      } catch (const DbError&) {
        // A missing table or column is skipped, like an empty one.
      }
    }
  });
  return newest;
}

void Store::RecordClock(base::Time t) {
  Read([&](Reader& r) {
    r.Exec(
        "INSERT INTO settings(key, value) VALUES('clock_max_seen', ?) "
        "ON CONFLICT(key) DO UPDATE SET value=excluded.value WHERE excluded.value > settings.value",
        base::ts(t));
  });
}

}  // namespace brimvex::db
