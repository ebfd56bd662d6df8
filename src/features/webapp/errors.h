#pragma once
// Why leaving kiosk mode is refused, with the answers.
#include "base/errors.h"

namespace brimvex::webapp {

inline constexpr base::ErrorKind ErrKioskPIN{"kiosk exit needs the owner PIN", 403, "owner_pin_required",
                                            "Cần mã PIN chủ quán"};
inline constexpr base::ErrorKind ErrBadExitToken{"unknown or expired kiosk exit token", 403, "bad_token",
                                                 "Mã thoát không hợp lệ hoặc đã hết hạn"};

}  // namespace brimvex::webapp
