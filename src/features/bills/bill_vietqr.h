#pragma once
// The VietQR transfer code of a bill: its due, with the bill code as the memo.
#include <cstdint>

#include "db/store.h"
#include "formats/vietqr/vietqr.h"

namespace brimvex::bills {

// The code for the open bill's due to the shop's bank account. Throws not found,
// ErrBankNotConfigured without a BIN and an account, ErrNothingDue for a bill that is not open or
// owes nothing.
vietqr::vietQRInfo OrderVietQR(db::Store& s, int64_t orderID);

}  // namespace brimvex::bills
