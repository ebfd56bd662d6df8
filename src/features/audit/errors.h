#pragma once
// Why an audit request is refused, with the answers.
#include "base/errors.h"

namespace brimvex::audit {

inline constexpr base::ErrorKind ErrBadAction{"unknown audit action", 400, "bad_action", "Loại việc không hợp lệ"};

}  // namespace brimvex::audit
