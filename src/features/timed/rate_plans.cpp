/*
 * Keeps hourly rate plans: converts them to and from JSON, checks them and reads and writes their
 * rows. A save runs validate, then one transaction that settles the default mark, writes the plan
 * and adds an audit row worded by planSummary. The bands travel as JSON text in a single column,
 * written through the same conversions the API types use and read back by scanRatePlan. Both
 * queries skip rows marked deleted.
 */
#include "features/timed/rate_plans.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/fold.h"
#include "base/text.h"
#include "base/money.h"
#include "db/audit.h"
#include "base/errors.h"
#include "base/log.h"

namespace brimvex::timed {

using nlohmann::json;

void to_json(json& j, const RateBand& b) {
  j = json{{"name", b.name}, {"days", b.days}, {"from", b.from}, {"to", b.to}, {"price_per_hour", b.price_per_hour}};
}

// Missing fields fall back to empty or 0, which leaves the refusal to validate. A value of the
// wrong type throws, as does a band that is not an object.
void from_json(const json& j, RateBand& b) {
  b.name = j.value("name", std::string());
  b.days.clear();
  // Days that are missing or not an array leave the list empty, which means every day.
  if (auto it = j.find("days"); it != j.end() && it->is_array()) b.days = it->get<std::vector<int>>();
  b.from = j.value("from", std::string());
  b.to = j.value("to", std::string());
  b.price_per_hour = j.value("price_per_hour", int64_t(0));
}

void to_json(json& j, const RatePlan& p) {
  j = json{{"id", p.id},
           {"name", p.name},
           {"price_per_hour", p.price_per_hour},
           {"block_min", p.block_min},
           {"rounding", p.rounding},
           {"min_minutes", p.min_minutes},
           {"round_to", p.round_to},
           {"bands", p.bands},
           {"is_default", p.is_default},
           {"active", p.active}};
}

// Missing numbers become 0 and a missing rounding becomes empty, the inputs validate replaces with
// defaults where it has one. A missing active reads as false, unlike the true of a newly
// constructed plan. One unreadable band throws and fails the whole plan, where scanRatePlan keeps
// the bands before it.
void from_json(const json& j, RatePlan& p) {
  p.id = j.value("id", int64_t(0));
  p.name = j.value("name", std::string());
  p.price_per_hour = j.value("price_per_hour", int64_t(0));
  p.block_min = j.value("block_min", int64_t(0));
  p.rounding = j.value("rounding", std::string());
  p.min_minutes = j.value("min_minutes", int64_t(0));
  p.round_to = j.value("round_to", int64_t(0));
  p.bands.clear();
  if (auto it = j.find("bands"); it != j.end() && it->is_array()) p.bands = it->get<std::vector<RateBand>>();
  p.is_default = j.value("is_default", false);
  p.active = j.value("active", false);
}

namespace {

// "up" and every unknown value share the last label.
std::string roundingLabel(const std::string& r) {
  if (r == "down") return "làm tròn xuống";
  if (r == "nearest") return "làm tròn gần nhất";
  return "làm tròn lên";
}

// Columns are read by position, so the indexes must stay in step with kPlanColumns.
RatePlan scanRatePlan(const db::Stmt& st) {
  RatePlan p;
  p.id = st.Int(0);
  p.name = st.Text(1);
  p.price_per_hour = st.Int(2);
  p.block_min = st.Int(3);
  p.rounding = st.Text(4);
  p.min_minutes = st.Int(5);
  p.round_to = st.Int(6);
  // A damaged band text keeps the bands that could be read.
  json bands = json::parse(st.Text(7), nullptr, false);
  // The parse is told not to throw: broken text gives a discarded value, which is no array, and
  // the plan loads without bands.
  if (bands.is_array()) {
    for (const auto& b : bands) {
      try {
        p.bands.push_back(b.get<RateBand>());
      } catch (const std::exception& e) {
        // The failing band was not added, so size() + 1 is its place counted from 1. If the third
        // of five fails, the log says band 3 and the first two stay.
        base::Log("rate plan {}: band {} unreadable, later bands dropped: {}", p.id, p.bands.size() + 1, e.what());
        break;
      }
    }
  }
  p.is_default = st.Int(8) != 0;
  p.active = st.Int(9) != 0;
  return p;
}

// Shared by both SELECTs; a change of order here needs the same change in scanRatePlan.
constexpr const char* kPlanColumns =
    "id, name, price_per_hour, block_min, rounding, min_minutes, round_to, bands_json, is_default, active";

}  // namespace

// Turns the text into minutes since midnight: "7:30" gives 7 * 60 + 30 = 450 and "24:00" gives
// 1440, while "24:01" and "12:60" are refused. Callers must look at the flag, since 0 is also the
// valid result for "0:00".
std::pair<int, bool> hhmm24(const std::string& text) {
  std::string_view t = base::TrimSpace(text);
  auto colon = t.find(':');
  if (colon == std::string_view::npos) return {0, false};
  std::string_view h = t.substr(0, colon), m = t.substr(colon + 1);
  // The limit of four digits keeps stoi within int range, and leading zeros such as "007:05" still
  // pass.
  if (!base::AllDigits(h) || !base::AllDigits(m) || h.size() > 4 || m.size() > 4) return {0, false};
  int hh = std::stoi(std::string(h)), mm = std::stoi(std::string(m));
  if (hh > 24 || mm > 59 || (hh == 24 && mm != 0)) return {0, false};
  return {hh * 60 + mm, true};
}

// Each text is cleaned before it is measured, so the limits apply to what will be stored. Lengths
// count characters and not bytes, which matters for Vietnamese names.
void validate(RatePlan& p) {
  p.name = base::CollapseSpace(base::ValidUTF8(p.name));
  if (p.name.empty() || base::RuneCount(p.name) > 50) throw base::UserInvalid("Nhập tên bảng giá (tối đa 50 ký tự)");
  if (p.price_per_hour < 1 || p.price_per_hour > 100'000'000) throw base::UserInvalid("Giá mỗi giờ không hợp lệ");
  // Zero stands for "not given" and is replaced before the range check, which would refuse it. The
  // same order holds for rounding and round_to below.
  if (p.block_min == 0) p.block_min = 15;
  if (p.block_min < 1 || p.block_min > 240) throw base::UserInvalid("Block tính tiền 1–240 phút");
  if (p.rounding.empty()) p.rounding = "up";
  if (p.rounding != "up" && p.rounding != "down" && p.rounding != "nearest")
    throw base::UserInvalid("Cách làm tròn: lên / xuống / gần nhất");
  if (p.min_minutes < 0 || p.min_minutes > 1440) throw base::UserInvalid("Tính tối thiểu 0–1440 phút");
  if (p.round_to == 0) p.round_to = 1000;
  if (p.round_to < 1 || p.round_to > 100'000) throw base::UserInvalid("Làm tròn tiền 1–100.000đ");
  if (p.bands.size() > 20) throw base::UserInvalid("Tối đa 20 khung giờ");
  for (size_t i = 0; i < p.bands.size(); ++i) {
    RateBand& b = p.bands[i];
    // Messages number the bands from 1.
    int n = int(i) + 1;
    b.name = base::CleanLine(b.name);
    if (base::RuneCount(b.name) > 30) throw base::UserInvalid("Tên khung giờ tối đa 30 ký tự");
    // Only the form of each time is checked and the text stays as typed. A start later than the
    // end is accepted.
    if (!hhmm24(b.from).second) throw base::UserInvalid(fmt::format("Giờ bắt đầu khung {} không hợp lệ (HH:MM)", n));
    if (!hhmm24(b.to).second) throw base::UserInvalid(fmt::format("Giờ kết thúc khung {} không hợp lệ (HH:MM)", n));
    if (b.price_per_hour < 1 || b.price_per_hour > 100'000'000)
      throw base::UserInvalid(fmt::format("Giá khung {} không hợp lệ", n));
    for (int d : b.days)
      if (d < 0 || d > 6) throw base::UserInvalid("Thứ trong tuần 0–6");
  }
}

std::string planSummary(const RatePlan& p) {
  std::string out = fmt::format("{}: {}đ/giờ, block {} phút ({})", p.name, base::fmtVND(p.price_per_hour), p.block_min,
                                roundingLabel(p.rounding));
  // A minimum of 0 has no effect to report and is left out.
  if (p.min_minutes >= 1) out += fmt::format(", tối thiểu {} phút", p.min_minutes);
  for (const auto& b : p.bands)
    out += fmt::format("; {} {}–{} {}đ/giờ", b.name, b.from, b.to, base::fmtVND(b.price_per_hour));
  return out;
}

std::vector<RatePlan> RatePlans(db::Store& s, bool activeOnly) {
  return s.Read([&](db::Reader& db) {
    std::vector<RatePlan> out;
    auto st = db.Query(fmt::format("SELECT {} FROM rate_plans WHERE deleted = 0{} ORDER BY sort, id", kPlanColumns,
                                   activeOnly ? " AND active = 1" : ""));
    while (st.Next()) out.push_back(scanRatePlan(st));
    return out;
  });
}

// Inactive plans are found too; only deleted ones count as absent.
RatePlan GetRatePlan(db::Store& s, int64_t id) {
  return s.Read([&](db::Reader& db) {
    auto st = db.Query(fmt::format("SELECT {} FROM rate_plans WHERE id = ? AND deleted = 0", kPlanColumns), id);
    if (!st.Next()) throw base::Error(base::ErrNotFound);
    return scanRatePlan(st);
  });
}

// The plan is taken by value, so the defaults and cleaned texts from validate, and a forced
// default mark, do not reach the caller's copy.
int64_t SaveRatePlan(db::Store& s, int64_t id, int64_t staff, RatePlan plan) {
  validate(plan);
  // Stops with ErrNotFound before anything is written. The UPDATE below matches on id alone and
  // would not notice a deleted or unknown plan.
  if (id > 0) GetRatePlan(s, id);
  // Invalid UTF-8 is replaced, where the default error handler of dump would throw.
  std::string bands = json(plan.bands).dump(-1, ' ', false, json::error_handler_t::replace);
  return s.Write([&](db::Tx& tx) {
    int64_t others =
        tx.QueryInt("SELECT COUNT(*) FROM rate_plans WHERE deleted = 0 AND is_default = 1 AND id <> ?", id).value_or(0);
    // Unmarking the only default therefore has no effect: with no other marked plan, this one gets
    // the mark back.
    if (others == 0) plan.is_default = true;
    // Clears every row, this plan's included; the write that follows sets its mark again within
    // the same transaction.
    if (plan.is_default) tx.Exec("UPDATE rate_plans SET is_default = 0");
    if (id > 0) {
      tx.Exec(
          "UPDATE rate_plans SET name = ?, price_per_hour = ?, block_min = ?, rounding = ?, min_minutes = ?, "
          "round_to = ?, bands_json = ?, is_default = ?, active = ? WHERE id = ?",
          plan.name, plan.price_per_hour, plan.block_min, plan.rounding, plan.min_minutes, plan.round_to, bands,
          plan.is_default, plan.active, id);
    } else {
      // New plans go to the end: with a highest sort of 4 the next is 5, and an empty table starts
      // at 0 because MAX is then NULL.
      int64_t sort = tx.QueryInt("SELECT COALESCE(MAX(sort) + 1, 0) FROM rate_plans").value_or(0);
      tx.Exec(
          "INSERT INTO rate_plans(name, price_per_hour, block_min, rounding, min_minutes, round_to, bands_json, "
          "is_default, active, sort) VALUES(?,?,?,?,?,?,?,?,?,?)",
          plan.name, plan.price_per_hour, plan.block_min, plan.rounding, plan.min_minutes, plan.round_to, bands,
          plan.is_default, plan.active, sort);
      // Read before the audit row is written, as another insert would change the last id. The
      // audit entry and the return value both use it.
      id = tx.LastInsertId();
    }
    db::auditTx(tx, staff, std::nullopt, "rate_plan", 0,
            json{{"plan_id", id}, {"summary", "Bảng giá giờ " + planSummary(plan)}});
    return id;
  });
}

}  // namespace brimvex::timed
