#pragma once
// The store: the database of the process (one writer with its lock, a pool of read-only
// connections), the data folder and the clock.
// Feature operations are free functions in their own headers taking `Store&` (or `Tx&` when they
// join a caller's transaction).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/embedded.h"
#include "base/time.h"
#include "db/checkpointer.h"
#include "db/conn.h"
#include "base/errors.h"
#include "db/errors.h"

namespace brimvex::db {

class Store;

// An open BEGIN IMMEDIATE transaction on the writer; valid only inside Store::Write.
class Tx : public Conn {
 public:
  Tx(Store& store, const Conn& writer) : Conn(writer), store(store) {}
  Store& store;
};

// One read snapshot (BEGIN … COMMIT) on a read-only connection; valid only inside Store::Read.
class Reader : public Conn {
 public:
  Reader(Store& store, const Conn& reader) : Conn(reader), store(store) {}
  Store& store;
};

class Store {
 public:
  // Read-only connections beside the writer: the transport's handler threads and its heavy lane
  // with room to spare; a read waits for one when all are busy.
  static constexpr int kReaders = 8;
  // How often the whole file is checked even after clean stops, so damage no query met yet is
  // found before a report needs it.
  static constexpr std::chrono::hours kFullCheckEvery{24};
  // How long after a failed attempt to write a deleted file back, or to find room on a full disk,
  // the next one waits.
  static constexpr std::chrono::seconds kRetryEvery{5};
  // How long the write-ahead log's fold-back waits for the reads under way, holding the till's
  // writes and new reads meanwhile; a longer read is not waited for.
  static constexpr std::chrono::milliseconds kDrain{50};

  // Opens the database, runs the migrations and chains unhashed audit rows; throws on failure.
  static std::unique_ptr<Store> Open(const std::string& path);
  // As Open, with the given migration scripts in place of the built-in ones (for tests).
  static std::unique_ptr<Store> Open(const std::string& path, std::vector<base::EmbeddedFile> scripts);
  // Checks an existing non-empty file first: its header and schema at every open (cheap on any
  // size), the whole file when an earlier full check found it damaged. A damaged file throws
  // ErrDamaged. The full check after an unclean stop or on schedule is FullCheck's, in the background.
  static std::unique_ptr<Store> OpenChecked(const std::string& path);
  // Closes every connection; a store that was not found damaged marks the stop as clean. A file
  // deleted meanwhile is written back first.
  ~Store();

  const std::string& Path() const { return path_; }
  // The folder that holds the database file.
  std::string DataDir() const;

  // The clock of the process (the system clock unless a test sets its own; it must outlive the store).
  void SetClock(const base::Clock& clock) { clock_ = &clock; }
  const base::Clock& clock() const { return *clock_; }
  // Wall time in whole seconds.
  base::Time now() const { return std::chrono::floor<std::chrono::seconds>(clock_->Now()); }

  // Runs fn inside one BEGIN IMMEDIATE transaction on the writer and returns once it is committed;
  // an exception undoes all of fn and nothing else. Writes that queue up meanwhile share one commit
  // (each in a savepoint of its own), so many devices at once pay for one disk flush, not one each;
  // fn always runs on the caller's thread and sees every write that ran before it. A file deleted
  // from Path while open is written back there first (see FileProblem). Refuses to start
  // (ErrFileGone, ErrReadOnly, ErrDamaged) while the file at Path is not the writable file that is
  // open or the file was found damaged.
  template <typename F>
  auto Write(F&& fn) -> decltype(fn(std::declval<Tx&>())) {
    using R = decltype(fn(std::declval<Tx&>()));
    if constexpr (std::is_void_v<R>) {
      write([&](Tx& tx) { fn(tx); });
    } else {
      std::optional<R> result;
      write([&](Tx& tx) { result.emplace(fn(tx)); });
      return std::move(*result);
    }
  }

