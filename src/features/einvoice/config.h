#pragma once
// The shop's e-invoice settings: the mode, the eleven plain keys and the two secrets, and the
// provider configuration read from them.
#include <string>
#include <utility>
#include <vector>

#include "db/store.h"
#include "features/einvoice/provider.h"

namespace brimvex::einvoice {

inline constexpr const char* kModeKey = "einv_mode";
// JSON key -> settings key, in the order the settings view lists them.
extern const std::vector<std::pair<std::string, std::string>> kPlainKeys;
// The two secrets, sealed in the settings table.
extern const std::vector<std::pair<std::string, std::string>> kSecretKeys;
// How a set secret is shown.
inline constexpr const char* kMask = "••• (đã đặt)";

// "off", "auto" or "request"; anything else reads as "off".
std::string ReadMode(db::Store& s);
std::string ReadMode(db::Conn& c);
// The provider configuration; an empty base address falls back to envBase.
Config ReadConfig(db::Store& s, const std::string& envBase);

}  // namespace brimvex::einvoice
