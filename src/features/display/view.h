#pragma once
// What a paired display shows: its view, built from the bill through GetOrder, and the VietQR
// code of the payment on show.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "base/clock.h"
#include "features/display/registry.h"
#include "formats/vietqr/vietqr.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::display {

// A thank-you reads as idle this long after it was set.
inline constexpr std::chrono::seconds kThanksFor{10};
// The nine methods a payment on show may have.
bool payMethod(const std::string& method);

// The view answer of a display following a till in state st at now. Settings errors pass through;
// a bill that is gone or cancelled reads as idle.
nlohmann::json DisplayView(db::Store& s, const displayState& st, base::TimePoint now);
// The transfer code of the bill on show when the state is a VietQR payment of an open bill with
// something due to a configured account; nullopt otherwise. Read errors pass through.
std::optional<vietqr::vietQRInfo> stateVietQR(db::Store& s, const displayState& st);

}  // namespace brimvex::display
