#pragma once
// Why a menu request is refused, with the answers.
#include "base/errors.h"

namespace brimvex::catalogue {

inline constexpr base::ErrorKind ErrImportExpired{"menu import preview expired", 400, "expired",
                                                 "Bản xem trước đã hết hạn — tải file lên lại"};

}  // namespace brimvex::catalogue
