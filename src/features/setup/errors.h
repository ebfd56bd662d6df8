/*
 * Refusals the setup handlers throw through base::Error or base::UserError, each pairing an HTTP
 * status and a short code with the Vietnamese sentence to show.
 */
#pragma once
// Why a setup request is refused, with the answers.
#include "base/errors.h"

namespace brimvex::setup {

// Staff logged in with another role than owner get this too.
inline constexpr base::ErrorKind ErrNoOwnerYet{"setup step needs the owner", 401, "unauthorized",
                                              "Tạo chủ quán (bước 2) trước"};
inline constexpr base::ErrorKind ErrPINMismatch{"the two PINs differ", 400, "pin_mismatch",
                                               "Hai lần nhập PIN không giống nhau"};
// Also the answer when the owner check itself fails.
inline constexpr base::ErrorKind ErrOwnerExists{"owner exists", 409, "owner_exists",
                                               "Đã có chủ quán — đăng nhập để tiếp tục"};
// The backup folder cannot be written; the message carries the system's reason.
inline constexpr base::ErrorKind ErrNotWritable{"backup folder not writable", 400, "not_writable",
                                               "Không ghi được vào thư mục này"};
// Blocks only the finish step; skipping counts as a choice.
inline constexpr base::ErrorKind ErrBackupChoice{
    "no backup choice", 409, "backup_choice",
    "Chọn nơi sao lưu thêm (USB, Google Drive…) hoặc bấm “Bỏ qua” ở bước Sao lưu"};
// Neither a private IPv4 address nor a usable configured host name was found.
inline constexpr base::ErrorKind ErrNoAddress{
    "no address on the shop network", 404, "no_address",
    "Máy này chưa có địa chỉ trong mạng của quán — nối Wi-Fi hoặc dây mạng rồi mở lại trang"};

}  // namespace brimvex::setup
