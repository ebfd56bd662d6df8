/*
 * Turns stored audit rows into entries a person can read, plus action totals per staff member.
 * readEntry copies a row's columns and parses its JSON detail, and auditSummary then builds a
 * Vietnamese sentence from the action and that detail. AuditLog and ApprovalsSince both take this
 * path and differ in which rows they select and how they treat amount and flag. Detail fields are
 * read through helpers that fall back to 0 or empty text, so a missing key or a wrong type does
 * not stop the listing. The to_json functions shape the results for the page.
 */
#include "features/audit/audit_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "base/money.h"
#include "db/audit.h"

namespace brimvex::audit {

using nlohmann::json;

namespace {

// A JSON number's integer part; anything else is 0. Out-of-range values are clamped so a
// hand-edited detail cannot cause an undefined conversion.
int64_t toInt(const json& v) {
  // Must come before the is_number_integer test, which is also true for unsigned numbers:
  // 18446744073709551615 would otherwise reach the signed conversion instead of being clamped to
  // 9223372036854775807.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    // Fractions are cut toward zero, so 2.7 gives 2 and -2.7 gives -2.
    double d = std::trunc(v.get<double>());
    if (std::isnan(d)) return 0;
    // The bound is 2^63, which a double holds exactly, while the largest int64_t is not
    // representable as one. Hence >= here, but a plain < below, since -2^63 itself fits in an
    // int64_t. Infinities end up in these two branches as well.
    if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(d);
  }
  return 0;
}

// Wraps the double in a JSON value to reuse toInt's truncation and clamping; used for the SQL
// totals, which arrive as reals.
int64_t realToInt(double d) { return toInt(json(d)); }

// The integer under key, or 0 when the key is absent or holds no number. Callers therefore cannot
// tell a missing value from a stored 0; where that matters they look the key up themselves, as
// AuditLog does for amount.
int64_t num(const json& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? 0 : toInt(*it);
}

// The text under key; a missing key and a value of another type both give "", so a number stored
// where text is expected is not converted.
std::string str(const json& d, const char* key) {
  auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string money(int64_t v) { return base::fmtVND(v) + "đ"; }

// Wording for the state a cancelled item was in; an unknown state gives "", which makes the
// cancel_item summary leave out its brackets.
std::string itemStateLabel(const std::string& was) {
  if (was == "new") return "chưa gửi";
  if (was == "sent") return "đã gửi bếp/bar";
  if (was == "done") return "đã làm xong";
  return "";
}

// Display name of a payment method, or "" for a method not in the table. The table is built on the
// first call and shared by later ones.
std::string methodLabel(const std::string& method) {
  static const std::map<std::string, std::string> labels = {
      {"cash", "Tiền mặt"},
      {"vietqr", "VietQR"},
      {"transfer", "Chuyển khoản"},
      {"card", "Thẻ"},
      {"deposit", "Tiền cọc đặt bàn"},
      {"app", "App giao hàng (thu hộ)"},
  };
  auto it = labels.find(method);
  return it == labels.end() ? "" : it->second;
}

// Actions whose writer puts its own sentence in the detail's `summary`.
bool ownSummary(const std::string& action) {
  // An action listed here takes its sentence straight from the detail, because auditSummary asks
  // this function before its own branches. Adding an action that also has a branch there would
  // make that branch unreachable.
  static const std::vector<std::string> actions = {
      "ai",       "assistant",   "buffet",       "cashbook",  "clock",          "customer",
      "einvoice", "floor",       "fraud_review", "loyalty",   "loyalty_points", "loyalty_redeem",
      "menu",     "menu_import", "notify",       "rate_plan", "security",       "setup",
      "staff",    "stock",       "stock_adjust", "stock_in",  "stock_waste",    "stocktake",
      "supplier", "tax",         "telegram",     "time_edit", "timesheet",      "update",
      "wallet",
  };
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// Names the timed resource, or the table when no resource is given, then adds what triggered the
// action. An absent or unknown via adds nothing.
std::string timerSummary(const json& d) {
  std::string out = str(d, "resource");
  if (out.empty()) out = str(d, "table");
  std::string via = str(d, "via");
  if (via == "prebill")
    out += " · khi in tạm tính";
  else if (via == "pay")
    out += " · khi thanh toán";
  else if (via == "merge")
    out += " · gộp bàn";
  return out;
}

// Joins the moved lines after the two table names: from "A1", to "A2" with lines of qty 2 "Phở"
// and qty 1 "Trà" gives "A1 → A2: 2 × Phở, 1 × Trà". Elements that are not objects are skipped,
// and without a lines array the text ends after the colon.
std::string splitSummary(const json& d) {
  std::string lines;
  auto it = d.find("lines");
  if (it != d.end() && it->is_array()) {
    for (const json& line : *it) {
      if (!line.is_object()) continue;
      if (!lines.empty()) lines += ", ";
      lines += std::to_string(num(line, "qty")) + " × " + str(line, "name");
    }
  }
  return str(d, "from") + " → " + str(d, "to") + ": " + lines;
}

// The column order is a contract with readEntry, which reads by index 0 to 8; change both
// together. The LEFT JOINs keep rows that have no staff member, approver or order, and COALESCE
// turns those gaps into 0 or empty text. The trailing space lets callers append their WHERE clause
// directly.
constexpr const char* kColumns =
    "SELECT a.id, a.at, a.action, COALESCE(a.staff_id,0), COALESCE(st.name,''), COALESCE(ap.name,''), "
    "COALESCE(a.order_id,0), COALESCE(o.code,''), a.detail FROM audit_log a "
    "LEFT JOIN staff st ON st.id=a.staff_id LEFT JOIN staff ap ON ap.id=a.approved_by "
    "LEFT JOIN orders o ON o.id=a.order_id ";

// The common part of a listed row; returns the parsed detail object (empty when unusable).
json readEntry(const db::Stmt& q, AuditEntry& e) {
  // Leaves amount, summary and flagged alone; those are the caller's to fill from the returned
  // detail.
  e.id = q.Int(0);
  e.at = base::ParseRFC3339(q.Text(1));
  e.action = q.Text(2);
  e.staff_id = q.Int(3);
  e.staff = q.Text(4);
  e.approved_by = q.Text(5);
  e.order_id = q.Int(6);
  e.code = q.Text(7);
  std::string label = db::AuditLabel(e.action);
  // Set before auditSummary runs, because that may replace the label, as it does for a removed
  // discount.
  e.label = label.empty() ? e.action : label;
  // With the last argument false a syntax error yields a discarded value instead of an exception.
  // That value, like an array or a bare number, is not an object and becomes {}, so later lookups
  // find nothing.
  json d = json::parse(q.Text(8), nullptr, false);
  if (!d.is_object()) d = json::object();
  e.detail = d.dump(-1, ' ', false, json::error_handler_t::replace);
  e.reason = str(d, "reason");
  return d;
}

}  // namespace

// Looks up each known note from the largest down, so the output order does not depend on the order
// of the object's keys: {"2000": 4, "50000": 1} gives "1×50k, 4×2k". Keys outside the table,
// values that are not numbers and counts of 0 or less are left out.
std::string denomSummary(const json& denominations) {
  if (!denominations.is_object() || denominations.empty()) return "";
  static const int64_t kNotes[] = {500000, 200000, 100000, 50000, 20000, 10000, 5000, 2000, 1000};
  std::string out;
  for (int64_t note : kNotes) {
    auto it = denominations.find(std::to_string(note));
    if (it == denominations.end() || !it->is_number()) continue;
    int64_t count = toInt(*it);
    if (count <= 0) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(count) + "×" + std::to_string(note / 1000) + "k";
  }
  return out;
}

// One branch per action, writing through references into the entry. An action with neither a
// branch nor a place in ownSummary leaves the summary as it was, which is empty for a fresh entry.
// The function can set flagged but does not clear it, so callers decide whether to set the flag
// before or override it afterwards.
void auditSummary(AuditEntry& e, const json& d) {
  const std::string& a = e.action;
  std::string& s = e.summary;
  if (ownSummary(a)) {
    s = str(d, "summary");
  } else if (a == "prebill") {
    s = "Tạm tính " + money(num(d, "total"));
    if (num(d, "count") > 1) s += " (in lần " + std::to_string(num(d, "count")) + ")";
    if (str(d, "via") == "browser") s += " · in qua trình duyệt";
  } else if (a == "settings") {
    s = "Ngân hàng " + str(d, "bank_bin") + " · TK " + str(d, "bank_account") + " · " +
        std::to_string(num(d, "printers")) + " máy in";
  } else if (a == "discount") {
    std::string type = str(d, "type");
    if (type == "amount") {
      s = "Giảm " + money(num(d, "value"));
    } else if (type == "percent") {
      s = "Giảm " + std::to_string(num(d, "value")) + "%";
      // The amount is shown only when the detail has the key, since num alone would print a
      // missing one as 0.
      if (d.contains("amount")) s += " = " + money(num(d, "amount"));
    } else {
      // Any type other than amount or percent, including none, is worded as a removed discount,
      // and the label is changed to match.
      s = "Bỏ giảm giá";
      e.label = "Bỏ giảm giá";
    }
  } else if (a == "void_order") {
    s = "Huỷ hoá đơn không còn món";
  } else if (a == "move_order") {
    s = str(d, "from") + " → " + str(d, "to") + " (" + std::to_string(num(d, "items")) + " món)";
  } else if (a == "merge_order") {
    s = "Gộp " + str(d, "from") + " (#" + str(d, "from_code") + ", " + std::to_string(num(d, "items")) + " món) vào " +
        str(d, "to");
    if (num(d, "dropped_discount") >= 1) s += ", bỏ giảm giá " + money(num(d, "dropped_discount"));
  } else if (a == "split_order") {
    s = splitSummary(d);
  } else if (a == "cancel_item") {
    s = std::to_string(num(d, "qty")) + " × " + str(d, "item");
    std::string was = itemStateLabel(str(d, "was"));
    if (!was.empty()) s += " (" + was + ")";
  } else if (a == "bank_change") {
    s = str(d, "from") + " → " + str(d, "to");
  } else if (a == "drawer_open") {
    s = "Mở két thủ công";
    // A missing shift_id reads as 0, so a drawer opened outside a shift gets no shift number.
    if (num(d, "shift_id") >= 1) s += " (ca #" + std::to_string(num(d, "shift_id")) + ")";
  } else if (a == "shift_open") {
    s = "Ca #" + std::to_string(num(d, "shift_id")) + ", tiền đầu ca " + money(num(d, "opening_cash"));
  } else if (a == "shift_opening_cash") {
    s = "Ca #" + std::to_string(num(d, "shift_id")) + ": " + money(num(d, "from")) + " → " + money(num(d, "to"));
  } else if (a == "shift_close") {
    s = "Ca #" + std::to_string(num(d, "shift_id")) + ": phải có " + money(num(d, "expected")) + ", đếm được " +
        money(num(d, "counted"));
  } else if (a == "shift_count") {
    s = "Ca #" + std::to_string(num(d, "shift_id")) + ": đếm được " + money(num(d, "counted")) + " (phải có " +
        money(num(d, "expected")) + ")";
    auto it = d.find("denominations");
    std::string denoms = it == d.end() ? "" : denomSummary(*it);
    if (!denoms.empty()) s += " · " + denoms;
  } else if (a == "shift_count_fix") {
    s = "Ca #" + std::to_string(num(d, "shift_id")) + ": số đếm " + money(num(d, "from")) + " → " + money(num(d, "to"));
  } else if (a == "prebill_edit") {
    s = str(d, "what") + ": " + money(num(d, "before")) + " → " + money(num(d, "after")) + " (tạm tính đã in " +
        money(num(d, "prebill_total")) + ")";
  } else if (a == "prebill_short") {
    s = "Thu " + money(num(d, "total")) + ", tạm tính đã in " + money(num(d, "prebill_total"));
  } else if (a == "backup_restore") {
    s = "Khôi phục từ " + str(d, "file");
  } else if (a == "transfer_match") {
    auto it = d.find("matched");
    // The type is checked before get<bool>, which would throw on another kind of value; anything
    // but a true boolean reads as unmatched.
    bool matched = it != d.end() && it->is_boolean() && it->get<bool>();
    s = std::string(matched ? "Khớp sao kê: " : "Bỏ khớp sao kê: ") + methodLabel(str(d, "method")) + " " +
        money(num(d, "amount"));
  } else if (a == "transfer_pending") {
    std::string outcome = str(d, "outcome");
    if (outcome == "pending") {
      s = "Chờ tiền về: " + methodLabel(str(d, "method")) + " " + money(num(d, "amount"));
    } else if (outcome == "written_off") {
      s = "Không nhận được tiền (xoá): " + money(num(d, "amount"));
      // Money written off as not received is flagged whatever the detail says. An outcome other
      // than the three handled here leaves the summary empty.
      e.flagged = true;
    } else if (outcome == "ok") {
      s = "Tiền đã về: " + money(num(d, "amount"));
    }
  } else if (a == "time_start" || a == "time_pause" || a == "time_resume" || a == "time_stop") {
    s = timerSummary(d);
  }
}

AuditLogView AuditLog(db::Store& s, const std::string& from, const std::string& to, const AuditFilter& filter, int limit) {
  // The bounds are used half-open, at >= lo and at < hi, in both queries below, so the entries and
  // the counts cover the same period.
  auto [lo, hi] = base::Period{from, to}.Bounds();
  if (!filter.action.empty() && db::AuditLabel(filter.action).empty()) throw base::Error(base::ErrInvalid);

  std::string sql = std::string(kColumns) + "WHERE a.at>=? AND a.at<?";
  // Each optional condition adds a placeholder, and the binding code below must test the same
  // conditions in the same order. With both filters set the values are lo, hi, action, staff_id,
  // limit.
  if (!filter.action.empty()) sql += " AND a.action=?";
  if (filter.staff_id > 0) sql += " AND a.staff_id=?";
  // The id breaks ties between rows with the same time, which keeps the order fixed and decides
  // which rows the limit cuts.
  sql += " ORDER BY a.at DESC, a.id DESC LIMIT ?";

  AuditLogView view;
  // Both queries run in one read snapshot, so a row committed in between cannot show up in the
  // counts while missing from the entries.
  s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(sql);
    int i = 0;
    q.Bind(++i, lo);
    q.Bind(++i, hi);
    if (!filter.action.empty()) q.Bind(++i, filter.action);
    if (filter.staff_id > 0) q.Bind(++i, filter.staff_id);
    q.Bind(++i, limit);
    while (q.Next()) {
      AuditEntry e;
      json d = readEntry(q, e);
      // Stays unset rather than 0 when the detail has no numeric amount, and to_json then leaves
      // the field out.
      if (auto it = d.find("amount"); it != d.end() && it->is_number()) e.amount = toInt(*it);
      auto flag = d.find("flagged");
      // Computed before auditSummary, which may still raise the flag; assigning it afterwards
      // would lose that.
      e.flagged = (flag != d.end() && flag->is_boolean() && flag->get<bool>()) || db::AlwaysFlagged(e.action);
      auditSummary(e, d);
      view.entries.push_back(std::move(e));
    }

    // count_amount is the detail's amount (NULL for a malformed detail, so one bad row cannot fail
    // the count), read from the audit_staff_counts index with the rest: no detail is parsed here.
    db::Stmt c = r.Query(
        "SELECT COALESCE(a.staff_id,0), COALESCE(st.name,''), a.action, COUNT(*), TOTAL(a.count_amount) "
        "FROM audit_log a LEFT JOIN staff st ON st.id=a.staff_id WHERE a.at>=? AND a.at<? AND a.action IN "
        "('cancel_item','discount','void_order','shift_close','shift_count','drawer_open','prebill_edit') "
        "GROUP BY a.staff_id, a.action",
        lo, hi);
    // Gathers the rows of one person, one per action, into a single record. Rows without a staff
    // member go under key 0, and an action that did not occur keeps its count of 0.
    std::map<int64_t, StaffAuditCount> counts;
    while (c.Next()) {
      StaffAuditCount& sc = counts[c.Int(0)];
      sc.staff_id = c.Int(0);
      sc.name = c.Text(1);
      std::string action = c.Text(2);
      int64_t n = c.Int(3);
      // TOTAL returns a real, 0.0 when every value in the group is NULL, hence the conversion back
      // to whole đồng.
      int64_t sum = realToInt(c.Real(4));
      if (action == "cancel_item") {
        sc.cancels = n;
        sc.cancel_amount = sum;
      } else if (action == "discount") {
        sc.discounts = n;
        sc.discount_amount = sum;
      } else if (action == "void_order") {
        sc.voids = n;
      } else if (action == "shift_close") {
        sc.shift_closes = n;
        sc.cash_difference = sum;
      } else if (action == "shift_count") {
        sc.cash_counts = n;
      } else if (action == "drawer_open") {
        sc.drawer_opens = n;
      } else if (action == "prebill_edit") {
        sc.prebill_edits = n;
      }
    }
    for (auto& [id, sc] : counts) view.staff_counts.push_back(std::move(sc));
  });
  // The map delivered the records by ascending staff id, and the stable sort keeps that order for
  // ties. With 3 cancels each, someone with 2 discounts comes before someone with none.
  std::stable_sort(view.staff_counts.begin(), view.staff_counts.end(),
                   [](const StaffAuditCount& a, const StaffAuditCount& b) {
                     if (a.cancels != b.cancels) return a.cancels > b.cancels;
                     return a.discounts > b.discounts;
                   });
  return view;
}

