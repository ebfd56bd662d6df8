// Opening the cash drawer on demand from the till: every opening has a reason, may need the
// owner's PIN, and is recorded before the pulse goes out.
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/store.h"
#include "features/bills/drawer_open.h"
#include "features/bills/errors.h"
#include "features/bills/routes_shared.h"
#include "features/printing/drawer.h"
#include "features/printing/errors.h"
#include "features/settings/settings.h"
#include "features/staff/lockout.h"
#include "features/staff/routes.h"
#include "http/answers.h"
#include "platform/printer.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;

struct DrawerBody {
  std::string reason;
  std::string note;
  std::string owner_pin;
};
void from_json(const json& j, DrawerBody& b) {
  b.reason = j.value("reason", std::string());
  b.note = j.value("note", std::string());
  b.owner_pin = j.value("owner_pin", std::string());
}

// The checks run in a fixed order: a drawer exists, the reason is known, the PIN if one is needed.
// Only then is the opening recorded, so a refused request leaves no record, no event and no pulse.
http::Response openDrawer(const RouteDeps& d, http::Request& r) {
  http::Response w;
  DrawerBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  try {
    settings::Settings s = settings::GetSettings(d.store);
    if (!printing::hasDrawer(s)) return http::storeError(base::Error(printing::ErrNoDrawer));
    if (drawerReasonLabel(in.reason).empty()) throw base::UserInvalid("Chọn lý do mở két");
    // Stays empty when the setting is off or unset, or when the caller is the owner; otherwise it
    // holds the id of the owner whose PIN was accepted, and goes into the record beside the
    // caller's own id.
    std::optional<int64_t> approver;
    if (s.drawer_pin.value_or(false) && me.role != staff::Role::kOwner) {
      // A missing PIN is refused here, before ownerApproved, so it never reaches the lockout.
      if (in.owner_pin.empty()) throw base::Error(ErrDrawerPIN);
      if (auto refused = staff::ownerApproved(d.store, r, staff::ownerKey(me.id),
                                              [&] { approver = staff::ApproveAsOwner(d.store, in.owner_pin).id; }))
        return std::move(*refused);
    }
    RecordDrawerOpen(d.store, me.id, approver, in.reason, in.note, staff::keyClaim(r));
    d.publish("drawer", 0);
    // Comes last because it can fail on the printer: the record and the event stand even then, and
    // the caller gets the print failure as the answer.
    printing::kickDrawer(d.printers, s);
  } catch (const platform::PrintError& e) {
    return http::storeError(printing::PrintFailed(e.what()));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
  return http::writeJSON(json{{"ok", true}});
}

}  // namespace

http::Routes drawerRoutes(const RouteDeps& deps) {
  return {
      // A keyed opening whose answer was lost is answered without a second pulse.
      {.pattern = "POST /api/drawer/open", .access = http::kCashier, .handler = http::bind(deps, openDrawer),
       .idempotent = true, .replay = [](http::Request&, int64_t) { return http::okAnswer(); }},
  };
}

}  // namespace brimvex::bills
