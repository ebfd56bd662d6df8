/*
 * Maps payment method codes to labels and sorts them into groups by plain string comparison, so a
 * code has to match exactly, case included.
 */
#include "features/shifts/methods.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace brimvex::shifts {

namespace {

constexpr std::pair<const char*, const char*> kLabels[] = {
    {"cash", "Tiền mặt"},
    {"vietqr", "VietQR"},
    {"transfer", "Chuyển khoản"},
    {"card", "Thẻ"},
    {"deposit", "Tiền cọc đặt bàn"},
    {"app", "App giao hàng (thu hộ)"},
    {"momo", "MoMo"},
    {"zalopay", "ZaloPay"},
    {"vnpay", "VNPay-QR"},
    {"shopeepay", "ShopeePay"},
};

}  // namespace

std::string MethodLabel(const std::string& method) {
  for (const auto& [code, label] : kLabels)
    if (method == code) return label;
  return "";
}

// Defined by exclusion: a code that kLabels does not know, even an empty one, counts as non-cash
// although its label is "".
bool IsNonCash(const std::string& method) { return method != "cash" && method != "deposit" && method != "app"; }

bool IsWallet(const std::string& method) {
  return method == "momo" || method == "zalopay" || method == "vnpay" || method == "shopeepay";
}

void to_json(nlohmann::json& j, const MethodTotal& m) {
  j = nlohmann::json{{"method", m.method}, {"label", m.label}, {"count", m.count}, {"amount", m.amount}};
}

}  // namespace brimvex::shifts
