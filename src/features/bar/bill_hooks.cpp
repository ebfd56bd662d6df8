// The bar's part of every bill: the tab a bill carries, how staff see it, and giving back a pour
// when its line is cancelled.
#include <any>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fold.h"
#include "base/log.h"
#include "features/bar/phone.h"
#include "features/bar/tabs.h"

namespace brimvex::bar {

namespace {

// The name the tab is attached under on a bill or an open-list row.
constexpr const char* kTabPart = "bar_tab";

}  // namespace

void to_json(nlohmann::json& j, const BarTab& t) {
  j = nlohmann::json{{"order_id", t.order_id}, {"name", t.name}};
  if (!t.phone.empty()) j["phone"] = t.phone;
  if (!t.id_note.empty()) j["id_note"] = t.id_note;
  if (!t.preauth_note.empty()) j["preauth_note"] = t.preauth_note;
  if (!t.opened_by.empty()) j["opened_by"] = t.opened_by;
  j["opened_at"] = t.opened_at;
}

std::optional<BarTab> TabOf(db::Reader& r, int64_t orderId) {
  try {
    db::Stmt q = r.Query(
        "SELECT t.order_id, t.name, t.phone, t.id_note, t.preauth_note, COALESCE(s.name,''), t.opened_at"
        " FROM bar_tabs t LEFT JOIN staff s ON s.id = t.opened_by WHERE t.order_id = ?",
        orderId);
    if (!q.Next()) return std::nullopt;
    return BarTab{q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Text(6)};
  } catch (const std::exception& e) {
    base::Log("bar: tab of bill {}: {}", orderId, e.what());
    return std::nullopt;
  }
}

std::string MaskTail(const std::string& text) {
  size_t n = base::RuneCount(text);
  if (n <= 3) return "";
  // The last four code points, so a Vietnamese note is never cut inside a letter.
  std::string_view s = text;
  size_t skip = n > 4 ? n - 4 : 0;
  size_t at = base::CutRunes(s, skip).size();
  return "***" + std::string(s.substr(at));
}

void MaskTab(BarTab& t) {
  t.phone = MaskTail(t.phone);
  // Notes are kept masked already; this covers notes written before that, words left as typed.
  t.id_note = MaskLongNumbers(t.id_note);
  t.preauth_note = MaskLongNumbers(t.preauth_note);
}

bool HasTab(const bills::Order& o) { return o.attached.count(kTabPart) > 0; }

void UndoPourTx(db::Tx& tx, int64_t lineId) {
  std::vector<std::pair<int64_t, int64_t>> pours;
  {
    db::Stmt q = tx.Query(
        "SELECT bottle_id, SUM(amount) FROM bottle_pours WHERE order_item_id = ? GROUP BY bottle_id", lineId);
    while (q.Next()) pours.emplace_back(q.Int(0), q.Int(1));
  }
  for (auto [bottle, amount] : pours) {
    // Never more than the bottle held: an owner may have raised what is left since the pour.
    tx.Exec(
        "UPDATE stored_bottles SET remaining = MIN(initial, remaining + ?),"
        " status = CASE WHEN status = 'finished' THEN 'active' ELSE status END, updated_at = ? WHERE id = ?",
        amount, base::ts(tx.store.now()), bottle);
  }
  if (!pours.empty()) tx.Exec("DELETE FROM bottle_pours WHERE order_item_id = ?", lineId);
}

void RegisterBillHooks(bills::Hooks& hooks) {
  auto attach = [](db::Reader& r, int64_t bill, bills::Attached& attached) {
    if (auto tab = TabOf(r, bill)) attached[kTabPart] = std::move(*tab);
  };
  hooks.readBill.push_back([attach](db::Reader& r, bills::Order& o) { attach(r, o.id, o.attached); });
  hooks.readOpenBill.push_back([attach](db::Reader& r, bills::OrderSummary& o) { attach(r, o.id, o.attached); });
  hooks.billKeys.push_back([](const bills::Attached& attached, const bills::Viewer& viewer, bills::JsonParts& keys) {
    auto at = attached.find(kTabPart);
    if (at == attached.end()) return;
    BarTab tab = std::any_cast<const BarTab&>(at->second);
    if (!viewer.owner) MaskTab(tab);
    keys["tab"] = nlohmann::json(tab).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  });
  hooks.lineCancelledTx.push_back(
      [](db::Tx& tx, int64_t line, int64_t, const std::string&) { UndoPourTx(tx, line); });
}

}  // namespace brimvex::bar
