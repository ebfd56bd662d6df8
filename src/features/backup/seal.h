#pragma once
// Keeping the backup passphrase out of backup.json in the clear: it is sealed with a random
// machine key kept in its own file (mode 0600) beside backup.json, so backup.json alone (copied,
// mailed in a support bundle) does not reveal it.
#include <optional>
#include <string>
#include <string_view>

namespace brimvex::backup {

// Name of the machine key file in the data folder.
inline constexpr const char* kMachineKeyFile = "backup.key";

// The plain text sealed (authenticated encryption under the machine key of the folder, created on
// first use) as standard base64. Throws std::runtime_error or std::system_error when the key
// cannot be created or read.
std::string SealPassphrase(const std::string& dataDir, std::string_view plain);
// The plain text of a sealed value; nullopt when it cannot be opened (other machine key, damaged
// value, no key file). Never creates a key.
std::optional<std::string> OpenPassphrase(const std::string& dataDir, std::string_view sealed);

}  // namespace brimvex::backup
