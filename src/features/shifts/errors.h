#pragma once
// Why a shift operation is refused, with the answers.
#include "base/errors.h"

namespace brimvex::shifts {

inline constexpr base::ErrorKind ErrShiftClosed{"shift already closed", 409, "shift_closed", "Ca này đã được chốt"};
inline constexpr base::ErrorKind ErrAlreadyCounted{
    "shift cash already counted", 409, "already_counted",
    "Đã xác nhận số đếm, không đếm lại được — chủ quán có thể sửa bằng PIN"};
inline constexpr base::ErrorKind ErrOpeningCounted{
    "opening cash changed after the count", 409, "already_counted",
    "Ca này đã đếm tiền, không đổi được tiền đầu ca — chủ quán sửa số đếm bằng PIN nếu cần"};
inline constexpr base::ErrorKind ErrShiftOpen{"a shift is already open", 409, "shift_open",
                                              "Đang có ca mở — chốt ca đó trước"};
inline constexpr base::ErrorKind ErrNoShift{"no shift open", 404, "no_shift", "Chưa mở ca"};
// The blind count is pending for this member: figures that show the expected cash stay hidden.
inline constexpr base::ErrorKind ErrBlindCount{"blind count pending", 403, "blind_count",
                                               "Đếm tiền và xác nhận số đếm trước khi xem báo cáo ca"};
inline constexpr base::ErrorKind ErrNoReceiptPrinter{"no receipt printer", 409, "no_printer",
                                                     "Chưa cài máy in hoá đơn — mở bản in qua máy in thường"};

}  // namespace brimvex::shifts
