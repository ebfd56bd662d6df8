#pragma once
// Payment methods as the shift figures and the sales report show them: the label of each method and
// one method's total.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace brimvex::shifts {

// The Vietnamese label of a payment method ("cash" -> "Tiền mặt"); "" for a method without one.
std::string MethodLabel(const std::string& method);
// Money that never passes the drawer and is checked against the bank: every method except cash,
// reservation deposits and delivery-app collections.
bool IsNonCash(const std::string& method);
// momo, zalopay, vnpay, shopeepay.
bool IsWallet(const std::string& method);

// One payment method's share of a shift or a period; amount in đồng.
struct MethodTotal {
  std::string method;
  std::string label;  // MethodLabel(method)
  int64_t count = 0;
  int64_t amount = 0;
};
void to_json(nlohmann::json& j, const MethodTotal& m);

}  // namespace brimvex::shifts
