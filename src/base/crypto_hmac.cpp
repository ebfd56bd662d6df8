// Keyed digests for webhook signatures.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "base/crypto.h"

namespace brimvex::base {

namespace {
std::string hmac(const EVP_MD* md, std::string_view key, std::string_view data) {
  // Sized for the largest digest OpenSSL has; n receives the length really written, 32 for SHA-256
  // and 64 for SHA-512.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!HMAC(md, key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(), out,
            &n))
    throw std::runtime_error("HMAC failed");
  // Raw bytes, not hex: a digest may hold NULs, so its length is passed explicitly.
  return std::string(reinterpret_cast<char*>(out), n);
}
}  // namespace

std::string HmacSha256(std::string_view key, std::string_view data) { return hmac(EVP_sha256(), key, data); }
std::string HmacSha512(std::string_view key, std::string_view data) { return hmac(EVP_sha512(), key, data); }

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  // Sizes come first because CRYPTO_memcmp reads a.size() bytes from both sides.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace brimvex::base
