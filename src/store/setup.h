#pragma once
// How far the first-run wizard got, kept in the settings table.
#include <cstdint>

#include "store/store.h"

namespace brimvex::store {

// `setup_done` is exactly "1".
bool SetupDone(Store& s);
// The furthest step reached; 1 when unset, not all digits or not positive.
int SetupStep(Store& s);
// Raises the stored step to n; never lowers it.
void SetSetupStep(Store& s, int n);
// Closes the wizard for good.
void FinishSetup(Store& s);

}  // namespace brimvex::store
