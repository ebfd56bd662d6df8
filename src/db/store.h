#pragma once
// The store: the one database connection of the process, its lock, the data folder and the clock.
// Feature operations are free functions in their own headers taking `Store&` (or `Tx&` when they
// join a caller's transaction).
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "base/embedded.h"
#include "base/time.h"
#include "db/conn.h"
#include "base/errors.h"
#include "db/errors.h"

namespace brimvex::db {

class Store;

// An open BEGIN IMMEDIATE transaction; valid only inside Store::Write.
class Tx : public Conn {
 public:
  Tx(Store& store, sqlite3* db) : Conn(db), store(store) {}
  Store& store;
};

// A read on the shared connection outside any transaction; valid only inside Store::Read.
class Reader : public Conn {
 public:
  Reader(Store& store, sqlite3* db) : Conn(db), store(store) {}
  Store& store;
};

class Store {
 public:
  // Opens the database, runs the migrations and chains unhashed audit rows; throws on failure.
  static std::unique_ptr<Store> Open(const std::string& path);
  // As Open, with the given migration scripts in place of the built-in ones (for tests).
  static std::unique_ptr<Store> Open(const std::string& path, std::vector<base::EmbeddedFile> scripts);
  // Checks an existing non-empty file with quick_check first; a damaged file throws ErrDamaged.
  static std::unique_ptr<Store> OpenChecked(const std::string& path);
  ~Store();

  const std::string& Path() const { return path_; }
  // The folder that holds the database file.
  std::string DataDir() const;

  // The clock of the process (the system clock unless a test sets its own; it must outlive the store).
  void SetClock(const base::Clock& clock) { clock_ = &clock; }
  const base::Clock& clock() const { return *clock_; }
  // Wall time in whole seconds.
  base::Time now() const { return std::chrono::floor<std::chrono::seconds>(clock_->Now()); }

  // Runs fn inside one BEGIN IMMEDIATE transaction; rolls back on any exception. Refuses to start
  // (ErrFileGone, ErrReadOnly) while the file at Path is not the writable file that is open.
  template <typename F>
  auto Write(F&& fn) -> decltype(fn(std::declval<Tx&>())) {
    std::lock_guard lock(mu_);
    checkWritable();
    Tx tx(*this, db_->raw());
    try {
      Begin(tx);
      if constexpr (std::is_void_v<decltype(fn(tx))>) {
        fn(tx);
        Commit(tx);
        written();
      } else {
        auto result = fn(tx);
        Commit(tx);
        written();
        return result;
      }
    } catch (const DbError& e) {
      Rollback(tx);
      failed(e);
      throw;
    } catch (...) {
      Rollback(tx);
      throw;
    }
  }

  // Runs fn with the connection for reads outside a transaction.
  template <typename F>
  auto Read(F&& fn) -> decltype(fn(std::declval<Reader&>())) {
    std::lock_guard lock(mu_);
    Reader r(*this, db_->raw());
    try {
      return fn(r);
    } catch (const DbError& e) {
      failed(e);
      throw;
    }
  }

  // Why writes are refused now (ErrFileGone or ErrReadOnly), or null while the file at Path is the
  // writable file that is open. A change of the answer is logged once.
  const base::ErrorKind* FileProblem();

  // Highest applied migration version.
  int64_t SchemaVersion();
  // Newest time among orders, payments, audit rows and clock_max_seen; zero time when none.
  base::Time NewestRecord();
  // Raises clock_max_seen to the time; never lowers it.
  void RecordClock(base::Time t);

 private:
  explicit Store(std::string path, std::unique_ptr<Database> db);
  void Migrate(std::vector<base::EmbeddedFile> scripts);
  static void Begin(Tx& tx);
  static void Commit(Tx& tx);
  static void Rollback(Tx& tx) noexcept;
  // Throws FileProblem's kind, if any.
  void checkWritable();
  // After a commit: a disk that was full has room again.
  void written();
  // After a failed write or read: a full disk is logged once, until a write succeeds again.
  void failed(const DbError& e);

  std::string path_;
  std::unique_ptr<Database> db_;
  std::mutex mu_;
  const base::Clock* clock_ = &base::systemClock();
  // The file opened at path_ (device and inode); unknown for a database that has no file.
  bool fileKnown_ = false;
  uint64_t dev_ = 0, ino_ = 0;
  std::mutex stateMu_;  // guards the two states below, each logged when it changes
  const base::ErrorKind* fileProblem_ = nullptr;
  bool diskFull_ = false;
};

// "PRAGMA quick_check" on the connection: the text of its first row.
std::string QuickCheck(Conn& db);

}  // namespace brimvex::db
