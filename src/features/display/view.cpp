/*
 * Turns the state a till has set into what its displays show. The state holds only an order id, a
 * phase and payment details; the bill is read again through GetOrder at each call, so amounts and
 * cancellations are current. DisplayView builds the JSON view and stateVietQR the data behind the
 * QR picture, and both go through shownOrder and billVietQR, so text and picture follow the same
 * conditions.
 */
#include "features/display/view.h"

#include <fmt/core.h>

#include <array>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "features/bar/tabs.h"
#include "features/bills/orders.h"
#include "features/settings/settings.h"

namespace brimvex::display {

using nlohmann::json;

bool payMethod(const std::string& method) {
  static const std::array<const char*, 9> kMethods = {"card",   "cash",    "momo",     "mixed",    "vnpay",
                                                       "vietqr", "zalopay", "transfer", "shopeepay"};
  for (const char* m : kMethods)
    if (method == m) return true;
  return false;
}

namespace {

json displayOrder(const bills::Order& o) {
  json items = json::array();
  for (const auto& it : o.items) {
    if (it.status == "cancelled") continue;
    json options = json::array();
    for (const auto& opt : it.options) options.push_back(opt.name);
    json line{{"name", it.name},        {"options", options},       {"qty", it.qty},
              {"unit_price", it.unit_price}, {"line_total", it.line_total}};
    if (!it.note.empty()) line["note"] = it.note;
    if (!it.qty_text.empty()) line["qty_text"] = it.qty_text;
    items.push_back(std::move(line));
  }
  json promos = json::array();
  for (const auto& p : o.promos) promos.push_back(json{{"label", p.label}, {"amount", p.amount}});
  // A bill with a tab is shown as kind tab whatever its own kind says.
  json out{{"daily_no", o.daily_no}, {"kind", bar::HasTab(o) ? std::string("tab") : o.kind},
           {"status", o.status},     {"items", items},
           {"subtotal", o.subtotal}, {"discount", o.discount},
           {"total", o.total},       {"paid", o.paid},
           {"due", o.due},           {"promos", promos}};
  if (o.discount_type == "percent") out["discount_label"] = fmt::format("{}%", o.discount_value);
  return out;
}

std::optional<vietqr::vietQRInfo> billVietQR(const bills::Order& o, const settings::Settings& set) {
  if (!set.BankConfigured() || o.status != "open" || o.due < 1) return std::nullopt;
  // The transfer is made out for what is still due, not for the bill's total.
  auto info = vietqr::vietQRFor(o.due, o.code, vietqr::BankAccount{set.bank_bin, set.bank_account, set.account_name});
  if (info.payload.empty()) return std::nullopt;
  return info;
}

// The bill on show; nullopt when it is gone or cancelled.
std::optional<bills::Order> shownOrder(db::Store& s, int64_t id) {
  try {
    bills::Order o = bills::GetOrder(s, id);
    if (o.status == "cancelled") return std::nullopt;
    return o;
  } catch (const base::Error& e) {
    if (e.Is(base::ErrNotFound)) return std::nullopt;
    throw;
  }
}

}  // namespace

json DisplayView(db::Store& s, const displayState& stIn, base::TimePoint now) {
  settings::Settings set = settings::GetSettings(s);
  displayState st = stIn;
  // Only this copy is reset; the caller's state stays as it was. Exactly ten seconds after st.at
  // the thank-you still shows, past that the view is idle.
  if (st.phase == "thanks" && now - st.at > kThanksFor) st = displayState{};
  json out{{"paired", true}, {"shop_name", set.shop_name}, {"phase", st.phase}};
  if (st.phase == "idle" || st.order_id == 0) {
    out["phase"] = "idle";
    return out;
  }
  // The bill may have been cancelled or removed since the till set the state, so the phase already
  // written has to be put back to idle.
  auto o = shownOrder(s, st.order_id);
  if (!o) {
    out["phase"] = "idle";
    return out;
  }
  out["order"] = displayOrder(*o);
  if (st.phase == "thanks" && st.method == "bank") out["paid_via"] = "bank";
  if (st.phase == "pay") {
    out["method"] = st.method;
    if (st.method == "cash" && st.received > 0) {
      out["received"] = st.received;
      // With 200000 received and 150000 due the change is 50000; with 100000 received it stays 0
      // instead of going negative.
      out["change"] = std::max<int64_t>(0, st.received - o->due);
    }
    if (st.method == "vietqr") {
      // Without a code the method is still sent but the vietqr object is left out, for example
      // once the bill is no longer open.
      if (auto info = billVietQR(*o, set))
        out["vietqr"] = json{{"bank_name", info->bank_name}, {"account", info->account},
                             {"account_name", info->account_name}, {"amount", info->amount},
                             {"purpose", info->purpose}};
    }
  }
  return out;
}

std::optional<vietqr::vietQRInfo> stateVietQR(db::Store& s, const displayState& st) {
  if (st.phase != "pay" || st.method != "vietqr" || st.order_id == 0) return std::nullopt;
  auto o = shownOrder(s, st.order_id);
  if (!o) return std::nullopt;
  return billVietQR(*o, settings::GetSettings(s));
}

}  // namespace brimvex::display
