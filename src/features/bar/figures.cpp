/*
 * Turns stored bottles and their pours into counters, a dashboard item, a daily notice and fraud
 * samples. The dashboard item and the notice share one helper that cuts the expiring list at a
 * date, 7 days ahead for the first and 3 for the second. For the notice, bottleAlerts checks the
 * channels, BottlesToAlert picks and marks the due bottles, and only then is the text built and
 * queued. Most failures are logged and swallowed, but read errors in BottlesToAlert and
 * bottleFraud reach the caller.
 */
#include "features/bar/figures.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/text.h"
#include "features/bills/orders.h"

namespace brimvex::bar {

using nlohmann::json;

namespace {

// A channel without a token or without chats counts as off, so it cannot cause bottles to be
// marked as noticed.
bool channelReady(const notify::Channel& c) { return c.enabled && !c.token.empty() && !c.chats.empty(); }

// Negative values are days past expiry: -2 reads "quá hạn 2 ngày".
std::string dayText(int left) {
  if (left < 0) return "quá hạn " + std::to_string(-left) + " ngày";
  if (left == 0) return "hết hạn hôm nay";
  return "còn " + std::to_string(left) + " ngày";
}

// Active bottles whose expiry is at most the given date (within the 7 days), expiry first.
std::vector<Bottle> expiringBy(db::Store& s, const std::string& last) {
  std::vector<Bottle> out;
  // The dates are compared as text, which matches calendar order only while both are written year
  // first at a fixed width.
  for (Bottle& b : Bottles(s, {"", "expiring"}))
    if (b.expires_on <= last) out.push_back(std::move(b));
  return out;
}

}  // namespace

void to_json(json& j, const BottleStats& s) {
  j = json{{"active", s.active}, {"expiring", s.expiring}, {"expired", s.expired}, {"pours_today", s.pours_today}};
}

BottleStats GetBottleStats(db::Store& s) {
  BottleStats st;
  // The clock is read once, so today, the week's end and the day bounds agree even when the call
  // runs across midnight.
  base::Time now = s.now();
  std::string today = base::ShopDate(now), week = shopDatePlus(now, 7);
  auto [from, to] = base::Period{today, today}.Bounds();
  // Each counter has its own read and its own catch, so one failing query costs that figure alone
  // and the later ones still run.
  auto count = [&](int64_t& field, const char* sql, auto... args) {
    try {
      field = s.Read([&](db::Reader& r) { return r.QueryInt(sql, args...).value_or(0); });
    } catch (const std::exception& e) {
      base::Log("bar: bottle counter: {}", e.what());
    }
  };
  count(st.active, "SELECT COUNT(*) FROM stored_bottles WHERE status = 'active'");
  // Both ends are included: on the 10th this counts expiries from the 10th to the 17th. One on the
  // 9th falls to the expired counter, so no expiry date fits both.
  count(st.expiring,
        "SELECT COUNT(*) FROM stored_bottles WHERE status = 'active' AND expires_on >= ? AND expires_on <= ?", today,
        week);
  count(st.expired, "SELECT COUNT(*) FROM stored_bottles WHERE status = 'active' AND expires_on < ?", today);
  // Pours carry a time, not just a date, so the shop day's bounds are used; the end is excluded
  // and a pour at that instant belongs to the next day.
  count(st.pours_today, "SELECT COUNT(*) FROM bottle_pours WHERE created_at >= ? AND created_at < ?", from, to);
  return st;
}

std::optional<DashAttention> bottleAttention(db::Store& s) {
  std::vector<Bottle> due;
  try {
    due = expiringBy(s, shopDatePlus(s.now(), 7));
  } catch (const std::exception& e) {
    base::Log("bar: bottle attention: {}", e.what());
    return std::nullopt;
  }
  if (due.empty()) return std::nullopt;
  int64_t n = int64_t(due.size()), x = 0;
  // Each comparison adds 0 or 1. With five bottles due and two past expiry, x is 2 and the title
  // speaks of 3 expiring and 2 expired, while the item's count stays 5.
  for (const Bottle& b : due) x += b.days_left < 0;
  DashAttention a{"bottles", "warning", n, "", "", "Xem", "bottles"};
  a.title = x == 0 ? std::to_string(n) + " chai rượu gửi sắp hết hạn (7 ngày)"
                   : std::to_string(n - x) + " chai rượu gửi sắp hết hạn, " + std::to_string(x) + " đã quá hạn";
  // The first three bottles are named; a fourth adds only "…", so exactly three end without it.
  for (size_t i = 0; i < due.size() && i < 4; ++i) {
    if (i > 0) a.subtitle += " · ";
    if (i == 3) {
      a.subtitle += "…";
      break;
    }
    a.subtitle += due[i].item;
    if (!due[i].shelf.empty()) a.subtitle += " (kệ " + due[i].shelf + ")";
  }
  return a;
}

std::vector<Bottle> BottlesToAlert(db::Store& s) {
  base::Time now = s.now();
  std::string today = base::ShopDate(now);
  std::vector<Bottle> due;
  for (Bottle& b : expiringBy(s, shopDatePlus(now, 3))) {
    // A bottle never marked reads as "", which cannot equal today's date, so it counts as due.
    bool alerted = s.Read([&](db::Reader& r) {
      return r.QueryText("SELECT alerted_on FROM stored_bottles WHERE id = ?", b.id).value_or("") == today;
    });
    if (!alerted) due.push_back(std::move(b));
  }
  // Marking waits until the whole list is chosen, and each bottle has its own write, so one
  // failure leaves the other marks in place.
  for (const Bottle& b : due) {
    try {
      s.Write([&](db::Tx& tx) { tx.Exec("UPDATE stored_bottles SET alerted_on = ? WHERE id = ?", today, b.id); });
    } catch (const std::exception& e) {
      // Unmarked, it is listed again on the next tick; the outbox keeps one notice a day.
      base::Log("bottle alerts: mark bottle {}: {}", b.id, e.what());
    }
  }
  return due;
}

// The message is HTML, so the item, shelf and guest name are escaped before they are joined in,
// and the phone appears only in its masked form.
std::string bottleAlertText(const std::vector<Bottle>& bottles, base::Time now) {
  std::string text = "<b>Rượu gửi sắp hết hạn</b> (" + std::to_string(bottles.size()) + " chai)\n";
  for (size_t i = 0; i < bottles.size(); ++i) {
    // The heading keeps the full number: for 18 bottles it says 18, lists 15 and closes with "… và
    // 3 chai nữa".
    if (i == 15) {
      text += "… và " + std::to_string(bottles.size() - 15) + " chai nữa\n";
      break;
    }
    const Bottle& b = bottles[i];
    text += "• " + base::EscapeHTML(b.item) + " (còn " + unitLabel(b.unit, b.remaining) + ") · kệ " +
            (b.shelf.empty() ? "—" : base::EscapeHTML(b.shelf)) + " · " + base::EscapeHTML(b.name) + " " +
            b.phone_masked + " · " + dayText(daysLeft(b.expires_on, now)) + "\n";
  }
  return text + "Gọi khách hoặc gia hạn trong Quản lý → Rượu gửi.";
}

void bottleAlerts(db::Store& s, notify::Notices& notices) {
  notify::NotifyConfig cfg;
  try {
    cfg = notices.Config();
  } catch (const std::exception& e) {
    base::Log("bottle alerts: notice settings: {}", e.what());
    return;
  }
  // This must come before BottlesToAlert, which marks what it returns: in the other order a shop
  // without a channel would use up the day's marks with no notice queued.
  if (!channelReady(cfg.telegram) && !channelReady(cfg.zalo)) return;
  std::vector<Bottle> due;
  try {
    due = BottlesToAlert(s);
  } catch (const std::exception& e) {
    base::Log("bottle alerts: {}", e.what());
    return;
  }
  if (due.empty()) return;
  base::Time now = s.now();
  // The key holds the shop date, so repeated calls on one day queue under the same key.
  notices.queueNotice("bottle_expiry", "bottles:" + base::ShopDate(now), bottleAlertText(due, now));
}

void bottleFraud(db::Store& s, FraudSamples& samples, const std::string& from, const std::string& to,
                 const std::function<std::string(const std::string&)>& shopDay) {
  s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(
        "SELECT COALESCE(p.staff_id,0), p.created_at, o.id, o.code, p.amount, b.unit, b.item_name,"
        " (SELECT COALESCE(SUM(unit_price * qty), 0) FROM order_items WHERE order_id = o.id AND status <> 'cancelled')"
        " FROM bottle_pours p JOIN order_items oi ON oi.id = p.order_item_id JOIN orders o ON o.id = oi.order_id"
        " JOIN stored_bottles b ON b.id = p.bottle_id"
        " WHERE p.created_at >= ? AND p.created_at < ? AND o.status IN ('paid','cancelled') ORDER BY p.id",
        from, to);
    while (q.Next()) {
      // Column 7 is the value of the bill's lines that are not cancelled; anything above zero
      // means the bill did sell something.
      if (q.Int(7) > 0) continue;
      // Samples group by staff member and shop day, and a pour without a staff member goes under
      // 0. The entry is created only here, so skipped pours leave no empty sample.
      FraudSample& sample = samples[FraudKey{q.Int(0), shopDay(q.Text(1)), "pour_nosale", 0}];
      ++sample.count;
      // The count runs on after the references stop: 55 pours under one new key give a count of 55
      // and the 40 lowest pour ids as references.
      if (sample.refs.size() < 40)
        sample.refs.push_back(FraudRef{"bill", q.Int(2), q.Text(3), q.Text(1),
                                       "Rót " + unitLabel(q.Text(5), q.Int(4)) + " " + q.Text(6) +
                                           ", hoá đơn không bán gì"});
    }
  });
}

}  // namespace brimvex::bar
