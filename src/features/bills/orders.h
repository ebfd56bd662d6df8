#pragma once
// Bills: their records, the one computation of their totals (GetOrder), opening them and adding
// lines. All amounts are whole đồng; the arithmetic lives in bill_math.h.
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/time.h"
#include "db/idempotency.h"
#include "db/store.h"
#include "features/bills/hooks.h"
#include "features/promotions/engine.h"

namespace brimvex::bills {

// The promotion engine's records: one applied promotion, and one bill line as the engine sees it.
using AppliedPromo = promotions::AppliedPromo;
using PromoLine = promotions::PromoLine;

// One picked option; the element of `options_json`.
struct ChosenOption {
  std::string group;
  std::string name;
  int64_t delta = 0;  // đồng added to the unit price
};
void to_json(nlohmann::json& j, const ChosenOption& o);
void from_json(const nlohmann::json& j, ChosenOption& o);

// One bill line.
struct OrderItem {
  int64_t id = 0;
  int64_t item_id = 0;
  std::string name;
  std::string station;
  int64_t unit_price = 0;
  int64_t qty = 0;
  std::vector<ChosenOption> options;
  std::string note;
  std::string status;  // "new", "sent", "done" or "cancelled"
  int64_t line_total = 0;
  int64_t combo_id = 0;
  int64_t combo_seq = 0;
  std::string combo_name;
  std::string price_mode;  // "weight" or "open"; "" for a fixed price
  int64_t weight_g = 0;
  std::string weight_unit;
  int64_t base_price = 0;
  std::string qty_text;
  bool label = false;
  bool label_printed = false;
  int buffet = 0;  // 0 ordinary, 1 in the package, 2 ticket, 3 overtime
  std::string backup_printer;
  std::string sent_at;
  int64_t time_session_id = 0;
  int64_t bottle_id = 0;
  JsonParts parts;  // keys hooks add to the line (a timer's live view)

  // Fills the quantity text of a weight line and blanks a "fixed" price mode.
  void fillQtyText();
};
void to_json(nlohmann::json& j, const OrderItem& i);

// The bill as every feature sees it; produced only by GetOrder and getOrderTx.
struct Order {
  int64_t id = 0;
  std::string code;
  std::string kind;  // "dine_in" or "takeaway"
  int64_t daily_no = 0;
  std::optional<int64_t> table_id;
  std::string status;  // "open", "paid" or "cancelled"
  std::string discount_type;
  int64_t discount_value = 0;
  std::vector<OrderItem> items;
  int64_t subtotal = 0;
  int64_t discount = 0;
  int64_t total = 0;
  int64_t paid = 0;
  int64_t due = 0;
  int64_t merged_into = 0;
  std::optional<base::Time> prebill_at;
  int64_t prebill_total = 0;
  int64_t prebill_count = 0;
  std::vector<AppliedPromo> promos;
  int64_t promo_discount = 0;
  bool promos_frozen = false;
  int64_t channel_id = 0;
  std::string channel_name;
  std::string app_code;
  std::string customer_name;
  int64_t commission_bp = 0;
  int64_t customer_id = 0;
  int64_t redeem_points = 0;
  int64_t redeem_amount = 0;  // as stored; never serialised
  int64_t redeem = 0;
  int64_t points_earned = 0;
  Attached attached;  // what hooks read with the bill (a bar tab); shown through their billKeys
  std::vector<PromoLine> promo_lines;  // never serialised
  int64_t payment_rows = 0;  // rows behind paid, for the payment's check of a changed bill; not serialised