// Ascending ids let a caller pass the last id it received as the next after_id. A row someone
// approved for themselves is skipped unless it is a bank_change, while an approved row without a
// staff member counts as approved for someone else.
std::vector<AuditEntry> ApprovalsSince(db::Store& s, int64_t after_id, int limit) {
  std::vector<AuditEntry> out;
  s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(std::string(kColumns) +
                         "WHERE a.id>? AND ((a.approved_by IS NOT NULL AND (a.staff_id IS NULL OR "
                         "a.staff_id<>a.approved_by)) OR a.action='bank_change') ORDER BY a.id LIMIT ?",
                     after_id, limit);
    while (q.Next()) {
      AuditEntry e;
      json d = readEntry(q, e);
      auditSummary(e, d);
      // Has to follow auditSummary, which raises the flag for a written-off transfer.
      e.flagged = false;
      out.push_back(std::move(e));
    }
  });
  return out;
}

// The order here is the order of the menu. AuditLog does not consult this list: it accepts any
// action that has a label, so one can be filterable without being offered here.
const std::vector<std::string>& AuditFilterActions() {
  static const std::vector<std::string> actions = {
      "cancel_item",
      "discount",
      "void_order",
      "prebill",
      "prebill_edit",
      "prebill_short",
      "drawer_open",
      "move_order",
      "merge_order",
      "split_order",
      "shift_count",
      "shift_count_fix",
      "shift_close",
      "shift_open",
      "shift_opening_cash",
      "settings",
      "notify",
      "telegram",
      "menu",
      "menu_import",
      "floor",
      "backup_restore",
      "staff",
      "security",
      "update",
      "setup",
      "bank_change",
      "transfer_match",
      "transfer_pending",
      "clock",
      "customer",
      "loyalty",
      "loyalty_redeem",
      "loyalty_points",
      "timesheet",
      "buffet",
      "stock",
      "stock_in",
      "stock_waste",
      "stock_adjust",
      "stocktake",
      "cashbook",
      "supplier",
      "tax",
      "online",
      "qr_order",
      "remote",
      "bank_auto",
      "einvoice",
      "ai",
      "backup_print",
      "fraud_review",
      "assistant",
      "rate_plan",
      "time_start",
      "time_pause",
      "time_resume",
      "time_stop",
      "time_edit",
      "wallet",
  };
  return actions;
}

