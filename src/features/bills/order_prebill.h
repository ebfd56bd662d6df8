#pragma once
// Recording a pre-bill ("In tạm tính"): from then on the bill's total is guarded (prebill_guard.h)
// and its promotions are the set frozen here.
#include <cstdint>
#include <string>

#include "db/store.h"
#include "features/bills/orders.h"

namespace brimvex::bills {

// Stops the bill's timers, then records the pre-bill (time, total, count + 1), freezes the bill's
// current promotions and writes the prebill audit row in one transaction; the bill read again.
// via is "printer" or "browser" (anything else counts as "printer"). A bill that is not open
// throws ErrOrderNotOpen. The receipt print route calls it after a printed pre-bill.
Order RecordPrebill(db::Store& s, int64_t orderId, int64_t staff, const std::string& via);

}  // namespace brimvex::bills
