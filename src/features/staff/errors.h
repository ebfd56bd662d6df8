#pragma once
// Sign-in and approval failures, with their answers.
#include "base/errors.h"

namespace brimvex::staff {

inline constexpr base::ErrorKind ErrWrongPIN{"wrong PIN", 401, "bad_pin", "Sai mã PIN"};
inline constexpr base::ErrorKind ErrOwnerPIN{"owner PIN required", 403, "need_owner", "Cần mã PIN của chủ quán"};
inline constexpr base::ErrorKind ErrNotRemoteApproval{"not a remote approval token", 403, "need_owner",
                                                      "Cần mã PIN của chủ quán"};

}  // namespace brimvex::staff