// The fields in the first block are always present; those added one by one below appear only when
// they hold something.
void to_json(json& j, const AuditEntry& e) {
  // An unreadable time shows as the zero time, as the page expects a time in every entry.
  j = json{{"id", e.id},
           {"at", e.at ? base::ts(*e.at) : "0001-01-01T00:00:00Z"},
           {"action", e.action},
           {"label", e.label},
           {"staff_id", e.staff_id},
           {"staff", e.staff},
           {"summary", e.summary}};
  // The detail is kept as text in the entry, so it is parsed again to be nested as an object
  // instead of a quoted string.
  json d = json::parse(e.detail, nullptr, false);
  j["detail"] = d.is_object() ? d : json::object();
  if (!e.approved_by.empty()) j["approved_by"] = e.approved_by;
  if (e.order_id != 0) j["order_id"] = e.order_id;
  if (!e.code.empty()) j["code"] = e.code;
  if (e.amount) j["amount"] = *e.amount;
  if (!e.reason.empty()) j["reason"] = e.reason;
  if (e.flagged) j["flagged"] = true;
}

void to_json(json& j, const StaffAuditCount& c) {
  j = json{{"staff_id", c.staff_id},
           {"name", c.name},
           {"cancels", c.cancels},
           {"cancel_amount", c.cancel_amount},
           {"discounts", c.discounts},
           {"discount_amount", c.discount_amount},
           {"voids", c.voids},
           {"shift_closes", c.shift_closes},
           {"cash_difference", c.cash_difference},
           {"cash_counts", c.cash_counts},
           {"drawer_opens", c.drawer_opens},
           {"prebill_edits", c.prebill_edits}};
}

}  // namespace brimvex::audit
