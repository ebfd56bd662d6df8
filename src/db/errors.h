#pragma once
// The database file's own failures.
#include "base/errors.h"

namespace brimvex::db {

inline constexpr base::ErrorKind ErrDamaged{"database is damaged", 400, "damaged", "Tệp dữ liệu bị hỏng"};

}  // namespace brimvex::db
