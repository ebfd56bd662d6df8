#include "db/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/files.h"
#include "base/log.h"
#include <sqlite3.h>

#include "db/audit.h"
#include "db/integrity.h"
#include "db/migrations.h"

namespace brimvex::db {

namespace {

constexpr const char* kSchemaVersion = "SELECT COALESCE(MAX(version),0) FROM schema_migrations";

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

// The writer's connection settings that every store operation relies on.
std::unique_ptr<Database> openWriter(const std::string& path) {
  auto db = Database::Open(path);
  db->ExecScript(
      "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000; PRAGMA foreign_keys=ON; "
      "PRAGMA synchronous=FULL;");
  return db;
}

// SQLite's own word that a file is not a sound database.
bool isCorrupt(const DbError& e) {
  int primary = e.code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Makes a rename or link in the folder survive a power cut.
void syncFolder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) != 0) base::Log("database: syncing the folder {}: {}", dir, std::strerror(errno));
  ::close(fd);
}

// Copies every page of the open database into a new file at dest.
void copyDatabase(Database& from, const std::string& dest) {
  auto to = Database::Open(dest, OpenMode::Create);
  to->ExecScript("PRAGMA synchronous=FULL;");
  sqlite3_backup* b = sqlite3_backup_init(to->raw(), "main", from.raw(), "main");
  if (!b) throw DbError(sqlite3_extended_errcode(to->raw()), std::string("backup: ") + sqlite3_errmsg(to->raw()));
  int step = sqlite3_backup_step(b, -1);
  int finish = sqlite3_backup_finish(b);
  if (step != SQLITE_DONE) throw DbError(step, std::string("backup: ") + sqlite3_errstr(step));
  if (finish != SQLITE_OK) throw DbError(finish, std::string("backup: ") + sqlite3_errstr(finish));
  to->ExecScript("PRAGMA journal_mode=WAL;");
}

}  // namespace

Store::Store(std::string path, std::unique_ptr<Database> db) : path_(std::move(path)), db_(std::move(db)) {
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) {
    fileKnown_ = true;
    dev_ = uint64_t(st.st_dev);
    ino_ = uint64_t(st.st_ino);
  }
  openedReadOnly_ = db_->ReadOnly();
}

Store::~Store() {
  if (missingFromPath()) {
    std::lock_guard lock(mu_);
    nextWriteBack_ = {};
    writeBack();
  }
  bool clean = !damaged_ && fileKnown_ && FileProblem() != &ErrFileGone;
  // The writer closes last: it folds the write-ahead log back into the file.
  checkpointer_.reset();
  readers_.clear();
  db_.reset();
  if (clean) marks::PutClean(path_);
}

std::string Store::DataDir() const {
  auto parent = std::filesystem::path(path_).parent_path();
  return parent.empty() ? "." : parent.string();
}

std::unique_ptr<Store> Store::Open(const std::string& path) { return Open(path, migrations::files()); }

std::unique_ptr<Store> Store::Open(const std::string& path, std::vector<base::EmbeddedFile> scripts) {
  // Taken before anything opens the file: from here on a stop is unclean until the close says so.
  bool clean = marks::TakeClean(path);
  std::unique_ptr<Store> s(new Store(path, openWriter(path)));
  s->cleanStop_ = clean;
  if (clean) s->lastFullCheck_ = marks::LastFullCheck(path);
  s->Migrate(std::move(scripts));
  s->OpenReaders();
  s->startCheckpointer();
  try {
    chainAudit(*s);
  } catch (const std::exception&) {
    rethrowAs("audit chain: ");
  }
  return s;
}

namespace {

[[noreturn]] void throwDamaged(const std::string& problem) {
  throw base::Error(ErrDamaged, std::string(ErrDamaged.text) + ": " + problem);
}

}  // namespace

std::unique_ptr<Store> Store::OpenChecked(const std::string& path) {
  struct stat st {};
  bool existing = ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
  // A new file, or one checked whole right here, needs no full check for a while.
  bool checked = !existing;
  if (existing) {
    // After damage was found the whole file is checked before anything sells into it again.
    if (marks::Damaged(path)) {
      base::Log("database: a full check found {} damaged before: checking the whole file again", path);
      std::optional<std::string> problem = WholeFileCheck(path, OpenMode::Existing, nullptr);
      if (problem && !problem->empty()) throwDamaged(*problem);
      marks::ClearDamaged(path);
      checked = true;
    }
    std::string problem = HeaderCheck(path, migrations::files());
    if (!problem.empty()) throwDamaged(problem);
  }
  try {
    auto s = Open(path);
    if (checked) {
      std::lock_guard lock(s->stateMu_);
      s->lastFullCheck_ = s->now();
      marks::PutFullCheck(path, s->now());
    }
    return s;
  } catch (const DbError& e) {
    // Damage the header and the schema did not show may still surface in the open's own reads.
    if (isCorrupt(e)) throwDamaged(e.what());
    throw;
  }
}

