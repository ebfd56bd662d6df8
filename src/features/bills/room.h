#pragma once
// Bounds no real shop reaches, so a device flooding bills cannot make every list and bill answer
// grow without end.
#include <cstdint>

#include "db/store.h"

namespace brimvex::bills {

inline constexpr int64_t kMaxBillLines = 500;
inline constexpr int64_t kMaxOpenBills = 2000;

// Throws ErrBillFull when the bill already holds kMaxBillLines lines (cancelled ones count: they
// are shown too).
void checkLineRoomTx(db::Tx& tx, int64_t orderId);
// Throws ErrTooManyOpenBills when kMaxOpenBills bills are open.
void checkOpenRoomTx(db::Tx& tx);

}  // namespace brimvex::bills
