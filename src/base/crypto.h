#pragma once
// Hashes, random bytes and encodings (OpenSSL stays inside crypto*.cpp).
#include <cstdint>
#include <string>
#include <string_view>

namespace brimvex::base {

// SHA-256 of the bytes as 64 lowercase hex characters.
std::string Sha256Hex(std::string_view data);
// Raw 32-byte SHA-256 digest.
std::string Sha256(std::string_view data);
// Bytes from the system's secure random source; throws when it fails.
std::string RandomBytes(size_t n);
// Lowercase hex of the bytes.
std::string Hex(std::string_view bytes);
// bcrypt ("$2b$") text of the secret at the given cost; throws when hashing fails.
std::string BcryptHash(std::string_view secret, int cost);
// True when the secret matches the bcrypt text; false for a malformed hash or a secret holding a NUL.
bool BcryptMatch(std::string_view hash, std::string_view secret);

}  // namespace brimvex::base