void Store::OpenReaders() {
  for (int i = 0; i < kReaders; ++i) {
    auto r = Database::Open(path_, OpenMode::ReadOnly);
    r->ExecScript("PRAGMA busy_timeout=5000; PRAGMA foreign_keys=ON;");
    idle_.push_back(r.get());
    readers_.push_back(std::move(r));
  }
}

void Store::startCheckpointer() {
  if (openedReadOnly_) return;
  try {
    checkpointer_ = std::make_unique<Checkpointer>(path_, *db_, [this](const std::function<void()>& fn) {
      return betweenReads(fn);
    });
  } catch (const std::exception& e) {
    base::Log("database: the write-ahead log is folded back inside commits ({} could not be opened again: {})",
              path_, e.what());
  }
}

Store::Lease::Lease(Store& s) : s_(s) {
  std::unique_lock lock(s.poolMu_);
  s.poolFree_.wait(lock, [&] { return !s.idle_.empty() && !s.holdReads_; });
  db_ = s.idle_.back();
  s.idle_.pop_back();
}

Store::Lease::~Lease() {
  {
    std::lock_guard lock(s_.poolMu_);
    s_.idle_.push_back(db_);
  }
  // Besides a read waiting for a connection, a wait for every read to end may be woken.
  s_.poolFree_.notify_all();
}

bool Store::betweenReads(const std::function<void()>& fn) {
  std::unique_lock pool(poolMu_);
  holdReads_ = true;
  bool ended = poolFree_.wait_for(pool, kDrain, [&] { return idle_.size() == readers_.size(); });
  if (ended) fn();
  holdReads_ = false;
  pool.unlock();
  poolFree_.notify_all();
  return ended;
}

void Store::Begin(Tx& tx) { tx.Exec("BEGIN IMMEDIATE"); }
void Store::Commit(Tx& tx) { tx.Exec("COMMIT"); }
void Store::BeginRead(Reader& r) { r.Exec("BEGIN"); }
void Store::EndRead(Reader& r) { r.Exec("COMMIT"); }
void Store::Rollback(Conn& c) noexcept {
  // After some failures SQLite has already rolled back by itself; then there is nothing to undo.
  if (!c.InTransaction()) return;
  try {
    c.ExecScript("ROLLBACK");
  } catch (const std::exception& e) {
    // Every later BEGIN fails while this transaction stays open.
    base::Log("database: rollback failed: {}", e.what());
  }
}

void Store::write(const std::function<void(Tx&)>& fn) {
  try {
    writeOnce(fn);
  } catch (const std::exception&) {
    // The file was deleted between this write's look at the path and its commit (a refusal or a
    // failed statement): nothing of it was kept, so it goes again once into the file written back.
    if (!missingFromPath()) throw;
    writeOnce(fn);
  }
}

void Store::writeOnce(const std::function<void(Tx&)>& fn) {
  queued_.fetch_add(1, std::memory_order_acq_rel);
  std::unique_lock lock(mu_);
  queued_.fetch_sub(1, std::memory_order_acq_rel);
  if (missingFromPath()) {
    // The open batch commits into the file as it is open; the copy then carries it.
    if (open_) {
      Tx open(*this, *db_);
      commitBatch(open);
    }
    writeBack();
  }
  Tx tx(*this, *db_);
  std::exception_ptr own;
  try {
    checkWritable();
    runMember(tx, fn);
  } catch (const DbError& e) {
    failed(e);
    own = std::current_exception();
  } catch (...) {
    own = std::current_exception();
  }
  std::shared_ptr<Batch> mine = own ? nullptr : open_;
  // Whoever finds nobody queued behind commits for everyone; a queued write will see the batch open.
  if (open_ && (queued_.load(std::memory_order_acquire) == 0 || open_->members >= kBatchMax)) commitBatch(tx);
  lock.unlock();
  if (own) std::rethrow_exception(own);
  std::unique_lock wait(batchMu_);
  batchDone_.wait(wait, [&] { return mine->done; });
  if (mine->error) std::rethrow_exception(mine->error);
}

