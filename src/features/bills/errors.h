/*
 * Fixed refusals that bill code throws, each pairing an English text with an HTTP status, a short
 * key and the Vietnamese message for staff. Callers throw one as base::Error, or wrap it with a
 * detail, as the option check does with a group's limits. The status follows the kind of refusal:
 * 403 asks for the owner's PIN, 409 means the state of the bill, table or shop forbids the change,
 * and 400 means the request itself does not fit.
 */
#pragma once
// Why a change to a bill is refused, with the answers.
#include "base/errors.h"

namespace brimvex::bills {

inline constexpr base::ErrorKind ErrOrderNotOpen{"order is not open", 409, "order_closed", "Hoá đơn đã đóng"};
// CancelItem throws this when a needed PIN is empty, before any approval is tried.
inline constexpr base::ErrorKind ErrPreBillPIN{"pre-bill printed: owner PIN required to lower the total", 403,
                                               "prebill_pin",
                                               "Hoá đơn đã in tạm tính — muốn giảm tiền cần PIN chủ quán"};
inline constexpr base::ErrorKind ErrPriceUnderMin{"price under the minimum: owner PIN required", 403,
                                                  "min_price_pin", "Giá thấp hơn giá tối thiểu — cần PIN chủ quán"};
inline constexpr base::ErrorKind ErrSoldOut{"item is sold out", 409, "sold_out", "Món này đã hết"};
// One answer for a repeated, unknown or unlinked option and for a group outside its limits.
inline constexpr base::ErrorKind ErrBadOptions{"invalid options for this item", 400, "bad_options",
                                               "Tuỳ chọn không hợp lệ (kiểm tra size, đường, đá…)"};
inline constexpr base::ErrorKind ErrPaymentShort{"payment does not cover the bill", 400, "underpaid",
                                                 "Số tiền chưa đủ"};
inline constexpr base::ErrorKind ErrTableBusy{"table already has an open order", 409, "table_busy",
                                              "Bàn này đang có hoá đơn"};
// A merge tests this on the source bill only; the target may already hold payments.
inline constexpr base::ErrorKind ErrHasPayments{"bill already has payments", 409, "has_payments",
                                                "Hoá đơn đã thanh toán một phần, không gộp/tách được"};
inline constexpr base::ErrorKind ErrBankNotConfigured{
    "no bank account for VietQR", 409, "bank_not_configured",
    "Chưa cài tài khoản ngân hàng cho VietQR — chủ quán vào Cài đặt để thêm"};
inline constexpr base::ErrorKind ErrNothingDue{"nothing due on the bill", 409, "nothing_due",
                                               "Hoá đơn không còn tiền phải trả"};
// The sizes no real shop reaches (bills/room.h); the texts name them.
inline constexpr base::ErrorKind ErrBillFull{"bill has the most lines one bill may hold", 409, "bill_full",
                                             "Hoá đơn đã có 500 dòng — thanh toán rồi mở hoá đơn mới cho món tiếp theo"};
// 2.000 is two thousand in Vietnamese digit grouping; the text must change together with the
// limit.
inline constexpr base::ErrorKind ErrTooManyOpenBills{
    "the shop has the most open bills it may hold", 409, "too_many_open_bills",
    "Quán đang có 2.000 hoá đơn mở — thanh toán hoặc huỷ bớt rồi mở thêm"};

inline constexpr base::ErrorKind ErrNoLabels{"no cup labels to print", 400, "no_labels", "Không có món nào cần in tem"};
inline constexpr base::ErrorKind ErrDrawerPIN{"drawer needs the owner PIN", 403, "drawer_pin", "Mở két cần PIN chủ quán"};

}  // namespace brimvex::bills
