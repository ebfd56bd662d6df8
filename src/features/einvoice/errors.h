#pragma once
// Why an e-invoice request is refused, with the answers.
#include "base/errors.h"

namespace brimvex::einvoice {

inline constexpr base::ErrorKind ErrOff{"e-invoices are off", 400, "off", "Hoá đơn điện tử đang tắt"};
inline constexpr base::ErrorKind ErrNotConfigured{"no e-invoice provider set up", 400, "not_configured",
                                                  "Chưa cài nhà cung cấp hoá đơn điện tử"};
inline constexpr base::ErrorKind ErrNoReason{"cancel without a reason", 400, "reason", "Nhập lý do huỷ"};
// The provider refused or failed; the message carries its words.
inline constexpr base::ErrorKind ErrProvider{"provider failed", 502, "provider", "Nhà cung cấp không trả lời được"};
// The invoice was issued while the cancel was on its way; the message names its number.
inline constexpr base::ErrorKind ErrIssuedMeanwhile{"e-invoice issued meanwhile", 409, "issued_meanwhile",
                                                    "Hoá đơn điện tử đã được phát hành — làm mới rồi huỷ lại"};

}  // namespace brimvex::einvoice
