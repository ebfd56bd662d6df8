#pragma once
// A bill as the station send reads and marks it.
#include <cstdint>
#include <functional>
#include <string>

#include "features/bills/order_print.h"
#include "features/printing/station_send.h"

namespace brimvex::bills {

// The send's view of the bill (a voided bill is not sent), its marks and its cup labels, made by the
// staff member; sent runs after some station's lines were marked.
printing::SendSource sendSource(PrintKit& kit, int64_t orderID, int64_t staff, std::function<void()> sent);

// "Không in được phiếu <failures>. Các món này vẫn ở trạng thái mới, bấm Gửi lại / In lại phiếu."
std::string sendWarning(const printing::SendResult& res);

}  // namespace brimvex::bills
