#pragma once
// Customer screens paired to a till device: only a hash of each screen's token is stored.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brimvex::db {
class Store;
}

namespace brimvex::display {

// SHA-256 of the token's text as 64 lowercase hex characters.
std::string hashToken(std::string_view token);
// A till device id: 8 to 64 characters of A-Z, a-z, 0-9, "-" and "_".
bool validDevice(std::string_view device);

// Stores the pairing, or moves a known token hash to the device with a fresh time. Throws
// ErrInvalid for an empty hash or device.
void PairDisplay(db::Store& s, const std::string& tokenHash, const std::string& device, int64_t staff);
// The device a token hash follows; throws ErrNotFound when it is not paired.
std::string DisplayDevice(db::Store& s, const std::string& tokenHash);
// The token hashes paired to the device, oldest pairing first.
std::vector<std::string> DisplaysOf(db::Store& s, const std::string& device);
// Removes every pairing of the device; the token hashes that were paired to it.
std::vector<std::string> UnpairDevice(db::Store& s, const std::string& device);

}  // namespace brimvex::display
