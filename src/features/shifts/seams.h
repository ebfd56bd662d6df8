#pragma once
// What a shift close starts beyond itself: the owner's chat message, the fraud run and the backup.
// Their subsystems are not built yet; until they are, the seams below do nothing.
#include <functional>

#include "features/shifts/shifts.h"

namespace brimvex::shifts {

// Queues the closed shift's message for the owner's chats; nothing while no chat channel exists.
void queueShiftMessage(const ShiftSummary& closed);
// The fraud run over the current time; nothing while fraud detection does not exist.
void fraudRunBackground();
// A backup with reason "shift"; nothing while shift backups do not exist.
void backupAfterShift();

// The three jobs a close starts, each run in the server's job group; a failure is only logged.
// Tests replace them.
struct AfterClose {
  std::function<void(const ShiftSummary&)> message = queueShiftMessage;
  std::function<void()> fraud = fraudRunBackground;
  std::function<void()> backup = backupAfterShift;
};

}  // namespace brimvex::shifts
