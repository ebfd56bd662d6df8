/*
 * Keeps the wizard's progress and the shop's contact lines as text settings, reading a damaged
 * step as 1.
 */
#include "features/setup/setup.h"

#include <string>

#include "features/settings/settings.h"

namespace brimvex::setup {

bool SetupDone(db::Store& s) { return settings::setting(s, "setup_done") == "1"; }

int SetupStep(db::Store& s) {
  std::string v = settings::setting(s, "setup_step");
  // At most nine digits, so stoi cannot overflow: 999999999 still fits an int.
  if (v.empty() || v.size() > 9) return 1;
  for (char c : v)
    if (c < '0' || c > '9') return 1;
  int n = std::stoi(v);
  return n > 0 ? n : 1;
}

void SetSetupStep(db::Store& s, int n) {
  // An unset step reads as 1, so the second test lets a first call with 1 be stored.
  if (SetupStep(s) >= n && !settings::setting(s, "setup_step").empty()) return;
  settings::setSetting(s, "setup_step", std::to_string(n < 0 ? 0 : n));
}

void SaveShop(db::Store& s, const std::string& name, const std::string& address, const std::string& phone) {
  s.Write([&](db::Tx& tx) {
    settings::setSetting(tx, "shop_name", name);
    settings::setSetting(tx, "shop_address", address);
    settings::setSetting(tx, "shop_phone", phone);
  });
}

void FinishSetup(db::Store& s) { settings::setSetting(s, "setup_done", "1"); }

}  // namespace brimvex::setup
