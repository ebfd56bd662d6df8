#pragma once
// What a shift close starts beyond itself, filled in by the areas that do it when the program is
// composed: the owner's chat message, the fraud run and the backup. Each runs in the server's job
// group after the close committed, a failure only logged; an unset one starts nothing.
#include <functional>

#include "db/store.h"
#include "features/shifts/shifts.h"

namespace brimvex::shifts {

struct Hooks {
  // Queues the closed shift's message for the owner's chats.
  std::function<void(const ShiftSummary& closed)> message;
  // The fraud run over the current time.
  std::function<void()> fraud;
  // A backup with reason "shift".
  std::function<void()> backup;
};

// The hooks of the shop whose store this is; none registered in a new store.
Hooks& HooksOf(db::Store& store);

}  // namespace brimvex::shifts
