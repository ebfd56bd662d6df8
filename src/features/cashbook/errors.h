#pragma once
// Why a cash book request is refused, with the answers.
#include "base/errors.h"

namespace brimvex::cashbook {

inline constexpr base::ErrorKind ErrDrawerOnly{"cashiers keep only the drawer", 403, "drawer_only",
                                              "Thu ngân chỉ ghi được tiền mặt chi/thu tại két"};

}  // namespace brimvex::cashbook