  // Writes waiting for the writer right now.
  int QueuedWrites() const { return queued_.load(std::memory_order_acquire); }

  // At most this many writes share one commit, so the first of them waits for a bounded number of others.
  static constexpr int kBatchMax = 32;

  // Runs fn in one read snapshot on a free read-only connection; never waits for a write, only,
  // for a moment now and then, for the write-ahead log to be folded back between reads (see
  // Checkpointer). Sees every write committed before it began.
  template <typename F>
  auto Read(F&& fn) -> decltype(fn(std::declval<Reader&>())) {
    try {
      return readOnce(fn);
    } catch (const std::exception&) {
      // The file was deleted under this read: once it is written back, the read goes again.
      if (!missingFromPath() || FileProblem()) throw;
      return readOnce(fn);
    }
  }

  // Why writes are refused now (ErrFileGone or ErrReadOnly), or null while the file at Path is the
  // writable file that is open. A file deleted from Path is first copied back there from the open
  // connection (SQLite's backup) and opened again, so nothing acknowledged is lost; ErrFileGone
  // stays for a file replaced by another, or while the copy cannot be made (retried every
  // kRetryEvery). A change of the answer is logged once.
  const base::ErrorKind* FileProblem();
  // True while writes fail for lack of disk room. While so, a small file written beside the
  // database at most every kRetryEvery tells whether room came back.
  bool DiskFull();

  // Counts committed write transactions; an answer cached with one value is stale once it moves.
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

  // True when the whole file should be checked now: the last stop was not clean (or the file
  // changed since), or the last full check is kFullCheckEvery old.
  bool FullCheckDue();
  // Checks the whole file on a read-only connection of its own, beside the till. Sound: the time is
  // kept. Damaged: as for any corrupt answer of SQLite to a read or write, logged, writes refused
  // with ErrDamaged from now on, the next open checks the whole file first, and the damage text is
  // returned. Nullopt when sound, stopped or unable to run.
  std::optional<std::string> FullCheck();
  // Makes a running FullCheck give up soon (at shutdown).
  void StopFullCheck() { stopCheck_ = true; }
  // The damage found (by a full check or a query), empty while none.
  std::string Damage();
  bool Damaged() const { return damaged_; }

