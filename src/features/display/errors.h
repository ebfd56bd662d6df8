/*
 * Names the refusals of the display routes, each with its internal message, HTTP status, short
 * code and the Vietnamese text for the person at the screen.
 */
#pragma once
// Why a display request is refused, with the answers.
#include "base/errors.h"

namespace brimvex::display {

inline constexpr base::ErrorKind ErrUnpaired{"display is not paired", 401, "unpaired", "Màn hình chưa được kết nối"};
// One answer for a code never issued, already claimed or expired, because claim returns nothing in
// each case.
inline constexpr base::ErrorKind ErrBadCode{"unknown or expired pairing code", 404, "bad_code",
                                            "Mã không đúng hoặc đã hết hạn — xem mã mới trên màn hình khách"};
inline constexpr base::ErrorKind ErrNothingToPay{"no VietQR payment on show", 409, "nothing_due",
                                                 "Không có hoá đơn đang thanh toán"};
inline constexpr base::ErrorKind ErrHelloLimited{"too many new display codes from one address", 429, "rate_limited",
                                                 "Quá nhiều lần xin mã kết nối, đợi một phút rồi thử lại"};

}  // namespace brimvex::display
