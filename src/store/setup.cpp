/*
 * Keeps the wizard's progress as text settings, reading malformed steps as 1.
 */
#include "store/setup.h"

#include <string>

#include "store/settings.h"

namespace brimvex::store {

bool SetupDone(Store& s) { return setting(s, "setup_done") == "1"; }

int SetupStep(Store& s) {
  std::string v = setting(s, "setup_step");
  // Nine digits at most keep std::stoi within int.
  if (v.empty() || v.size() > 9) return 1;
  for (char c : v)
    if (c < '0' || c > '9') return 1;
  int n = std::stoi(v);
  return n > 0 ? n : 1;
}

void SetSetupStep(Store& s, int n) {
  // Unset also reads as 1, so the emptiness test lets step 1 be stored.
  if (SetupStep(s) >= n && !setting(s, "setup_step").empty()) return;
  setSetting(s, "setup_step", std::to_string(n < 0 ? 0 : n));
}

void FinishSetup(Store& s) { setSetting(s, "setup_done", "1"); }

}  // namespace brimvex::store
