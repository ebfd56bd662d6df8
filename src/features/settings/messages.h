#pragma once
// Vietnamese texts for the English details of the settings validation.
#include <string>

namespace brimvex::settings {

// The message shown for a detail of Settings::Normalize; "Dữ liệu không hợp lệ" for any other.
std::string settingsMessage(const std::string& detail);

}  // namespace brimvex::settings