void Store::runMember(Tx& tx, const std::function<void(Tx&)>& fn) {
  if (!open_) {
    Begin(tx);
    try {
      fn(tx);
    } catch (...) {
      Rollback(tx);
      throw;
    }
    open_ = std::make_shared<Batch>();
    open_->members = 1;
    return;
  }
  tx.Exec("SAVEPOINT member");
  try {
    fn(tx);
    tx.Exec("RELEASE member");
  } catch (...) {
    std::exception_ptr why = std::current_exception();
    bool undone = false;
    if (tx.InTransaction()) {
      try {
        tx.Exec("ROLLBACK TO member");
        tx.Exec("RELEASE member");
        undone = true;
      } catch (const std::exception& e) {
        base::Log("database: undoing one write of a shared commit failed: {}", e.what());
      }
    }
    // Otherwise SQLite undid the whole transaction by itself, or it cannot be trusted any more.
    if (!undone) {
      Rollback(tx);
      abandonBatch(why);
    }
    throw;
  }
  ++open_->members;
}

void Store::commitBatch(Tx& tx) {
  std::shared_ptr<Batch> b = std::move(open_);
  std::exception_ptr error;
  try {
    Commit(tx);
    written();
  } catch (const DbError& e) {
    Rollback(tx);
    failed(e);
    error = std::current_exception();
  } catch (...) {
    Rollback(tx);
    error = std::current_exception();
  }
  finish(b, error);
}

void Store::abandonBatch(std::exception_ptr why) {
  std::shared_ptr<Batch> b = std::move(open_);
  std::exception_ptr theirs = why;
  std::string what = "unknown error";
  try {
    std::rethrow_exception(why);
  } catch (const DbError& e) {
    // A database failure (a full disk, say) is the others' failure too, and keeps its kind.
    what = e.what();
  } catch (const std::exception& e) {
    what = e.what();
    theirs = std::make_exception_ptr(std::runtime_error("the shared commit was undone: " + what));
  }
  base::Log("database: a write failed and undid the {} writes sharing its commit: {}", b->members, what);
  finish(b, theirs);
}

void Store::finish(const std::shared_ptr<Batch>& b, std::exception_ptr error) {
  {
    std::lock_guard lock(batchMu_);
    b->error = error;
    b->done = true;
  }
  batchDone_.notify_all();
}

bool Store::FullCheckDue() {
  std::lock_guard lock(stateMu_);
  return !damaged_ && (!lastFullCheck_ || now() >= *lastFullCheck_ + kFullCheckEvery);
}

