/*
 * Produces the attention items that depend on running parts of the server, such as printers,
 * e-invoices and the tax callback, and the checklist for setting up a shop. Each helper appends to
 * one list, and a dependency that is not set simply adds no item. sortAttention then orders a list
 * by urgency. Failed database reads are logged and cost only their own item, or make a checklist
 * step read as not done.
 */
#include "features/reports/dashboard_server.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "features/backup/config.h"
#include "features/einvoice/lines.h"
#include "features/printing/watch.h"
#include "features/settings/settings.h"

namespace brimvex::reports {

using namespace std::chrono;
using nlohmann::json;

namespace {

void printerItems(const DashboardDeps& d, base::Time now, std::vector<DashAttention>& out) {
  if (!d.printers) return;
  auto backups = d.printers->backups();
  for (const auto& [station, f] : d.printers->failures()) {
    // Only failures less than 30 minutes old are shown; one exactly 30 minutes old is already
    // dropped.
    if (now - f.at >= minutes{30}) continue;
    std::string sub = f.message;
    // When the station has tickets printed on a backup, their number replaces the error message as
    // the detail.
    if (auto b = backups.find(station); b != backups.end() && b->second > 0)
      sub = fmt::format("{} phiếu in dự phòng", b->second);
    out.push_back({"printer", "danger", f.label + " lỗi lúc " + base::FmtTimeDay(f.at).substr(0, 5), sub, 1, 0,
                   "Kiểm tra", "diag"});
  }
}

// Bills paid in the last 12 hours whose bar or kitchen lines never went to their station.
void unsentItem(const DashboardDeps& d, base::Time now, std::vector<DashAttention>& out) {
  struct Unsent {
    std::string table;
    int64_t lines;
  };
  // One row per bill, where lines is the summed quantity of its unsent items. The window runs back
  // from now, not from the viewed date.
  std::vector<Unsent> bills;
  try {
    bills = d.store.Read([&](db::Reader& r) {
      std::vector<Unsent> rows;
      db::Stmt q = r.Query(
          "SELECT COALESCE(t.name,'Mang về'), SUM(oi.qty) FROM orders o JOIN order_items oi ON oi.order_id=o.id"
          " LEFT JOIN tables t ON t.id=o.table_id WHERE o.status='paid' AND o.closed_at>=?"
          " AND oi.station IN ('bar','kitchen') AND oi.sent_at IS NULL AND oi.status<>'cancelled'"
          " GROUP BY o.id ORDER BY o.id",
          base::ts(now - hours{12}));
      while (q.Next()) rows.push_back({q.Text(0), q.Int(1)});
      return rows;
    });
  } catch (const std::exception& e) {
    base::Log("dashboard: unsent tickets: {}", e.what());
    return;
  }
  if (bills.empty()) return;
  int64_t lines = 0;
  for (const auto& b : bills) lines += b.lines;
  int64_t n = int64_t(bills.size());
  // The count is of bills and the detail gives the quantity: two bills with 3 and 1 unsent give a
  // count of 2 and "4 món". Rows are ordered by bill id, so the table named is that of the highest
  // id.
  out.push_back({"unsent", "danger", fmt::format("{} hoá đơn đã thu nhưng phiếu bếp/bar chưa in", n),
                 fmt::format("{} món · gần nhất {}", lines, bills.back().table), n, 0, "Bán hàng", "pos"});
}

void einvoiceItem(const DashboardDeps& d, const std::string& date, std::vector<DashAttention>& out) {
  if (!d.einvoice) return;
  einvoice::EInvoiceStats st;
  try {
    st = einvoice::EInvoiceStatsOf(d.store, base::Period{date, date});
  } catch (const std::exception& e) {
    base::Log("dashboard: e-invoice counters: {}", e.what());
    return;
  }
  // Nothing is shown while e-invoicing is off or when nothing is queued or rejected.
  if (!d.einvoice->On() || (st.queued <= 0 && st.failed_all <= 0)) return;
  // A single rejection raises the level to "danger": 3 queued and 1 rejected give a count of 4 at
  // that level, while 3 queued alone stay "info".
  out.push_back({"einvoice", st.failed_all > 0 ? "danger" : "info",
                 fmt::format("Hoá đơn điện tử: {} chờ gửi · {} bị từ chối", st.queued, st.failed_all),
                 "Hàng đợi gửi cơ quan thuế", int64_t(st.queued) + st.failed_all, 0, "Mở", "einvoice"});
}

// Lower ranks come first. Any level other than "warning" or "info" ranks with "danger", so an
// unknown level is not buried.
int rank(const std::string& level) { return level == "warning" ? 1 : level == "info" ? 2 : 0; }

// Runs one read of the checklist and, if it throws, logs it under the given label and returns an
// empty value of the same type. One failing source therefore leaves the other steps intact.
template <typename F>
auto orZero(const char* what, F&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const std::exception& e) {
    base::Log("setup checklist: {}: {}", what, e.what());
    return {};
  }
}

}  // namespace