  // Read along for the hooks; not serialised.
  int64_t buffet_package_id = 0;
  int64_t buffet_adults = 0;
  int64_t buffet_children = 0;
  std::optional<base::Time> buffet_started_at;
};
void to_json(nlohmann::json& j, const Order& o);
// The bill's JSON text, as json(o).dump() writes it, without building the JSON value; extra are
// keys added in key order among the bill's own.
std::string OrderText(const Order& o, const JsonParts& extra = {});
// The text of every answer that carries a bill: the bill with the keys the hooks add for the viewer.
std::string BillText(db::Store& s, const Order& o, const Viewer& viewer);

// One payment as a caller hands it to the payment operation.
struct Payment {
  std::string method;
  int64_t amount = 0;
  int64_t received = 0;  // cash handed over, 0 = not given
  std::string verified_via;
  bool pending = false;
  std::string note;
};
void to_json(nlohmann::json& j, const Payment& p);
void from_json(const nlohmann::json& j, Payment& p);

// One open bill of the open-bills list.
struct OrderSummary {
  int64_t id = 0;
  std::string code;
  std::string kind;
  int64_t daily_no = 0;
  std::optional<int64_t> table_id;
  std::string table_name;
  std::string opened_at;
  int64_t item_count = 0;
  int64_t new_items = 0;
  int64_t subtotal = 0;
  int64_t discount = 0;
  int64_t total = 0;
  int64_t paid = 0;
  std::string channel;
  std::string app_code;
  std::string prebill_at;
  Attached attached;  // what hooks read with the row, as with a bill
  bool timed = false;  // never serialised
};
void to_json(nlohmann::json& j, const OrderSummary& s);
// The open list as every answer carries it, with the keys the hooks add to each row for the viewer.
nlohmann::json OpenListJSON(db::Store& s, const std::vector<OrderSummary>& list, const Viewer& viewer);

// The optional inputs of adding a line.
struct AddOpts {
  int64_t weight_g = 0;   // grams of a weight line
  int64_t price = 0;      // typed price of an open-price line
  std::string owner_pin;  // owner's PIN or remote-approval code for a price under the minimum
};

// A replayed add that no longer fits the bill: code "table_moved" (table_id, table) or
// "price_changed" (price, old_price). The HTTP side answers it 409 with extra().
class OrderConflict : public std::runtime_error {
 public:
  OrderConflict(std::string code, const std::string& message) : std::runtime_error(message), code(std::move(code)) {}
  std::string code;
  int64_t table_id = 0;   // table_moved: the bill's table, 0 when none
  std::string table;      // table_moved: its printable name
  int64_t price = 0;      // price_changed: the current menu price
  int64_t old_price = 0;  // price_changed: the price the client expected
  // The extra keys of the answer.
  nlohmann::json extra() const;
};

// "850 g", "1,25 kg", "2 kg".
std::string FmtWeight(int64_t grams);
// "1,25 kg × 450.000đ/kg".
std::string WeightQtyText(int64_t grams, int64_t basePrice, const std::string& unit);

// The bill with its lines and totals; throws ErrNotFound for no bill and passes read errors on.
Order GetOrder(db::Store& s, int64_t id);
// As GetOrder, as the caller's transaction sees the bill.
Order getOrderTx(db::Tx& tx, int64_t id);
// The bill's number of the day (0 for none), fixed when it opens, and its table (0 for none), from
// one read; throws ErrNotFound for no bill.
struct DailyNoAndTable {
  int64_t daily_no = 0;
  int64_t table_id = 0;
};
DailyNoAndTable DailyNoOf(db::Store& s, int64_t id);
// Every open bill by id with its lines and the figures GetOrder gives it, read with a fixed number
// of queries; without combo names, what the hooks attach, and payments. A bill whose figures fail
// is logged and left out.
std::map<int64_t, Order> openOrderFigures(db::Reader& r);

// The bill's status inside the caller's transaction; ErrNotFound when there is no bill.
std::string orderStatus(db::Tx& tx, int64_t orderId);

// What a change records for the key of its request in its own transaction: the claim and, when
// answer is set, the first answer (status and body bytes) made from the bill the change leaves, so
// the answer costs no commit of its own. An answer that cannot be made is logged and left to the
// caller; the change stands.
struct KeyClaim {
  db::IdemClaim key;
  std::function<std::pair<int, std::string>(db::Tx&, int64_t bill)> answer;
};
// Records the claim with the bill; nothing without a key.
void claimKeyTx(db::Tx& tx, const KeyClaim& claim, int64_t bill);

// Opens a bill on the table (0 = takeaway) in a transaction of its own; the new bill's id.
// A table with an open bill throws ErrTableBusy. The claim of a request key is recorded with the
// new bill in the same transaction.
int64_t OpenOrder(db::Store& s, int64_t tableId, int64_t staff, const KeyClaim& claim = {});
// As OpenOrder inside the caller's transaction.
int64_t openOrderTx(db::Tx& tx, int64_t tableId, int64_t staff);
// Opens a takeaway bill for a delivery-app channel with the app's code and the customer's name.
int64_t OpenChannelOrder(db::Store& s, int64_t channelId, const std::string& appCode, const std::string& customerName,
                         int64_t staff, const KeyClaim& claim = {});

// Adds a line at the menu price: AddItemWith with empty AddOpts.
int64_t AddItem(db::Store& s, int64_t orderId, int64_t itemId, int64_t qty, const std::vector<int64_t>& optionIds,
                const std::string& note, int64_t staff);
// Adds a line in any price mode; the new line id. The claim of a request key is recorded with the
// bill in the line's transaction.
int64_t AddItemWith(db::Store& s, int64_t orderId, int64_t itemId, int64_t qty, const std::vector<int64_t>& optionIds,
                    const std::string& note, int64_t staff, const AddOpts& opts, const KeyClaim& claim = {});

// The checks of a replayed offline add before it runs: throws ErrNotFound / ErrOrderNotOpen, or an
// OrderConflict when the bill left the expected table or the fixed menu price is no longer the
// expected one.
void checkAddExpectations(db::Store& s, int64_t orderId, int64_t itemId, std::optional<int64_t> expectTableId,
                          std::optional<int64_t> expectPrice);

}  // namespace brimvex::bills
