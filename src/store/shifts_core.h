#pragma once
// The current cash shift, as sign-in and payment need it.
#include <cstdint>

#include "store/store.h"

namespace brimvex::store {

// Id of the newest shift not yet closed; throws ErrNotFound when none is open.
int64_t CurrentShift(Store& s);
// As CurrentShift inside the caller's transaction.
int64_t currentShiftTx(Tx& tx);
// The open shift's id, or a new shift opened by the member with the opening cash (đồng).
int64_t OpenShift(Store& s, int64_t staff, int64_t openingCash);

}  // namespace brimvex::store
