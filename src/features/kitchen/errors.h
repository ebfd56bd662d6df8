#pragma once
// Why a kitchen or bar screen request is refused, with the answers.
#include "base/errors.h"

namespace brimvex::kitchen {

inline constexpr base::ErrorKind ErrBadStation{"station must be bar or kitchen", 400, "bad_station",
                                               "Chỉ có màn hình bar hoặc bếp"};

}  // namespace brimvex::kitchen
