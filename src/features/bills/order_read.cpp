// GetOrder: the one computation of a bill's totals.
#include <map>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/log.h"
#include "features/bills/bill_math.h"
#include "features/bills/bill_promos.h"
#include "features/bills/hooks.h"
#include "features/bills/orders.h"

namespace brimvex::bills {

using nlohmann::json;

namespace {

constexpr const char* kOrderColumns =
    "SELECT o.id, o.code, o.kind, COALESCE(o.daily_no,0), o.table_id, o.status, COALESCE(o.discount_type,''),"
    " o.discount_value, COALESCE(o.merged_into,0), o.prebill_printed_at, COALESCE(o.prebill_total,0),"
    " o.prebill_count, o.promos_frozen, COALESCE(o.channel_id,0), COALESCE(ch.name,''), o.app_code,"
    " o.customer_name, o.commission_bp, COALESCE(o.customer_id,0), o.redeem_points, o.redeem_amount,"
    " o.points_earned, COALESCE(o.buffet_package_id,0), o.buffet_adults, o.buffet_children, o.buffet_started_at"
    " FROM orders o LEFT JOIN channels ch ON ch.id=o.channel_id";

// The label flag: the item's own mark, else its category's, else whether the category is made at
// the bar; false once the item is gone. The bill's id comes last.
constexpr const char* kLineColumns =
    "SELECT oi.id, oi.item_id, oi.name, oi.station, oi.unit_price, oi.qty, oi.options_json,"
    " COALESCE(oi.note,''), oi.status, COALESCE(oi.combo_id,0), COALESCE(oi.combo_seq,0), oi.price_mode,"
    " COALESCE(oi.weight_g,0), COALESCE(oi.weight_unit,''), COALESCE(oi.base_price,0), oi.label_printed,"
    " oi.buffet, oi.backup_printer, COALESCE(oi.sent_at,''), COALESCE(oi.time_session_id,0),"
    " COALESCE(oi.bottle_id,0), COALESCE(i.category_id,0),"
    " COALESCE(CASE WHEN i.id IS NULL THEN 0 WHEN i.print_label IS NOT NULL THEN i.print_label"
    "   WHEN c.print_label IS NOT NULL THEN c.print_label ELSE c.station='bar' END, 0), oi.order_id"
    " FROM order_items oi LEFT JOIN items i ON i.id=oi.item_id LEFT JOIN categories c ON c.id=i.category_id";
constexpr int kLineOrderColumn = 23;

// Options as stored; a damaged list keeps the options read before the damage.
std::vector<ChosenOption> decodeOptions(int64_t lineId, const std::string& text) {
  std::vector<ChosenOption> out;
  if (text == "[]") return out;  // most lines: no parse
  try {
    json list = json::parse(text);
    if (!list.is_array()) return out;
    for (const auto& el : list) out.push_back(el.get<ChosenOption>());
  } catch (const std::exception& e) {
    base::Log("orders: options of line {}: {}", lineId, e.what());
  }
  return out;
}

std::optional<base::Time> optTime(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return base::ParseRFC3339(*text);
}

// One row of kOrderColumns.
void orderFrom(const db::Stmt& q, Order& o) {
  o.id = q.Int(0);
  o.code = q.Text(1);
  o.kind = q.Text(2);
  o.daily_no = q.Int(3);
  o.table_id = q.OptInt(4);
  o.status = q.Text(5);
  o.discount_type = q.Text(6);
  o.discount_value = q.Int(7);
  o.merged_into = q.Int(8);
  o.prebill_at = optTime(q.OptText(9));
  o.prebill_total = q.Int(10);
  o.prebill_count = q.Int(11);
  o.promos_frozen = q.Int(12) != 0;
  o.channel_id = q.Int(13);
  o.channel_name = q.Text(14);
  o.app_code = q.Text(15);
  o.customer_name = q.Text(16);
  o.commission_bp = q.Int(17);
  o.customer_id = q.Int(18);
  o.redeem_points = q.Int(19);
  o.redeem_amount = q.Int(20);
  o.points_earned = q.Int(21);
  o.buffet_package_id = q.Int(22);
  o.buffet_adults = q.Int(23);
  o.buffet_children = q.Int(24);
  o.buffet_started_at = optTime(q.OptText(25));
}

// One row of kLineColumns onto its bill: the line, its stored total in the subtotal, and the line
// as the promotion engine sees it.
void lineFrom(const db::Stmt& q, Order& o) {
  OrderItem it;
  it.id = q.Int(0);
  it.item_id = q.Int(1);
  it.name = q.Text(2);
  it.station = q.Text(3);
  it.unit_price = q.Int(4);
  it.qty = q.Int(5);
  std::string options = q.Text(6);
  it.note = q.Text(7);
  it.status = q.Text(8);
  it.combo_id = q.Int(9);
  it.combo_seq = q.Int(10);
  it.price_mode = q.Text(11);
  it.weight_g = q.Int(12);
  it.weight_unit = q.Text(13);
  it.base_price = q.Int(14);
  it.label_printed = q.Int(15) != 0;
  it.buffet = int(q.Int(16));
  it.backup_printer = q.Text(17);
  it.sent_at = q.Text(18);
  it.time_session_id = q.Int(19);
  it.bottle_id = q.Int(20);
  int64_t category = q.Int(21);
  it.label = q.Int(22) != 0;

  it.fillQtyText();
  it.options = decodeOptions(it.id, options);
  bool cancelled = it.status == "cancelled";
  it.line_total = lineTotal(it.unit_price, it.qty, cancelled);
  o.subtotal += it.line_total;
  if (!cancelled && it.time_session_id == 0)
    o.promo_lines.push_back(PromoLine{it.id, it.item_id, category, it.unit_price, it.qty, it.combo_id, it.combo_seq});
  o.items.push_back(std::move(it));
}

// The figures of a bill read with its lines: live timer charges, promotions, then the totals in
// the order they are taken off. Payments are not part of it.
void figureOrder(db::Reader& r, Order& o, PromoReads* shared = nullptr) {
  for (const auto& hook : HooksOf(r.store).liveCharge) o.subtotal += hook(r, o);
  o.promos = o.status == "open" ? computePromos(r, o, false, shared) : storedPromos(r, o.id);
  int64_t promoSum = 0;
  for (const auto& p : o.promos) promoSum += p.amount;
  BillTotals t = billTotals(o.subtotal, promoSum, o.discount_type, o.discount_value, o.redeem_amount, 0);
  o.promo_discount = t.promo_discount;
  o.discount = t.discount;
  o.redeem = t.redeem;
  o.total = t.total;
}

// Combo names are looked up once per combo; a failed lookup leaves the name empty.
void nameCombos(db::Reader& r, Order& o) {
  std::map<int64_t, std::string> names;
  for (const auto& it : o.items)
    if (it.combo_id >= 1) names.emplace(it.combo_id, "");
  if (names.empty()) return;
  for (auto& [id, name] : names) {
    try {
      name = r.QueryText("SELECT name FROM promotions WHERE id=?", id).value_or("");
    } catch (const std::exception& e) {
      base::Log("orders: name of combo {} on bill {}: {}", id, o.id, e.what());
    }
  }
  for (auto& it : o.items)
    if (it.combo_id >= 1) it.combo_name = names[it.combo_id];
}

// A hook that never fails the bill: what it cannot read is left out, and the log says which.
template <typename F>
void optionalPart(const Order& o, const char* part, F&& read) {
  try {
    read();
  } catch (const std::exception& e) {
    base::Log("orders: {} of bill {}: {}", part, o.id, e.what());
  }
}

// The whole bill as one connection sees it, within one snapshot or transaction.
Order readOrder(db::Reader& r, int64_t id) {
  Order o;
  {
    db::Stmt q = r.Query(std::string(kOrderColumns) + " WHERE o.id=?", id);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    orderFrom(q, o);
  }
  {
    db::Stmt q = r.Query(std::string(kLineColumns) + " WHERE oi.order_id=? ORDER BY oi.id", o.id);
    while (q.Next()) lineFrom(q, o);
  }
  figureOrder(r, o);
  nameCombos(r, o);

  for (const auto& hook : HooksOf(r.store).readBill) optionalPart(o, "a hook's part", [&] { hook(r, o); });

  // A failed read of the payments must fail the bill: reading it as nothing paid would ask for a
  // deposit or an earlier payment a second time.
  db::Stmt q = r.Query("SELECT COALESCE(SUM(amount),0), COUNT(*) FROM payments WHERE order_id=?", o.id);
  q.Next();
  o.paid = q.Int(0);
  o.payment_rows = q.Int(1);
  o.due = dueOf(o.total, o.paid);
  return o;
}

}  // namespace

Order GetOrder(db::Store& s, int64_t id) {
  // One read for all of it: lines, promotions and payments from the same moment, so a payment or a
  // line landing halfway can never be counted against the wrong total.
  return s.Read([&](db::Reader& r) { return readOrder(r, id); });
}

Order getOrderTx(db::Tx& tx, int64_t id) {
  db::Reader onWriter(tx.store, tx);
  return readOrder(onWriter, id);
}

DailyNoAndTable DailyNoOf(db::Store& s, int64_t id) {
  return s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query("SELECT COALESCE(daily_no,0), COALESCE(table_id,0) FROM orders WHERE id=?", id);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    return DailyNoAndTable{q.Int(0), q.Int(1)};
  });
}

std::map<int64_t, Order> openOrderFigures(db::Reader& r) {
  std::map<int64_t, Order> open;
  {
    db::Stmt q = r.Query(std::string(kOrderColumns) + " WHERE o.status='open'");
    while (q.Next()) {
      Order o;
      orderFrom(q, o);
      open.emplace(o.id, std::move(o));
    }
  }
  {
    db::Stmt q = r.Query(std::string(kLineColumns) +
                         " WHERE oi.order_id IN (SELECT id FROM orders WHERE status='open') ORDER BY oi.order_id, oi.id");
    while (q.Next())
      if (auto at = open.find(q.Int(kLineOrderColumn)); at != open.end()) lineFrom(q, at->second);
  }
  PromoReads promos;
  for (auto at = open.begin(); at != open.end();) {
    try {
      figureOrder(r, at->second, &promos);
      ++at;
    } catch (const std::exception& e) {
      base::Log("open bills: figures of bill {}: {}", at->first, e.what());
      at = open.erase(at);
    }
  }
  return open;
}

}  // namespace brimvex::bills
