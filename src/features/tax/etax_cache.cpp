/*
 * Serves the filing calendar to callers that ask often, and derives reminders and the dashboard
 * item from it. Both etaxReminders and etaxAttention take their list from EtaxCache::items, skip
 * what is already submitted and choose by days_left. A failed read is logged there and ends the
 * call without a result, so it does not reach their callers.
 */
#include "features/tax/etax_cache.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/money.h"
#include "base/text.h"
#include "features/tax/guide.h"

namespace brimvex::tax {

using nlohmann::json;

namespace {

constexpr auto kCacheAge = std::chrono::minutes(10);
constexpr int kReminderHour = 8;

// An empty level means no reminder, which covers overdue items as well as those more than 7 days
// away.
std::string level(int64_t daysLeft) {
  if (daysLeft == 0) return "d0";
  if (daysLeft >= 1 && daysLeft <= 2) return "d2";
  if (daysLeft >= 3 && daysLeft <= 7) return "d7";
  return "";
}

}  // namespace

// The lock is held while the list is computed, so simultaneous callers wait for one computation
// instead of each starting their own. Callers receive a copy they can use without the lock.
std::vector<EtaxItem> EtaxCache::items(base::Time now) {
  std::lock_guard lock(mu_);
  std::string today = base::ShopDate(now);
  // The day is compared besides the age because days_left changes at midnight: a list from 23:55
  // is only 7 minutes old at 00:02, yet already wrong.
  if (items_ && day_ == today && now - at_ < kCacheAge) return *items_;
  std::vector<EtaxItem> fresh = EtaxObligations(store_, now);
  // Stored only after the computation has succeeded, so an exception leaves the earlier list, day
  // and time together.
  items_ = fresh;
  day_ = today;
  at_ = now;
  return fresh;
}

void EtaxCache::forget() {
  std::lock_guard lock(mu_);
  items_.reset();
}

void to_json(json& j, const EtaxAttention& a) {
  j = json{{"kind", a.kind},     {"level", a.level},   {"title", a.title},   {"sub", a.sub},
           {"count", a.count},   {"amount", a.amount}, {"action", a.action}, {"page", a.page}};
}

// Expects days_left of 0 or more, as the wording counts days remaining; etaxReminders ensures this
// through level.
std::string etaxReminderText(const EtaxItem& it) {
  std::string t = "<b>Nhắc khai thuế " + base::EscapeHTML(it.label) + " — mẫu " + it.form + "</b>\n";
  t += "Hạn nộp: " + viDate(it.due) + " (" +
       (it.days_left == 0 ? std::string("HÔM NAY là hạn cuối") : "còn " + std::to_string(it.days_left) + " ngày") + ")\n";
  if (!it.due_shifted.empty())
    t += "Hạn rơi vào ngày nghỉ nên được lùi sang " + viDate(it.due_shifted) + ", nhưng nên nộp sớm.\n";
  if (it.status == "open") t += "Doanh thu đến hôm nay: " + base::fmtVND(it.revenue) + "đ (kỳ chưa kết thúc)\n";
  else t += "Doanh thu kỳ: " + base::fmtVND(it.revenue) + "đ\n";
  if (it.form == kFormYearly) t += "Thuế phải nộp: 0đ (doanh thu năm không quá 1 tỷ) — vẫn phải thông báo doanh thu.\n";
  else t += "Thuế ước tính phải nộp: " + base::fmtVND(it.tax) + "đ (GTGT + TNCN)\n";
  t += "Mở BrimVEX → Thuế → Khai trên eTax Mobile để xem từng ô cần nhập. Nộp xong bấm \"Tôi đã nộp\" để dừng nhắc.\n";
  t += "<i>Bản nháp — cần kế toán xác nhận.</i>";
  return t;
}

void etaxReminders(EtaxCache& cache, notify::Notices& notices, base::Time now) {
  auto shopTime = now + base::kShopOffset;
  // Subtracting the shop day's start leaves the time of day, so 07:59 gives hour 7 and returns,
  // and 08:00 goes on.
  auto hour = std::chrono::floor<std::chrono::hours>(shopTime - std::chrono::floor<std::chrono::days>(shopTime));
  if (hour.count() < kReminderHour) return;
  std::vector<EtaxItem> items;
  try {
    items = cache.items(now);
  } catch (const std::exception& e) {
    base::Log("etax reminders: {}", e.what());
    return;
  }
  for (const EtaxItem& it : items) {
    if (it.status == "submitted") continue;
    std::string l = level(it.days_left);
    if (l.empty()) continue;
    // The level is part of the key, so repeated runs within a band ask for the same notice. Day 7
    // to day 3 share one "d7" key, and day 2 starts "d2".
    notices.queueNotice("etax", "etax:" + it.key + ":" + l, etaxReminderText(it));
  }
}

std::optional<EtaxAttention> etaxAttention(EtaxCache& cache, base::Time now) {
  std::vector<EtaxItem> items;
  try {
    items = cache.items(now);
  } catch (const std::exception& e) {
    base::Log("etax attention: {}", e.what());
    return std::nullopt;
  }
  // The list is in calendar order, so the first match is the earliest deadline and an overdue item
  // comes before an upcoming one. Only that one is returned, with count left at 1.
  for (const EtaxItem& it : items) {
    if (it.status == "submitted" || it.days_left > 7) continue;
    EtaxAttention a;
    a.amount = it.tax;
    std::string what = it.label + " (" + it.form + ")";
    if (it.days_left < 0) {
      a.level = "danger";
      a.title = "Quá hạn khai thuế " + what + " — hạn " + viDate(it.due);
      a.sub = "Trễ " + std::to_string(-it.days_left) + " ngày · nộp ngay trên eTax Mobile";
    } else {
      a.level = "warning";
      a.title = "Khai thuế " + what + ": hạn " + viDate(it.due);
      a.sub = it.days_left > 0 ? "Còn " + std::to_string(it.days_left) + " ngày" : "Hôm nay là hạn cuối";
    }
    a.sub += it.form == kFormYearly ? " · 0đ thuế, vẫn phải thông báo doanh thu"
                                    : " · thuế ước tính " + base::fmtVND(it.tax) + "đ";
    return a;
  }
  return std::nullopt;
}

}  // namespace brimvex::tax