// Items are returned in the order of the calls, not by level.
std::vector<DashAttention> serverAttention(const DashboardDeps& d, const std::string& date, base::Time now) {
  std::vector<DashAttention> out;
  printerItems(d, now, out);
  unsentItem(d, now, out);
  einvoiceItem(d, date, out);
  // The backup manager keeps no health level yet and the fraud detector is not built: no items.
  if (d.etax)
    if (auto e = d.etax(now)) out.push_back(*e);
  return out;
}

void sortAttention(std::vector<DashAttention>& items) {
  // The sort must be stable so that items of equal level keep the order in which they were added.
  std::stable_sort(items.begin(), items.end(),
                   [](const DashAttention& a, const DashAttention& b) { return rank(a.level) < rank(b.level); });
}

void to_json(json& j, const CheckStep& s) {
  j = json{{"key", s.key}, {"label", s.label}, {"done", s.done}, {"page", s.page}};
}
void to_json(json& j, const SetupChecklist& c) { j = json{{"steps", c.steps}, {"done", c.done}, {"total", c.total}}; }

// Works out each step from the current data on every call; nothing is stored as completed.
SetupChecklist setupChecklist(const DashboardDeps& d) {
  settings::Settings set = orZero("settings", [&] { return settings::GetSettings(d.store); });
  auto [items, staff] = orZero("counts", [&] {
    return d.store.Read([](db::Reader& r) {
      return std::pair<int64_t, int64_t>{r.QueryInt("SELECT COUNT(*) FROM items").value_or(0),
                                         r.QueryInt("SELECT COUNT(*) FROM staff WHERE active=1").value_or(0)};
    });
  });
  bool printer = std::any_of(set.printers.begin(), set.printers.end(), [](const settings::Printer& p) {
    return p.role == "receipt" || p.role == "bar" || p.role == "kitchen";
  });
  notify::NotifyConfig nc = d.notifyConfig ? orZero("notifications", d.notifyConfig) : notify::NotifyConfig{};
  bool notifyReady = false;
  // One complete channel is enough, but it must be enabled and have both a token and at least one
  // chat.
  for (const notify::Channel* c : {&nc.telegram, &nc.zalo})
    notifyReady = notifyReady || (c->enabled && !c->token.empty() && !c->chats.empty());
  bool extraDir = d.backups && !d.backups->Config().extra_dir.empty();

  SetupChecklist c;
  // The staff step needs more than one active member, so a shop with a single account still shows
  // it as open.
  c.steps = {
      {"shop", "Tên & địa chỉ quán", !set.shop_name.empty() && !set.shop_address.empty(), "settings"},
      {"bank", "Tài khoản nhận VietQR", !set.bank_bin.empty() && !set.bank_account.empty(), "settings"},
      {"menu", "Thực đơn", items > 0, "menu"},
      {"printer", "Máy in thu ngân / bếp", printer, "settings"},
      {"staff", "Nhân viên & mã PIN", staff > 1, "staff"},
      {"notify", "Báo cáo qua Zalo / Telegram", notifyReady, "notify"},
      {"backup", "Sao lưu ra USB / ổ khác", extraDir, "backup"},
  };
  // Each bool adds 0 or 1.
  for (const CheckStep& s : c.steps) c.done += s.done;
  return c;
}

}  // namespace brimvex::reports
