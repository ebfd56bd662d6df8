#pragma once
// The whole-file check of the database on its schedule (after an unclean stop, then daily), in the
// background on a read-only connection, so start-up never waits for it and damage is found before
// a report needs it.
#include <chrono>
#include <thread>

#include "app/stop_signal.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::app {

// One round: checks the whole file when it is due by the store's clock. True once the file is
// known damaged (by this check or by an earlier query), which ends the rounds.
bool FullCheckStep(db::Store& store);

// Runs FullCheckStep every kWake on a thread of its own, until damage is found or it is destroyed.
class FullCheckLoop {
 public:
  static constexpr std::chrono::hours kWake{1};

  explicit FullCheckLoop(db::Store& store);
  // Makes a running check give up, then waits for the thread.
  ~FullCheckLoop();
  FullCheckLoop(const FullCheckLoop&) = delete;
  FullCheckLoop& operator=(const FullCheckLoop&) = delete;

 private:
  db::Store& store_;
  StopSignal stop_;
  std::thread thread_;
};

}  // namespace brimvex::app
