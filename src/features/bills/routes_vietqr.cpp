// A bill's VietQR transfer code for the till's payment dialog: its data, and the picture to scan.
#include <nlohmann/json.hpp>

#include "features/bills/bill_vietqr.h"
#include "features/bills/routes.h"
#include "http/answers.h"

namespace brimvex::bills {
namespace {

constexpr int kPaymentSide = 512;

http::Response vietQRJSON(db::Store& s, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  return http::writeJSON(nlohmann::json(OrderVietQR(s, *id)));
}

http::Response vietQRPNG(db::Store& s, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  return http::sendPNG(vietqr::QRPNG(OrderVietQR(s, *id).payload, kPaymentSide));
}

}  // namespace

http::Routes vietQRRoutes(const RouteDeps& d) {
  return {
      {"GET /api/orders/{id}/vietqr", http::kStaff, [d](http::Request& r) { return vietQRJSON(d.store, r); }},
      {"GET /api/orders/{id}/vietqr.png", http::kStaff, [d](http::Request& r) { return vietQRPNG(d.store, r); }},
  };
}

}  // namespace brimvex::bills
