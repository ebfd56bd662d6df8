#include "app/full_check.h"

#include "base/log.h"
#include "db/store.h"
#include "features/reports/paid_days.h"

namespace brimvex::app {

namespace {

// The kept day figures against a recount of the bills, once the file itself proved sound.
void recountPaidDays(db::Store& store) {
  try {
    reports::RecountPaidDays(store);
  } catch (const std::exception& e) {
    base::Log("paid days recount: {}", e.what());
  }
}

}  // namespace

bool FullCheckStep(db::Store& store) {
  if (store.FullCheckDue() && !store.FullCheck() && !store.Damaged()) recountPaidDays(store);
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
