/*
 * Turns an English validation detail of the settings into the Vietnamese text shown for it, by an
 * exact search through a fixed table of pairs. The details must match the texts thrown while
 * settings are normalised, byte for byte: rewording one there without changing the table sends it
 * to the general message.
 */
#include "features/settings/messages.h"

#include <string_view>
#include <utility>

namespace brimvex::settings {

namespace {

// Two details (approval alerts, weight rounding) deliberately share the general message.
constexpr std::pair<std::string_view, std::string_view> kMessages[] = {
    {"text too long", "Nội dung quá dài (tối đa 200 ký tự)"},
    {"shop name required", "Vui lòng nhập tên quán"},
    {"bank BIN must be 6 digits", "Mã ngân hàng (BIN) phải gồm 6 số"},
    {"bank account too long", "Số tài khoản quá dài"},
    {"bank account: letters and digits only", "Số tài khoản chỉ gồm chữ và số"},
    {"choose both bank and account (or neither)", "Chọn ngân hàng và nhập số tài khoản (hoặc bỏ trống cả hai)"},
    {"too many printers", "Tối đa 20 máy in"},
    {"printer name and address required", "Máy in cần có tên và địa chỉ / tên máy in Windows"},
    {"printer type must be network or windows", "Loại máy in phải là mạng LAN hoặc Windows"},
    {"printer width must be 58 or 80", "Khổ giấy phải là 58 hoặc 80 mm"},
    {"printer role must be receipt, bar, kitchen or label", "Máy in phải dùng cho hoá đơn, bar, bếp hoặc tem dán ly"},
    {"label size must be 40x30, 50x30 or 50x40", "Khổ tem phải là 40×30, 50×30 hoặc 50×40 mm"},
    {"label language must be tspl or escpos", "Lệnh máy in tem phải là TSPL hoặc ESC/POS"},
    {"service mode must be table or counter", "Kiểu phục vụ phải là tại bàn hoặc tại quầy"},
};

}  // namespace

std::string settingsMessage(const std::string& detail) {
  // "too many printers" finds its row; "Too many printers" finds none, since case and spaces
  // count.
  for (const auto& [english, vietnamese] : kMessages)
    if (detail == english) return std::string(vietnamese);
  // The answer for a detail without a row, the empty text included.
  return "Dữ liệu không hợp lệ";
}

}  // namespace brimvex::settings
