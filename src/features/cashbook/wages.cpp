// Wages from the timesheet into the cash book, once per date range.
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/money.h"
#include "db/audit.h"
#include "features/cashbook/pnl.h"

namespace brimvex::cashbook {

using nlohmann::json;

namespace {

// "YYYY-MM-DD" -> "DD/MM"; any other text as it came.
std::string dayMonth(const std::string& date) {
  // The length is the only test made. Without it substr would throw on a text shorter than eight
  // characters.
  if (date.size() != 10) return date;
  return date.substr(8, 2) + "/" + date.substr(5, 2);
}

}  // namespace

void to_json(json& j, const Timesheet& t) {
  j = {{"staff", json::array()}};
  for (const auto& s : t.staff) j["staff"].push_back({{"name", s.name}, {"wage", s.wage}});
}

// Adds up the timesheet, builds the note and the expense outside the transaction, then books the
// entry and its audit row together. A range without wages is refused before anything is written.
CashEntry PostWages(db::Store& s, const TimesheetFor& timesheet, const base::Period& p, const std::string& method,
                    bool drawer, int64_t staffID) {
  p.Bounds();
  // An empty function must not be called, so it stands for an empty timesheet and ends in the
  // refusal below.
  Timesheet sheet = timesheet ? timesheet(p) : Timesheet{};
  int64_t amount = 0;
  std::string parts;
  for (const auto& st : sheet.staff) {
    // Staff without a positive wage are left out of both the sum and the note: wages of 300000, 0
    // and 200000 give 500000 and two names.
    if (st.wage <= 0) continue;
    amount += st.wage;
    if (!parts.empty()) parts += ", ";
    parts += st.name + " " + base::fmtVND(st.wage) + "đ";
  }
  if (amount == 0)
    throw base::UserInvalid(
        "Không có lương ước tính trong khoảng này (cần giờ công và lương giờ trong Bảng chấm công)");
  std::string range = dayMonth(p.from) + "–" + dayMonth(p.to);
  std::string note = "Lương " + range + ": " + parts;
  // Cuts to 299 characters to leave room for the ellipsis, so a long note comes out at 300 at
  // most. The amount is not affected by names that are cut off.
  if (base::RuneCount(note) > 300) note = std::string(base::CutRunes(note, 299)) + "…";
  CashInput in = systemExpense(amount, method, drawer, note);
  // The key is built from the exact dates, for example "wages:2024-03-01:2024-03-31". A range that
  // merely overlaps gets a different key.
  in.ref = "wages:" + p.from + ":" + p.to;
  int64_t id = s.Write([&](db::Tx& tx) {
    in.category_id = systemCategoryTx(tx, "wages");
    int64_t entry = addCashTx(tx, staffID, in);
    db::auditTx(tx, staffID, std::nullopt, "cashbook", 0,
                json{{"entry_id", entry},
                     {"amount", amount},
                     {"what", "wages"},
                     {"from", p.from},
                     {"to", p.to},
                     {"summary", "Ghi lương " + range + ": " + base::fmtVND(amount) + "đ"}});
    return entry;
  });
  // Read back after the write, since addCashTx yields just the id.
  return GetCashEntry(s, id);
}

}  // namespace brimvex::cashbook
