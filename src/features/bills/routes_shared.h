#pragma once
// What the bill route files share: the bill as a staff member sees it, and the other route sets.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "features/bills/after_payment.h"
#include "features/bills/order_print.h"
#include "features/bills/orders.h"
#include "features/bills/routes.h"
#include "features/staff/caller.h"

namespace brimvex::bills {

// The bill's JSON text and value as the staff member sees it (BillText).
std::string orderText(db::Store& s, const Order& o, const staff::Caller& me);
nlohmann::json orderJSON(db::Store& s, const Order& o, const staff::Caller& me);
// The bill after a change that has committed; {"ok": true, "id"} when it cannot be re-read (logged).
http::Response changedOrder(db::Store& store, int64_t orderID, const staff::Caller& me, int status = 200);
// The same after publishing the event with the table of the bill as re-read (looked up again when
// the re-read failed).
http::Response publishedOrder(const RouteDeps& d, const std::string& event, int64_t orderID, const staff::Caller& me,
                              int status = 200);

// routes_vietqr.cpp
http::Routes vietQRRoutes(const RouteDeps& d);
// routes_send.cpp
http::Routes sendRoutes(const RouteDeps& d);
// routes_print.cpp: receipts, pre-bills, cup labels and the cash drawer
http::Routes printRoutes(const RouteDeps& d);
// routes_drawer.cpp
http::Routes drawerRoutes(const RouteDeps& d);
// Writes down the end of a payment's job with its result, marks it "done" and publishes "print_result".
void finishAfterPayment(const RouteDeps& d, int64_t orderID, const nlohmann::json& result);
// Marks the bill's print job "printing" and starts the printing after its payment on the server's
// background jobs; the job finishes the print job and publishes "print_result".
void startAfterPayment(const RouteDeps& d, const PaymentJob& job);
// The shop's printing as the bill routes hold it.
PrintKit printKit(const RouteDeps& d);
// routes_promos.cpp
http::Routes promoRoutes(const RouteDeps& d);
// routes_transfer.cpp: moving, merging and splitting bills
http::Routes transferRoutes(const RouteDeps& d);

}  // namespace brimvex::bills
