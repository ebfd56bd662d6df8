#pragma once
// Why a report request is refused, with the answers.
#include "base/errors.h"

namespace brimvex::reports {

inline constexpr base::ErrorKind ErrBadItem{"no item chosen", 400, "bad_item", "Chọn một món"};
inline constexpr base::ErrorKind ErrBadYear{"year out of range", 400, "bad_year", "Năm không hợp lệ"};

}  // namespace brimvex::reports
