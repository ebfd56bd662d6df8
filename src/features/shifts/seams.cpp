/*
 * Empty bodies that give AfterClose's three default jobs something to call.
 */
#include "features/shifts/seams.h"

namespace brimvex::shifts {

void queueShiftMessage(const ShiftSummary&) {}
void fraudRunBackground() {}
void backupAfterShift() {}

}  // namespace brimvex::shifts
