#pragma once
// What other parts of the program may ask of bills, and the hooks higher features fill in when the
// program is composed (guests, timers, buffets, stock, the bar). Each list runs in registration
// order; with nothing registered each gives the plain answer written beside it. Registration
// happens before the server serves; afterwards the lists are only read.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/bills/einvoice_seam.h"

namespace brimvex::db {
class Store;
class Tx;
class Reader;
}  // namespace brimvex::db

namespace brimvex::bills {

struct Order;
struct OrderSummary;

// Keys a hook adds to a JSON answer: each key with its JSON text, written in key order among the
// record's own keys.
using JsonParts = std::map<std::string, std::string>;
// What hooks read along with a bill, by a name of the hook's own, for the keys they add later.
using Attached = std::map<std::string, std::any>;

// Who a bill answer is for.
struct Viewer {
  bool owner = false;
};

// A bill the payment just closed, as the payment's hooks see it: the bill as it was read for the
// payment (open, with its figures), the staff who took it, whether the bank's match took it and the
// e-invoice buyer the guest gave at the till (none when not asked for).
struct PaidBill {
  const Order& bill;
  int64_t staff = 0;
  bool bank = false;
  const std::optional<EInvoiceBuyer>& buyer;
};

struct Hooks {
  // --- Reading a bill, inside its one read; a hook that throws leaves its part out (logged).
  // Live charges of timed lines: may add keys to lines; what to add to the subtotal. None: 0.
  std::vector<std::function<int64_t(db::Reader&, Order&)>> liveCharge;
  // Promotion ids the customer is entitled to (tier and birthday perks). None: none.
  std::vector<std::function<std::set<int64_t>(db::Reader&, int64_t customer)>> entitledPromos;
  // Reads what the hook shows with a bill into its `attached`. None: nothing.
  std::vector<std::function<void(db::Reader&, Order&)>> readBill;
  // The same for each bill of the open list. None: nothing.
  std::vector<std::function<void(db::Reader&, OrderSummary&)>> readOpenBill;
  // Keys added to every answer carrying a bill or an open-list row, from what was attached. None: none.
  std::vector<std::function<void(const Attached&, const Viewer&, JsonParts&)>> billKeys;
  // Keys added to tables of the floor plan, by table id, given the open bill of each busy table.
  // None: none.
  std::vector<std::function<void(db::Store&, const std::map<int64_t, int64_t>& billOfTable,
                                 std::map<int64_t, JsonParts>& keys)>>
      floorKeys;

  // --- Changes.
  // Whether the bill's package includes the item (of the category) at no charge. None: false.
  std::vector<std::function<bool(db::Store&, int64_t bill, int64_t item, int64_t category)>> includedInBill;
  // Before a bill is paid, pre-billed or merged away: stops what still runs on it, each stop in a
  // transaction of its own. None: nothing.
  std::vector<std::function<void(db::Store&, int64_t bill, int64_t staff, const std::string& reason)>> beforeClose;
  // Before a bill moves to a table (0 = takeaway): reads what moves with it and gives what to write
  // inside the move's transaction. None: nothing moves.
  std::vector<std::function<std::function<void(db::Tx&)>(db::Store&, int64_t bill, int64_t table)>> prepareMove;
  // A line was cancelled, inside the cancel's transaction. None: nothing.
  std::vector<std::function<void(db::Tx&, int64_t line, int64_t staff, const std::string& reason)>> lineCancelledTx;
  // A bill is voided or merged away, inside that transaction: what it took from a guest is given
  // back. None: nothing.
  std::vector<std::function<void(db::Tx&, int64_t bill, int64_t staff, const std::string& note)>> billWithdrawnTx;

  // --- Every payment, the till's and the bank's match alike.
  // Inside the payment's transaction, after the bill is marked paid. None: nothing.
  std::vector<std::function<void(db::Tx&, const PaidBill&)>> paidTx;
  // After the payment committed; a throw is logged and the bill stays paid. None: nothing.
  std::vector<std::function<void(db::Store&, const PaidBill&)>> paid;
};

// The hooks of the shop whose store this is; none registered in a new store.
Hooks& HooksOf(db::Store& store);

// The table of a bill, 0 for a takeaway bill, a missing bill or a failed read (which is logged).
int64_t TableOfOrder(db::Store& store, int64_t orderID);

}  // namespace brimvex::bills
