#pragma once
// How far the first-run wizard got, kept in the settings table.
#include <cstdint>
#include <string>

#include "db/store.h"

namespace brimvex::setup {

// `setup_done` is exactly "1".
bool SetupDone(db::Store& s);
// The furthest step reached; 1 when unset, not all digits or not positive.
int SetupStep(db::Store& s);
// Raises the stored step to n; never lowers it.
void SetSetupStep(db::Store& s, int n);
// The shop's name, address and phone, saved together.
void SaveShop(db::Store& s, const std::string& name, const std::string& address, const std::string& phone);
// Closes the wizard for good.
void FinishSetup(db::Store& s);

}  // namespace brimvex::setup