std::optional<std::string> Store::FullCheck() {
  if (stopCheck_) return std::nullopt;
  const char* why;
  {
    std::lock_guard lock(stateMu_);
    why = !cleanStop_ ? "the last stop was not clean" : lastFullCheck_ ? "the daily check" : "never checked before";
  }
  base::Log("database: checking the whole file {} ({}), the till keeps selling", path_, why);
  auto started = std::chrono::steady_clock::now();
  std::optional<std::string> problem;
  try {
    problem = WholeFileCheck(path_, OpenMode::ReadOnly, &stopCheck_);
  } catch (const std::exception& e) {
    base::Log("database: the full check could not run: {}", e.what());
    return std::nullopt;
  }
  if (!problem) {
    base::Log("database: full check stopped");
    return std::nullopt;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (problem->empty()) {
    base::Time at = now();
    {
      std::lock_guard lock(stateMu_);
      lastFullCheck_ = at;
    }
    marks::PutFullCheck(path_, at);
    base::Log("database: full check: the file is sound ({} ms)", ms.count());
    return std::nullopt;
  }
  markDamaged(*problem, "the full check");
  return Damage();
}

void Store::markDamaged(const std::string& problem, const char* foundBy) {
  std::string text = std::string(ErrDamaged.text) + ": " + problem;
  {
    std::lock_guard lock(stateMu_);
    if (damaged_) return;
    damage_ = text;
    damaged_ = true;
  }
  marks::PutDamaged(path_, text);
  base::Log("DATABASE DAMAGED: {} of {} found: {} — writes stopped, no more sales go into this file", foundBy, path_,
            problem);
}

std::string Store::Damage() {
  std::lock_guard lock(stateMu_);
  return damage_;
}

const base::ErrorKind* Store::FileProblem() {
  if (missingFromPath()) {
    std::lock_guard lock(mu_);
    // A write that took the lock first may have written the file back already.
    if (!open_ && missingFromPath()) writeBack();
  }
  return fileProblem();
}

bool Store::missingFromPath() const {
  struct stat st {};
  return fileKnown_ && ::stat(path_.c_str(), &st) != 0 && errno == ENOENT;
}

bool Store::writeBack() {
  base::Instant now = clock_->Monotonic();
  if (now < nextWriteBack_) return false;
  nextWriteBack_ = now + kRetryEvery;
  std::string copy = path_ + ".writeback";
  auto removeCopy = [&] {
    std::error_code ec;
    for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(copy + side, ec);
  };
  base::Log("database: {} was deleted while open: writing it back from the open connection", path_);
  auto started = std::chrono::steady_clock::now();
  try {
    removeCopy();
    copyDatabase(*db_, copy);
    std::unique_lock pool(poolMu_);
    // Every reader comes back within its read; one held longer keeps the copy for the next try.
    if (!poolFree_.wait_for(pool, kRetryEvery, [&] { return idle_.size() == readers_.size(); }))
      throw std::runtime_error("the readers stayed busy");
    // A link never replaces a file someone put back meanwhile.
    if (::link(copy.c_str(), path_.c_str()) != 0)
      throw std::runtime_error("linking " + copy + " to " + path_ + ": " + std::strerror(errno));
    syncFolder(DataDir());
    std::error_code ec;
    std::filesystem::remove(copy, ec);
    // The old connections close first: the new ones must not take over their log by its name.
    checkpointer_.reset();
    idle_.clear();
    readers_.clear();
    db_.reset();
    try {
      db_ = openWriter(path_);
      openedReadOnly_ = db_->ReadOnly();
      OpenReaders();
      startCheckpointer();
    } catch (const std::exception& e) {
      // The file is safe on disk, but this store has no connection left: a new start opens it.
      base::Log("database: opening {} again after writing it back failed: {} — stopping", path_, e.what());
      std::abort();
    }
  } catch (const std::exception& e) {
    removeCopy();
    base::Log("database: writing {} back failed: {} — writes stay stopped; do not stop BrimVEX", path_, e.what());
    return false;
  }
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) {
    dev_ = uint64_t(st.st_dev);
    ino_ = uint64_t(st.st_ino);
  }
  {
    // Said here once, not again as the file turning writable.
    std::lock_guard lock(stateMu_);
    fileProblem_ = nullptr;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  base::Log("database: {} written back ({} ms): writes go on", path_, ms.count());
  return true;
}

const base::ErrorKind* Store::fileProblem() {
  const base::ErrorKind* problem = nullptr;
  if (fileKnown_) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || uint64_t(st.st_dev) != dev_ || uint64_t(st.st_ino) != ino_)
      problem = &ErrFileGone;
    else if ((st.st_mode & 0222) == 0 || ::access(path_.c_str(), W_OK) != 0 || openedReadOnly_)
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
  if (damaged_) throw base::Error(ErrDamaged, Damage());
  if (const base::ErrorKind* problem = fileProblem()) throw base::Error(*problem);
}

void Store::written() {
  generation_.fetch_add(1, std::memory_order_acq_rel);
  std::lock_guard lock(stateMu_);
  if (!diskFull_) return;
  diskFull_ = false;
  base::Log("disk: space for {} again: writes work", path_);
}

void Store::failed(const DbError& e) {
  if (isCorrupt(e)) markDamaged(e.what(), "a query");
  if (!e.Is(ErrDiskFull)) return;
  std::lock_guard lock(stateMu_);
  if (diskFull_) return;
  diskFull_ = true;
  base::Log("disk full: writes to {} fail until space is freed ({})", path_, e.what());
}

bool Store::DiskFull() {
  std::lock_guard lock(stateMu_);
  if (!diskFull_) return false;
  base::Instant now = clock_->Monotonic();
  if (now < nextRoomProbe_) return true;
  nextRoomProbe_ = now + kRetryEvery;
  // A page's worth, as the smallest commit needs.
  std::string probe = path_ + ".room";
  try {
    base::WriteFileAtomic(probe, std::string(4096, '\0'));
    std::filesystem::remove(probe);
  } catch (const std::exception&) {
    // Still no room: the probe's own failure is the answer.
    std::error_code ec;
    std::filesystem::remove(probe, ec);
    return true;
  }
  diskFull_ = false;
  base::Log("disk: space for {} again: writes work", path_);
  return false;
}

void Store::Migrate(std::vector<base::EmbeddedFile> scripts) {
  db_->ExecScript(
      "CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, "
      "applied_at TEXT NOT NULL DEFAULT (datetime('now')))");
  std::sort(scripts.begin(), scripts.end(), [](auto& a, auto& b) { return a.name < b.name; });
  // The readers open after the migrations, so this one read goes to the writer.
  int64_t current = db_->QueryInt(kSchemaVersion).value_or(0);
  for (const auto& file : scripts) {
    int64_t version = ScriptVersion(std::string(file.name));
    std::string name(file.name);
    if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (version <= current) continue;
    std::lock_guard lock(mu_);
    Tx tx(*this, *db_);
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
  return Read([](Reader& r) { return r.QueryInt(kSchemaVersion).value_or(0); });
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
