// The shop settings as the owner's settings page reads and writes them. A change of the account
// that receives transfers is guarded: after setup it takes the owner's PIN typed on the spot, and
// it is recorded and sent to the owner's chats at once.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/log.h"
#include "base/text.h"
#include "base/time.h"
#include "db/store.h"
#include "features/notify/notices.h"
#include "features/printing/errors.h"
#include "features/printing/routes_shared.h"
#include "features/settings/messages.h"
#include "features/settings/settings.h"
#include "features/staff/lockout.h"
#include "features/staff/routes.h"
#include "formats/vietqr/vietqr.h"
#include "http/answers.h"

namespace brimvex::printing {
namespace {

using nlohmann::json;

struct SettingsBody {
  settings::Settings settings;
  std::string owner_pin;
};
void from_json(const json& j, SettingsBody& b) {
  j.get_to(b.settings);
  // A body without owner_pin yields an empty string, which putSettings treats as no PIN typed.
  b.owner_pin = j.value("owner_pin", std::string());
}

json answer(const settings::Settings& s) { return json{{"settings", s}, {"banks", vietqr::Banks()}}; }

// "(chưa cài)", or the bank's name (or "BIN <bin>"), the account and the holder joined by " · ".
std::string bankDescription(const settings::Settings& s) {
  const vietqr::Bank* bank = vietqr::FindBank(s.bank_bin);
  return s.BankText(bank ? bank->name : "");
}

// Called after the new account is saved. A failure to write the audit row is logged and swallowed,
// so the notice to the owner is still queued.
void bankChanged(const RouteDeps& d, const staff::Caller& me, const staff::Staff& approver,
                 const settings::Settings& before, const settings::Settings& after) {
  std::string from = bankDescription(before), to = bankDescription(after);
  try {
    settings::RecordBankChange(d.store, me.id, approver.id, from, to);
  } catch (const std::exception& e) {
    base::Log("bank change audit: {}", e.what());
  }
  base::Time now = d.store.now();
  std::string when = base::FmtTimeDay(now).substr(0, 5) + " " + base::FmtDate(now);  // "15:04 02/01/2006"
  // The text carries HTML tags, so the shop name, staff names and bank descriptions are escaped
  // before they are put in.
  d.queueNotice("bank", "",
                fmt::format("🚨 <b>TÀI KHOẢN NHẬN TIỀN VỪA ĐƯỢC ĐỔI</b> · {}\nLúc {}, người đổi: {} (duyệt PIN: {})\n"
                            "Cũ: {}\nMới: <b>{}</b>\nNếu không phải anh/chị đổi: đổi PIN chủ quán ngay và kiểm tra "
                            "Cài đặt → Ngân hàng.",
                            base::EscapeHTML(after.shop_name), base::EscapeHTML(when), base::EscapeHTML(me.name),
                            base::EscapeHTML(approver.name), base::EscapeHTML(from), base::EscapeHTML(to)));
}

http::Response getSettings(const RouteDeps& d, http::Request&) {
  try {
    return http::writeJSON(answer(settings::GetSettings(d.store)));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

// Order matters: the body is validated and the PIN approved before anything is saved, and the
// notice and the publish follow a successful save. Each earlier return or throw leaves the stored
// settings as they were.
http::Response putSettings(const RouteDeps& d, http::Request& r) {
  http::Response w;
  SettingsBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);

  settings::Settings stored;
  try {
    stored = settings::GetSettings(d.store);
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
  settings::Settings valid = in.settings;
  try {
    valid.Normalize();
  } catch (const std::exception& e) {
    return settingsError(e);
  }

  // Compared after Normalize, so the check looks at the values that would be saved rather than at
  // the raw input.
  bool changes = !valid.SameBank(stored);
  // Entering a first account, or changing it before setup is done, takes no PIN. Removing a
  // configured account after setup does, since that also differs from the stored bank.
  bool needPIN = changes && stored.BankConfigured() && settings::setting(d.store, "setup_done") == "1";
  // Asked for only when the bank changes, so a shop stored without a holder name can still save
  // its other settings.
  if (changes && valid.BankConfigured() && valid.account_name.empty())
    throw base::UserInvalid("Nhập tên chủ tài khoản — tên này hiện cạnh mọi mã QR để khách đối chiếu");

  staff::Staff approver;
  if (needPIN) {
    if (in.owner_pin.empty()) throw base::Error(ErrBankPIN);
    try {
      // A returned response means the approval was refused and is the answer to the request.
      // Otherwise the lambda has filled approver, which bankChanged names in the audit row and the
      // notice.
      if (auto refused = staff::ownerApproved(d.store, r, staff::ownerKey(me.id),
                                              [&] { approver = staff::ApproveAsOwner(d.store, in.owner_pin); }))
        return std::move(*refused);
    } catch (const std::exception& e) {
      return http::storeError(e);
    }
  }

  settings::Settings saved;
  try {
    saved = settings::SaveSettings(d.store, me.id, valid);
  } catch (const std::exception& e) {
    return settingsError(e);
  }
  // Tied to needPIN, not to changes: a first account or one set during setup produces neither
  // audit row nor notice from here, and approver would be empty then.
  if (needPIN) bankChanged(d, me, approver, stored, saved);
  d.publish("settings", 0);
  return http::writeJSON(answer(saved));
}

}  // namespace

// Only an ErrInvalid that is not a UserError gets its detail translated by settingsMessage. A
// UserError, such as one made by UserInvalid, goes to storeError with its own text, as does any
// other exception.
http::Response settingsError(const std::exception& e) {
  if (auto* err = dynamic_cast<const base::Error*>(&e); err && err->Is(base::ErrInvalid) &&
                                                       !dynamic_cast<const base::UserError*>(&e))
    return http::storeError(base::UserInvalid(settings::settingsMessage(err->Detail())));
  return http::storeError(e);
}

http::Routes settingsRoutes(const RouteDeps& deps) {
  return {
      {"GET /api/settings", http::kOwner, http::bind(deps, getSettings)},
      {"PUT /api/settings", http::kOwnerPIN, http::bind(deps, putSettings)},
  };
}

}  // namespace brimvex::printing
