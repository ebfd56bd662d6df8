#pragma once
// Folds the write-ahead log back into the database file on a thread and connection of its own, so
// no commit of the till waits for the bulk of a checkpoint's writes and flushes. SQLite's own
// checkpoint runs inside the committing write, and in every commit once a reader that never pauses
// (an owner asking for reports again and again) keeps the log from starting over; the log then
// grows, and each commit that grows the file pays for a flush of its size too.
//
// The log starts over only at a write that begins when every frame is folded back and no read
// holds a frame of it. So once the thread has folded back what it found, the rest is folded back
// inside a commit, between reads: new reads wait for it and those under way end first.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "db/conn.h"

namespace brimvex::db {

class Checkpointer {
 public:
  // Runs the given step with no read under way and new ones waiting; false (step not run) when the
  // reads under way did not end soon enough.
  using BetweenReads = std::function<bool(const std::function<void()>&)>;

  // Log frames written since the last checkpoint that make the next one due (SQLite's own default).
  static constexpr int kFramesBetween = 1000;
  // A log that reads kept from starting over is folded back between reads once it is this long
  // (about 32 MB), and again each time it grew by as much.
  static constexpr int kRestartFrames = 8000;

  // Opens its own connection to path and takes the writer's checkpoints over from SQLite; throws
  // DbError when the connection cannot be opened (the writer then keeps SQLite's own).
  Checkpointer(const std::string& path, Conn& writer, BetweenReads betweenReads);
  // Gives the writer's checkpoints back to SQLite and stops after the checkpoint under way.
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

 private:
  static int afterCommit(void* self, struct sqlite3* writer, const char*, int frames);
  void run();
  // The rest folded back in the commit that just ended, between reads.
  void finish(struct sqlite3* writer);
  // Logs a failed checkpoint once, until one succeeds again (busy is no failure: another ran).
  void outcome(int rc, struct sqlite3* db);

  Conn& writer_;
  BetweenReads betweenReads_;
  std::unique_ptr<Database> db_;
  std::mutex mu_;
  std::condition_variable wake_;
  int logFrames_ = 0;            // the log's size after the newest commit, guarded by mu_
  int checkedAt_ = 0;            // the log's size when the thread's last checkpoint ran, guarded by mu_
  bool finishDue_ = false;       // guarded by mu_
  int heldBackDueAt_ = kRestartFrames;  // guarded by mu_
  bool stopping_ = false;        // guarded by mu_
  std::mutex errorMu_;
  std::string lastError_;        // guarded by errorMu_
  std::thread thread_;
};

}  // namespace brimvex::db
