#pragma once
// Why a print cannot even start, with the answers.
#include "base/errors.h"

namespace brimvex::printing {

inline constexpr base::ErrorKind ErrNoReceiptPrinter{"no receipt printer", 409, "no_printer",
                                                     "Chưa cài máy in hoá đơn — chủ quán vào Cài đặt để thêm"};
inline constexpr base::ErrorKind ErrNoLabelPrinter{
    "no label printer", 409, "no_printer",
    "Chưa cài máy in tem — chủ quán vào Cài đặt → Máy in, chọn “Tem dán ly”"};
inline constexpr base::ErrorKind ErrNoDrawer{
    "no cash drawer", 409, "no_drawer", "Chưa có két tiền: cần máy in hoá đơn và bật “Két tiền” trong Cài đặt"};

}  // namespace brimvex::printing