  // The one T of this store (e.g. the hooks features register for it), made on first use and
  // destroyed with the store, so each store starts with a fresh one. The reference stays valid for
  // the store's life; guarding T's own contents is T's business.
  template <typename T>
  T& Attached() {
    std::lock_guard lock(attachedMu_);
    std::shared_ptr<void>& slot = attached_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

  // Highest applied migration version.
  int64_t SchemaVersion();
  // Newest time among orders, payments, audit rows and clock_max_seen; zero time when none.
  base::Time NewestRecord();
  // Raises clock_max_seen to the time; never lowers it.
  void RecordClock(base::Time t);

 private:
  // A free read-only connection, taken for one Read and given back after it.
  class Lease {
   public:
    explicit Lease(Store& s);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    const Conn& conn() const { return *db_; }

   private:
    Store& s_;
    Database* db_;
  };

  // The writes that share one open transaction; `done` and `error` are guarded by batchMu_.
  struct Batch {
    int members = 0;  // writes whose fn ran to its end inside it
    bool done = false;
    std::exception_ptr error;  // why the commit failed, shared by every member
  };

  explicit Store(std::string path, std::unique_ptr<Database> db);
  void write(const std::function<void(Tx&)>& fn);
  void writeOnce(const std::function<void(Tx&)>& fn);
  template <typename F>
  auto readOnce(F& fn) -> decltype(fn(std::declval<Reader&>())) {
    Lease lease(*this);
    Reader r(*this, lease.conn());
    try {
      BeginRead(r);
      if constexpr (std::is_void_v<decltype(fn(r))>) {
        fn(r);
        EndRead(r);
      } else {
        auto result = fn(r);
        EndRead(r);
        return result;
      }
    } catch (const DbError& e) {
      Rollback(r);
      failed(e);
      throw;
    } catch (...) {
      Rollback(r);
      throw;
    }
  }
  // Runs fn as the first write of a new transaction, or in a savepoint of the open one.
  void runMember(Tx& tx, const std::function<void(Tx&)>& fn);
  // Commits the open batch and wakes its members; the error, if any, becomes theirs.
  void commitBatch(Tx& tx);
  // The open batch can no longer commit (SQLite rolled the transaction back): its members fail.
  void abandonBatch(std::exception_ptr why);
  void finish(const std::shared_ptr<Batch>& b, std::exception_ptr error);
  void Migrate(std::vector<base::EmbeddedFile> scripts);
  void OpenReaders();
  // Hands the writer's checkpoints to a Checkpointer; SQLite keeps them (logged) when it cannot open.
  void startCheckpointer();
  // Runs fn with no read under way, new ones waiting meanwhile; false (fn not run) when the reads
  // under way did not end within kDrain.
  bool betweenReads(const std::function<void()>& fn);
  static void Begin(Tx& tx);
  static void Commit(Tx& tx);
  static void BeginRead(Reader& r);
  static void EndRead(Reader& r);
  static void Rollback(Conn& c) noexcept;
  // Throws FileProblem's kind, if any.
  void checkWritable();
  // The file at path_ as it is now, without writing anything back.
  const base::ErrorKind* fileProblem();
  // True when nothing is at path_ any more while the file is open.
  bool missingFromPath() const;
  // Copies the open database back to path_ and opens it there; with mu_ held and no transaction
  // open. False (logged) when it could not.
  bool writeBack();
  // From now on writes are refused and the next open checks the whole file first.
  void markDamaged(const std::string& problem, const char* foundBy);
  // After a commit: a disk that was full has room again.
  void written();
  // After a failed write or read: a full disk is logged once, until a write succeeds again.
  void failed(const DbError& e);

  std::string path_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<Checkpointer> checkpointer_;  // the writer's, closed before it
  std::mutex mu_;  // the writer's: held while a write's fn runs and while a batch commits
  std::atomic<int> queued_{0};    // writes waiting for mu_; the last of a queue commits the batch
  std::shared_ptr<Batch> open_;  // the batch of the open transaction, guarded by mu_
  std::mutex batchMu_;
  std::condition_variable batchDone_;
  std::vector<std::unique_ptr<Database>> readers_;
  std::mutex poolMu_;
  std::condition_variable poolFree_;
  std::vector<Database*> idle_;  // readers not leased, guarded by poolMu_
  bool holdReads_ = false;       // new reads wait, guarded by poolMu_
  const base::Clock* clock_ = &base::systemClock();
  // The file opened at path_ (device and inode); unknown for a database that has no file.
  bool fileKnown_ = false;
  // Set again when a deleted file is written back; read without the writer's lock.
  std::atomic<uint64_t> dev_{0}, ino_{0};
  std::atomic<bool> openedReadOnly_{false};  // SQLite opened the writer without write access
  std::mutex stateMu_;  // guards the two states below, each logged when it changes
  const base::ErrorKind* fileProblem_ = nullptr;
  bool diskFull_ = false;
  base::Instant nextRoomProbe_{};   // guarded by stateMu_
  base::Instant nextWriteBack_{};   // guarded by mu_
  std::atomic<uint64_t> generation_{0};
  std::string damage_;  // guarded by stateMu_; set once a full check found the file damaged
  std::atomic<bool> damaged_{false};
  std::optional<base::Time> lastFullCheck_;  // guarded by stateMu_; none: due at once
  bool cleanStop_ = false;                   // the last stop before this open was clean
  std::atomic<bool> stopCheck_{false};
  std::mutex attachedMu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> attached_;  // guarded by attachedMu_
};

}  // namespace brimvex::db
