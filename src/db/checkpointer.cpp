#include "db/checkpointer.h"

#include <sqlite3.h>

#include "base/log.h"

namespace brimvex::db {

Checkpointer::Checkpointer(const std::string& path, Conn& writer, BetweenReads betweenReads)
    : writer_(writer), betweenReads_(std::move(betweenReads)), db_(Database::Open(path, OpenMode::Existing)) {
  // The pragma also opens the log: a connection that has read nothing yet has none to checkpoint.
  db_->ExecScript("PRAGMA busy_timeout=5000; PRAGMA journal_mode=WAL;");
  thread_ = std::thread([this] { run(); });
  sqlite3_wal_hook(writer_.raw(), &Checkpointer::afterCommit, this);
}

Checkpointer::~Checkpointer() {
  sqlite3_wal_autocheckpoint(writer_.raw(), kFramesBetween);
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

// Runs on the writer's thread after each commit, with the log's size in frames.
int Checkpointer::afterCommit(void* self, sqlite3* writer, const char*, int frames) {
  auto* c = static_cast<Checkpointer*>(self);
  bool finish;
  {
    std::lock_guard lock(c->mu_);
    c->logFrames_ = frames;
    finish = c->finishDue_;
    c->finishDue_ = false;
  }
  if (finish) {
    // Nothing may unwind through SQLite's own frames; the log is then folded back later.
    try {
      c->finish(writer);
    } catch (const std::exception& e) {
      base::Log("database: folding the write-ahead log back between reads failed: {}", e.what());
    }
  }
  c->wake_.notify_one();
  return SQLITE_OK;
}

void Checkpointer::finish(sqlite3* writer) {
  int rc = SQLITE_OK, log = 0, done = 0;
  // No commit can come between here, and no read holds the log: the next write starts it over.
  bool ran = betweenReads_([&] {
    rc = sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
  });
  if (ran) outcome(rc, writer);
  std::lock_guard lock(mu_);
  // A long read (a file check, an export) is not waited for: tried again once the log grew more.
  if (!ran || rc != SQLITE_OK || done < log) heldBackDueAt_ = logFrames_ + kRestartFrames;
}

void Checkpointer::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    // A log that started over is due at its size; one that reads kept from starting over, once
    // it grew by as much again.
    wake_.wait(lock, [&] {
      int grown = logFrames_ < checkedAt_ ? logFrames_ : logFrames_ - checkedAt_;
      return stopping_ || grown >= kFramesBetween;
    });
    if (stopping_) return;
    if (logFrames_ < checkedAt_) heldBackDueAt_ = kRestartFrames;
    checkedAt_ = logFrames_;
    lock.unlock();
    int log = 0, done = 0;
    // Passive: never waits for a read or the writer; it folds back what no read still needs.
    int rc = sqlite3_wal_checkpoint_v2(db_->raw(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
    outcome(rc, db_->raw());
    lock.lock();
    // Caught up with the log as found: only what came meanwhile is left. Held back by reads: they
    // are waited for only once the log is long, as waiting holds the till up for a moment.
    finishDue_ = rc == SQLITE_OK && log > 0 && (done == log || log >= heldBackDueAt_);
  }
}

void Checkpointer::outcome(int rc, sqlite3* db) {
  std::string error = rc == SQLITE_OK || rc == SQLITE_BUSY ? "" : sqlite3_errmsg(db);
  std::lock_guard lock(errorMu_);
  if (!error.empty() && error != lastError_) base::Log("database: checkpoint of the write-ahead log failed: {}", error);
  lastError_ = error;
}

}  // namespace brimvex::db
