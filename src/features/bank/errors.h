#pragma once
// Why a bank request is refused, with the answers.
#include "base/errors.h"

namespace brimvex::bank {

// The bank's service did not answer a poll; the message carries its failure.
inline constexpr base::ErrorKind ErrPollFailed{"bank poll failed", 502, "poll_failed", "Không lấy được giao dịch"};
inline constexpr base::ErrorKind ErrNoStatement{"no statement file", 400, "no_file", "Chọn file sao kê (CSV hoặc Excel)"};

}  // namespace brimvex::bank
