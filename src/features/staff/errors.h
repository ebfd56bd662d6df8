#pragma once
// Sign-in and approval failures, with their answers.
#include "base/errors.h"

namespace brimvex::staff {

inline constexpr base::ErrorKind ErrWrongPIN{"wrong PIN", 401, "bad_pin", "Sai mã PIN"};
inline constexpr base::ErrorKind ErrOwnerPIN{"owner PIN required", 403, "need_owner", "Cần mã PIN của chủ quán"};
inline constexpr base::ErrorKind ErrNotRemoteApproval{"not a remote approval token", 403, "need_owner",
                                                      "Cần mã PIN của chủ quán"};
// The owner typed the PIN too long ago for this action.
inline constexpr base::ErrorKind ErrReauthRequired{"owner PIN too old", 403, "reauth_required",
                                                   "Nhập lại PIN chủ quán để tiếp tục"};
// A PIN left uncompared because one of its lockout keys is locked. The routes answer it with the
// wait (lockedMessage); this text is only for a caller that has none to give.
inline constexpr base::ErrorKind ErrPINLocked{"PIN check locked after wrong PINs", 429, "locked",
                                              "Nhập sai PIN quá nhiều lần, thử lại sau ít phút"};

}  // namespace brimvex::staff
