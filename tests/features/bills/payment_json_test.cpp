// Payments as the till sends them: amounts are whole đồng, never cut from a fraction.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/bills/orders.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;

TEST(PaymentJSON, TakesWholeDongAndMissingAsZero) {
  auto p = json::parse(R"({"method":"cash","amount":85000,"received":100000})").get<Payment>();
  EXPECT_EQ(p.amount, 85000);
  EXPECT_EQ(p.received, 100000);
  auto q = json::parse(R"({"method":"card","amount":85000})").get<Payment>();
  EXPECT_EQ(q.received, 0);
}

TEST(PaymentJSON, RefusesFractionsAndFloats) {
  // A fraction used to be cut to 85000 đ; a float past int64 could not be converted at all.
  for (const char* body : {R"({"method":"cash","amount":85000.5})", R"({"method":"cash","amount":1e30})",
                           R"({"method":"cash","amount":85000,"received":100000.9})",
                           R"({"method":"cash","amount":"85000"})", R"({"method":"cash","amount":null})"}) {
    EXPECT_ANY_THROW(json::parse(body).get<Payment>()) << body;
  }
}

}  // namespace
}  // namespace brimvex::bills
