#include "app/full_check.h"

#include "db/store.h"

namespace brimvex::app {

bool FullCheckStep(db::Store& store) {
  if (store.FullCheckDue()) store.FullCheck();
  return store.Damaged();
}

FullCheckLoop::FullCheckLoop(db::Store& store)
    : store_(store), thread_([this] {
        while (!FullCheckStep(store_) && !stop_.WaitFor(kWake)) {
        }
      }) {}

FullCheckLoop::~FullCheckLoop() {
  store_.StopFullCheck();
  stop_.Fire();
  thread_.join();
}

}  // namespace brimvex::app
