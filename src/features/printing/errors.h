#pragma once
// Why a print cannot start or failed, with the answers.
#include <string>

#include "base/errors.h"

namespace brimvex::printing {

inline constexpr base::ErrorKind ErrNoReceiptPrinter{"no receipt printer", 409, "no_printer",
                                                     "Chưa cài máy in hoá đơn — chủ quán vào Cài đặt để thêm"};
inline constexpr base::ErrorKind ErrNoLabelPrinter{
    "no label printer", 409, "no_printer",
    "Chưa cài máy in tem — chủ quán vào Cài đặt → Máy in, chọn “Tem dán ly”"};
inline constexpr base::ErrorKind ErrNoDrawer{
    "no cash drawer", 409, "no_drawer", "Chưa có két tiền: cần máy in hoá đơn và bật “Két tiền” trong Cài đặt"};

// Changing the account that receives transfers needs the owner's PIN.
inline constexpr base::ErrorKind ErrBankPIN{"bank change needs the owner PIN", 403, "bank_pin",
                                            "Đổi tài khoản nhận tiền: nhập PIN chủ quán để xác nhận"};
// A print that failed at the printer; the message is the failure as staff see it.
inline constexpr base::ErrorKind ErrPrintFailed{"print failed", 502, "print_failed", "Không in được"};
inline base::UserError PrintFailed(const std::string& text) { return base::UserError(ErrPrintFailed, text); }

}  // namespace brimvex::printing
