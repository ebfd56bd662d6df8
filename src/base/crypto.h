#pragma once
// Hashes, random bytes, encodings and ciphers (OpenSSL and libsodium stay inside crypto*.cpp).
#include <cstdint>
#include <optional>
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
// AES-256-GCM with a 32-byte key: a fresh 12-byte nonce, the ciphertext and the 16-byte tag, in
// that order; throws when the key is not 32 bytes or the cipher fails.
std::string SealAESGCM(std::string_view key, std::string_view plain);
// The plain text of SealAESGCM's output; nullopt when it was not sealed with this key or was altered.
std::optional<std::string> OpenAESGCM(std::string_view key, std::string_view sealed);
// Key size of the secret box.
inline constexpr size_t kSecretBoxKeyBytes = 32;
// XSalsa20-Poly1305 secret box under a kSecretBoxKeyBytes key, as standard base64 of a fresh nonce,
// the tag and the ciphertext; throws when the key has the wrong size.
std::string SealSecretBox(std::string_view key, std::string_view plain);
// The plain text of SealSecretBox's output; nullopt for another key, a wrong key size or an altered value.
std::optional<std::string> OpenSecretBox(std::string_view key, std::string_view sealed);
// Overwrites the bytes of a secret in a way the compiler keeps.
void Wipe(std::string& secret);
// bcrypt ("$2b$") text of the secret at the given cost; throws when hashing fails.
std::string BcryptHash(std::string_view secret, int cost);
// True when the secret matches the bcrypt text; false for a malformed hash or a secret holding a NUL.
bool BcryptMatch(std::string_view hash, std::string_view secret);
// Raw HMAC-SHA256 / HMAC-SHA512 of the data under the key.
std::string HmacSha256(std::string_view key, std::string_view data);
std::string HmacSha512(std::string_view key, std::string_view data);
// Equal texts, compared in time that does not depend on where they differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace brimvex::base
