// Adding lines to a bill in every price mode, and the checks of a replayed offline add.
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/fold.h"
#include "base/money.h"
#include "db/audit.h"
#include "features/bills/bill_math.h"
#include "features/bills/bill_meta.h"
#include "base/errors.h"
#include "features/bills/errors.h"
#include "features/bills/room.h"
#include "features/staff/lockout.h"
#include "features/bills/orders.h"
#include "features/bills/hooks.h"
#include "features/channels/channels.h"
#include "features/settings/settings.h"

namespace brimvex::bills {

using nlohmann::json;

namespace {

// The item's pricing rules as read before the transaction. The price, sold-out flag and station
// are read again inside it, but mode, unit and minimum stay as they were here.
struct ItemMode {
  std::string mode;  // "fixed", "weight" or "open"
  std::string unit;  // "kg" or "100g"
  int64_t min_price = 0;
  int64_t category = 0;
};

// An option group's limits, with picks counting the chosen options that fell into it.
struct Group {
  std::string name;
  int64_t min = 0;
  int64_t max = 0;
  int64_t picks = 0;
};

// The walk over the chosen options: each once, each of a group linked to the item, every group
// within its limits. Returns the chosen options and the sum of their price deltas.
std::pair<std::vector<ChosenOption>, int64_t> chooseOptions(db::Tx& tx, int64_t itemId, const std::vector<int64_t>& ids) {
  // Loads every group linked to the item, including those the guest chose nothing from. That is
  // how a skipped mandatory group is caught: with min 1 and no choice, picks stays 0 and the last
  // loop refuses the line.
  std::map<int64_t, Group> groups;
  {
    db::Stmt q = tx.Query(
        "SELECT g.id, g.name, g.min_select, g.max_select FROM item_option_groups ig"
        " JOIN option_groups g ON g.id=ig.group_id WHERE ig.item_id=?",
        itemId);
    while (q.Next()) groups[q.Int(0)] = Group{q.Text(1), q.Int(2), q.Int(3), 0};
  }
  std::vector<ChosenOption> chosen;
  std::set<int64_t> seen;
  int64_t deltas = 0;
  for (int64_t id : ids) {
    // A repeated id is refused rather than ignored, so one option can neither be charged twice nor
    // count twice toward a group's minimum.
    if (!seen.insert(id).second) throw base::Error(bills::ErrBadOptions);
    db::Stmt q = tx.Query("SELECT group_id, name, price_delta FROM options WHERE id=?", id);
    if (!q.Next()) throw base::Error(bills::ErrBadOptions);
    auto g = groups.find(q.Int(0));
    if (g == groups.end()) throw base::Error(bills::ErrBadOptions);
    ++g->second.picks;
    // Group name, option name and delta are copied, so the line keeps what was sold even if the
    // menu changes later.
    chosen.push_back(ChosenOption{g->second.name, q.Text(1), q.Int(2)});
    deltas += q.Int(2);
  }
  for (const auto& [id, g] : groups)
    if (g.picks < g.min || g.picks > g.max)
      throw base::Error::Wrap(bills::ErrBadOptions,
                        g.name + " needs " + std::to_string(g.min) + "–" + std::to_string(g.max) + " choices");
  return {chosen, deltas};
}

}  // namespace

// For callers with no typed price, weight or owner PIN to pass on; the line goes through the same
// checks with default options.
int64_t AddItem(db::Store& s, int64_t orderId, int64_t itemId, int64_t qty, const std::vector<int64_t>& optionIds,
                const std::string& note, int64_t staff) {
  return AddItemWith(s, orderId, itemId, qty, optionIds, note, staff, AddOpts{});
}

// Adds one line and returns its id. Item rules, package hooks, the channel and the owner's
// approval are settled first; the write transaction then checks the bill and the item again,
// prices the line, inserts it, and records the audit entry and request key together with it.
int64_t AddItemWith(db::Store& s, int64_t orderId, int64_t itemId, int64_t qty, const std::vector<int64_t>& optionIds,
                    const std::string& typedNote, int64_t staff, const AddOpts& opts, const KeyClaim& claim) {
  if (qty < 1) throw base::Error(base::ErrInvalid);
  const std::string note = base::CleanLine(typedNote);

  // Everything that may ask the owner or read other features runs before the transaction. A
  // fixed-price line needs the bill's delivery app, read in the same snapshot.
  ItemMode item;
  int64_t channelId = 0;
  s.Read([&](db::Reader& r) {
    {
      db::Stmt q = r.Query("SELECT price_mode, weight_unit, min_price, category_id FROM items WHERE id=?", itemId);
      if (!q.Next()) throw base::Error(base::ErrNotFound);
      item = ItemMode{q.Text(0), q.Text(1), q.Int(2), q.Int(3)};
    }
    // Weighed and open-priced items leave channelId at 0, so a delivery app's price list never
    // touches them.
    if (item.mode == "fixed")
      channelId = r.QueryInt("SELECT COALESCE(channel_id,0) FROM orders WHERE id=?", orderId).value_or(0);
  });

  bool included = false;
  // The first hook that says yes decides; later hooks are not called.
  for (const auto& hook : HooksOf(s).includedInBill) included = included || hook(s, orderId, itemId, item.category);

  // A fixed-price line on a delivery-app bill takes the channel's price; a channel that cannot be
  // read fails the addition rather than charging the menu price.
  std::optional<channels::Channel> channel;
  if (channelId > 0) channel = channels::GetChannel(s, channelId);

  std::optional<int64_t> approver;
  bool belowMin = false;
  int64_t step = 1;
  if (item.mode == "open") {
    // The minimum is compared with the typed price alone, before option deltas. A price under it
    // needs the owner, and an empty PIN gets its own answer so that the till can ask for one.
    if (!openPriceInRange(opts.price)) throw base::UserInvalid("Nhập giá bán");
    if (belowMinimum(opts.price, item.min_price)) {
      if (opts.owner_pin.empty()) throw base::Error(bills::ErrPriceUnderMin);
      approver = staff::ApproveAsOwner(s, opts.owner_pin).id;
      belowMin = true;
    }
  } else if (item.mode == "weight") {
    if (!weightInRange(opts.weight_g)) throw base::UserInvalid("Nhập cân nặng (1 g – 100 kg)");
    step = settings::WeightRounding(s);
    // The weight is priced into the unit price, so one weighing is one line of quantity 1 whatever
    // the caller sent.
    qty = 1;
  }

  return s.Write([&](db::Tx& tx) {
    // The bill may have closed since the first read, so its status and remaining room are tested
    // in the transaction that inserts.
    if (orderStatus(tx, orderId) != "open") throw base::Error(bills::ErrOrderNotOpen);
    checkLineRoomTx(tx, orderId);

    std::string name, station;
    int64_t price = 0;
    {
      // An inactive or deleted item, or one in an inactive, deleted or system category, answers
      // "not found" like a missing one. The item's own station wins over its category's.
      db::Stmt q = tx.Query(
          "SELECT i.name, i.price, i.sold_out, COALESCE(i.station, c.station) FROM items i"
          " JOIN categories c ON c.id=i.category_id"
          " WHERE i.id=? AND i.active=1 AND i.deleted=0 AND c.active=1 AND c.deleted=0 AND c.system=''",
          itemId);
      if (!q.Next()) throw base::Error(base::ErrNotFound);
      if (q.Int(2) != 0) throw base::Error(bills::ErrSoldOut);
      name = q.Text(0);
      price = q.Int(1);
      station = q.Text(3);
    }
    // Replaces the menu price before the option deltas are added, so the deltas come on top of the
    // channel's price.
    if (channel) price = channel->ChannelPrice(itemId, price);

    auto [chosen, deltas] = chooseOptions(tx, itemId, optionIds);
    // Invalid UTF-8 in a stored name is replaced instead of making the dump throw and losing the
    // line.
    std::string optionsJSON = json(chosen).dump(-1, ' ', false, json::error_handler_t::replace);

    int64_t unit = 0;
    std::optional<int64_t> basePrice, weightG;
    std::optional<std::string> weightUnit;
    if (item.mode == "open") {
      // Here base_price is the typed price without options: 50000 typed with deltas of 5000 stores
      // base 50000 and unit 55000.
      basePrice = opts.price;
      unit = opts.price + deltas;
    } else if (item.mode == "weight") {
      // For weighed items the deltas raise the rate itself: a rate of 200000 with deltas of 10000
      // is stored as base 210000, and the weight is then priced at that rate, using the shop's
      // rounding step.
      basePrice = price + deltas;
      unit = weightPrice(opts.weight_g, *basePrice, item.unit, step);
      weightG = opts.weight_g;
      weightUnit = item.unit;
    } else {
      unit = price + deltas;
    }
    // Comes after all pricing, so a package covers the options too. base_price keeps the normal
    // figure, and the buffet column marks the line.
    if (included) unit = 0;

    tx.Exec(
        "INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, options_json, note, created_by,"
        " created_at, price_mode, weight_g, weight_unit, base_price, buffet) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        orderId, itemId, name, station, unit, qty, optionsJSON, note, staff, base::ts(tx.store.now()), item.mode,
        weightG, weightUnit, basePrice, int64_t(included ? 1 : 0));
    int64_t lineId = tx.LastInsertId();

    // Every open-priced line is audited, not only those under the minimum; flagged marks the
    // latter, and approver is set only for them. The amount includes options and is based on the
    // final unit price, so an included line records zero.
    if (item.mode == "open")
      db::auditTx(tx, staff, approver, "open_price", orderId,
              json{{"item", name},
                   {"price", opts.price},
                   {"min_price", item.min_price},
                   {"below_min", belowMin},
                   {"qty", qty},
                   {"amount", lineTotal(unit, qty, false)},
                   {"flagged", belowMin}});
    // Last in the transaction, so the answer built for the key already sees the new line, and the
    // key commits only together with it.
    claimKeyTx(tx, claim, orderId);
    return lineId;
  });
}

// Tests what the sender believed when it queued the add. A moved table is reported before a
// changed price, and with neither expectation given nothing is read. It changes nothing itself;
// AddItemWith still makes its own checks.
void checkAddExpectations(db::Store& s, int64_t orderId, int64_t itemId, std::optional<int64_t> expectTableId,
                          std::optional<int64_t> expectPrice) {
  if (!expectTableId && !expectPrice) return;
  // Table 0 stands for takeaway, so an expected table of 0 matches a bill without a table.
  auto [status, table] = s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query("SELECT status, COALESCE(table_id,0) FROM orders WHERE id=?", orderId);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    return std::pair<std::string, int64_t>(q.Text(0), q.Int(1));
  });
  if (status != "open") throw base::Error(bills::ErrOrderNotOpen);

  if (expectTableId && *expectTableId != table) {
    std::string place = OrderMeta(s, orderId).table_name;
    if (place.empty()) place = "Mang về";
    OrderConflict c("table_moved", "Hoá đơn đã được chuyển sang " + place);
    c.table_id = table;
    c.table = place;
    throw c;
  }
  // Compares the menu price without options. A null or empty mode counts as fixed; weighed and
  // open-priced items have no single price to compare and pass. Expecting 25000 when the menu now
  // says 30000 throws a conflict carrying both figures.
  if (expectPrice) {
    auto [price, mode] = s.Read([&](db::Reader& r) {
      db::Stmt q = r.Query("SELECT price, price_mode FROM items WHERE id=?", itemId);
      if (!q.Next()) throw base::Error(base::ErrNotFound);
      std::string m = q.IsNull(1) ? "" : q.Text(1);
      return std::pair<int64_t, std::string>(q.Int(0), m.empty() ? "fixed" : m);
    });
    if (mode == "fixed" && price != *expectPrice) {
      OrderConflict c("price_changed",
                      "Giá món đã đổi: " + base::fmtVND(*expectPrice) + "đ → " + base::fmtVND(price) + "đ");
      c.price = price;
      c.old_price = *expectPrice;
      throw c;
    }
  }
}

}  // namespace brimvex::bills
