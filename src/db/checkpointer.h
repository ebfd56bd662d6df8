#pragma once
// Folds the write-ahead log back into the database file on a thread and connection of its own,
// so no commit waits for it: SQLite would otherwise do it inside the commit that crosses the
// log's size limit, holding the writer, and retry on every commit while a long read (a year's
// report) keeps it from finishing.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "db/conn.h"

namespace brimvex::db {

class Checkpointer {
 public:
  // Pages the log may hold before a checkpoint is due (SQLite's own default limit).
  static constexpr int kFrames = 1000;

  // Takes over from SQLite's checkpoints on every commit of `writer` (a connection to `path`).
  Checkpointer(const std::string& path, Conn& writer);
  // Stops the thread; the writer's close folds in what is left.
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

 private:
  static int onCommit(void* self, sqlite3* db, const char* name, int frames);
  void run();

  Conn& writer_;
  std::unique_ptr<Database> db_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool due_ = false, stop_ = false;
  std::string lastFailure_;  // logged once until it changes
  std::thread thread_;
};

}  // namespace brimvex::db
