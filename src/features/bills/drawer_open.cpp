/*
 * Checks the reason given for opening the cash drawer and writes it to the audit log. All checks
 * run before the transaction, so a refused request leaves no row and does not use up its claim.
 */
#include "features/bills/drawer_open.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "db/audit.h"

namespace brimvex::bills {

std::string drawerReasonLabel(const std::string& code) {
  if (code == "change") return "Đổi tiền lẻ";
  if (code == "payout") return "Thối lại tiền";
  if (code == "other") return "Khác";
  return "";
}

void RecordDrawerOpen(db::Store& s, int64_t staff, std::optional<int64_t> approver, const std::string& reasonCode,
                      const std::string& rawNote, const db::IdemClaim& claim) {
  std::string note = base::CleanLine(rawNote);
  std::string label = drawerReasonLabel(reasonCode);
  // An empty label is how an unknown code shows, so every accepted code needs a label.
  if (label.empty()) throw base::UserInvalid("Chọn lý do mở két");
  if (note.size() > 200) throw base::UserInvalid("Lý do quá dài");
  if (reasonCode == "other" && note.empty()) throw base::UserInvalid("Ghi lý do mở két");
  // Code "change" with the note "quầy 2" gives "Đổi tiền lẻ: quầy 2".
  std::string reason = note.empty() ? label : label + ": " + note;
  s.Write([&](db::Tx& tx) {
    auto shift = tx.QueryInt("SELECT id FROM shifts WHERE closed_at IS NULL ORDER BY id DESC LIMIT 1");
    // With no open shift the row is still written, with a JSON null as its shift.
    nlohmann::json shiftID = shift ? nlohmann::json(*shift) : nlohmann::json(nullptr);
    db::auditTx(tx, staff, approver, "drawer_open", 0,
                nlohmann::json{{"shift_id", shiftID},
                               {"reason_code", reasonCode},
                               {"reason_label", label},
                               {"note", note},
                               {"reason", reason},
                               {"flagged", true}});
    // Claimed in the same transaction as the audit row, so the two are stored together or not at
    // all.
    db::claimTx(tx, claim, 0);
  });
}

}  // namespace brimvex::bills
