#include "db/checkpointer.h"

#include <sqlite3.h>

#include <chrono>

#include "base/log.h"

namespace brimvex::db {

namespace {
// A checkpoint blocked by a long read is tried again this often, not on every commit.
constexpr auto kRetryEvery = std::chrono::milliseconds(200);
}  // namespace

Checkpointer::Checkpointer(const std::string& path, Conn& writer)
    : writer_(writer), db_(Database::Open(path, OpenMode::Existing)) {
  // A connection finds the log only once it has read the file's header.
  db_->ExecScript("PRAGMA busy_timeout=5000; PRAGMA journal_mode=WAL;");
  thread_ = std::thread([this] { run(); });
  // Replaces SQLite's automatic checkpoint of the writer, which is a hook of the same kind.
  sqlite3_wal_hook(writer_.raw(), &Checkpointer::onCommit, this);
}

Checkpointer::~Checkpointer() {
  sqlite3_wal_hook(writer_.raw(), nullptr, nullptr);
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

int Checkpointer::onCommit(void* self, sqlite3*, const char*, int frames) {
  auto* c = static_cast<Checkpointer*>(self);
  if (frames >= kFrames) {
    {
      std::lock_guard lock(c->mu_);
      c->due_ = true;
    }
    c->wake_.notify_one();
  }
  return SQLITE_OK;
}

void Checkpointer::run() {
  std::unique_lock lock(mu_);
  while (true) {
    wake_.wait(lock, [&] { return due_ || stop_; });
    if (stop_) return;
    due_ = false;
    lock.unlock();
    int rc = sqlite3_wal_checkpoint_v2(db_->raw(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    std::string failure = rc == SQLITE_OK || rc == SQLITE_BUSY ? "" : sqlite3_errmsg(db_->raw());
    if (failure != lastFailure_) {
      if (failure.empty())
        base::Log("database: checkpoints work again");
      else
        base::Log("database: checkpoint failed (the log grows until it works): {}", failure);
      lastFailure_ = failure;
    }
    lock.lock();
    wake_.wait_for(lock, kRetryEvery, [&] { return stop_; });
  }
}

}  // namespace brimvex::db
