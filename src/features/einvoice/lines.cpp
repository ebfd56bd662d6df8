/*
 * Words the state of e-invoicing for receipts, warnings, the daily report and the support bundle.
 * The first three ask Worker::On before anything else and return an empty value when it is off.
 * Their texts come from a bill's outbox row or from counters, so they tell the state at the moment
 * it was read.
 */
#include "features/einvoice/lines.h"

#include <fmt/format.h>

#include "base/fold.h"
#include "features/einvoice/config.h"
#include "features/settings/secrets.h"
#include "features/settings/settings.h"
#include "platform/http_client.h"

namespace brimvex::einvoice {

std::string lookupURLFor(const std::string& page, const std::string& code) {
  const std::string mark = "{code}";
  std::string out;
  std::string escaped = platform::QueryEscape(code);
  size_t at = 0;
  // The search goes on behind the mark in page and does not look at inserted text, so each mark is
  // replaced once. The page ?c={code} with the code AB12 becomes ?c=AB12.
  for (size_t hit; (hit = page.find(mark, at)) != std::string::npos; at = hit + mark.size()) {
    out += page.substr(at, hit - at) + escaped;
  }
  return out + page.substr(at);
}

// A bill without an e-invoice row prints nothing, as does a row in a status other than issued,
// queued or failed. The lookup field is filled only for an issued invoice; before that the receipt
// gets the page as text and an empty lookup.
bills::EInvoiceLines ReceiptLines(Worker& w, db::Store& s, int64_t orderID) {
  if (!w.On()) return {};
  EInvoice row;
  try {
    row = EInvoiceByOrder(s, orderID);
  } catch (const base::Error& e) {
    if (e.Is(base::ErrNotFound)) return {};
    throw;
  }
  std::string page = w.Configured().Lookup();
  if (row.status == "issued") {
    std::string url = lookupURLFor(page, row.lookup_code);
    bills::EInvoiceLines out;
    out.lines.push_back("HOÁ ĐƠN ĐIỆN TỬ (có mã của CQT)");
    out.lines.push_back("Số: " + std::string(base::TrimSpace(row.series + " " + row.number)));
    if (!row.tax_code.empty()) out.lines.push_back("Mã CQT: " + row.tax_code);
    out.lines.push_back("Mã tra cứu: " + row.lookup_code);
    out.lines.push_back("Tra cứu tại: " + url);
    out.lookup = url;
    return out;
  }
  if (row.status == "queued" || row.status == "failed") {
    return {{"HĐĐT sẽ được phát hành, tra cứu tại:", page, "Mã tham chiếu: " + row.ref_id}, ""};
  }
  return {};
}

// The oldest queued row decides first, and refused ones are reported only when nothing is queued.
// The change of shop date outranks the age: a row queued 20 minutes ago, before the date changed,
// is already late, while one from today warns only after more than two hours.
Warning einvWarning(Worker& w, db::Store& s, const EInvoiceStats& st) {
  if (!w.On()) return {};
  base::Time now = s.now();
  if (st.oldest_queued) {
    base::Time oldest = *st.oldest_queued;
    if (base::ShopDate(oldest) < base::ShopDate(now)) {
      return {"late", fmt::format("{} hoá đơn điện tử chưa gửi được từ {} — dữ liệu hoá đơn máy tính tiền phải gửi cơ "
                                  "quan thuế trong ngày. Kiểm tra internet / tài khoản nhà cung cấp ngay.",
                                  st.queued, base::FmtTimeDay(oldest))};
    }
    if (now - oldest > std::chrono::hours(2)) {
      return {"warn", fmt::format("{} hoá đơn điện tử đang chờ gửi (cũ nhất {}). Cần gửi trước cuối ngày.", st.queued,
                                  base::FmtTimeDay(oldest).substr(0, 5))};
    }
    return {};
  }
  if (st.failed_all > 0) {
    return {"warn", fmt::format("{} hoá đơn điện tử bị từ chối — mở Quản lý → Hoá đơn điện tử để sửa và thử lại.",
                                st.failed_all)};
  }
  return {};
}

std::string DailyLine(Worker& w, db::Store& s, const std::string& date) {
  if (!w.On()) return "";
  EInvoiceStats st;
  try {
    st = EInvoiceStatsOf(s, {date, date});
  } catch (const std::exception&) {
    return "";  // the report goes out without the line rather than not at all
  }
  std::string line = fmt::format("🧾 Hoá đơn điện tử: {} đã phát hành · {} lỗi · {} đang chờ gửi", st.issued, st.failed,
                                 st.queued);
  if (st.cancelled > 0) line += fmt::format(" · {} huỷ", st.cancelled);
  return line;
}

std::map<std::string, std::string> MaskedSettings(db::Store& s) {
  // Only whether a value is set gets out, as kMask; an unset one stays empty. The client_id is
  // masked too, although ReadConfig reads it as a plain setting.
  auto masked = [&](const std::string& value) { return value.empty() ? std::string() : std::string(kMask); };
  return {
      {"mode", ReadMode(s)},
      {"provider", settings::setting(s, "einv_provider")},
      {"tax_code", settings::setting(s, "einv_tax_code")},
      {"series", settings::setting(s, "einv_series")},
      {"template", settings::setting(s, "einv_template")},
      {"username", settings::setting(s, "einv_user")},
      {"base_url", settings::setting(s, "einv_base_url")},
      {"password", masked(settings::setting(s, "einv_password"))},
      {"client_id", masked(settings::setting(s, "einv_client_id"))},
      {"client_secret", masked(settings::setting(s, "einv_client_secret"))},
  };
}

}  // namespace brimvex::einvoice
