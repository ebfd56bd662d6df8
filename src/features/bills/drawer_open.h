#pragma once
// The record of a cash drawer opened by hand from the till. The drawer route validates and records
// here, publishes, and only then sends the pulse: an opening that is refused never opens the
// drawer, and one that opens it always has its flagged drawer_open row.
#include <cstdint>
#include <optional>
#include <string>

#include "db/idempotency.h"
#include "db/store.h"

namespace brimvex::bills {

// The label of an opening reason ("change", "payout", "other"); "" for any other code.
std::string drawerReasonLabel(const std::string& code);

// Validates the reason and the note (trimmed, at most 200 bytes, needed for "other") with a
// UserError naming what is wrong, then writes the flagged drawer_open row with the open shift and
// the request key (claim), if any.
void RecordDrawerOpen(db::Store& s, int64_t staff, std::optional<int64_t> approver, const std::string& reasonCode,
                      const std::string& note, const db::IdemClaim& claim = {});

}  // namespace brimvex::bills
