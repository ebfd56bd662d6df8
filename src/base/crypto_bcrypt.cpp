#include <crypt.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/crypto.h"

namespace brimvex::base {

namespace {

// crypt_data is 32 KiB: keep it off the stack of server threads.
std::unique_ptr<crypt_data> NewCryptData() {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  return data;
}

// crypt_rn reports failure as NULL or, in some builds, as a text starting with '*'.
bool Failed(const char* out) { return out == nullptr || out[0] == '*'; }

}  // namespace

std::string BcryptHash(std::string_view secret, int cost) {
  if (secret.find('\0') != std::string_view::npos) throw std::runtime_error("bcrypt: secret holds a NUL byte");
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // NULL random bytes: libxcrypt draws the salt from the system's secure source itself.
  if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, setting, sizeof setting))
    throw std::runtime_error("bcrypt: salt generation failed");
  std::string phrase(secret);
  auto data = NewCryptData();
  const char* out = crypt_rn(phrase.c_str(), setting, data.get(), sizeof(crypt_data));
  if (Failed(out)) throw std::runtime_error("bcrypt: hashing failed");
  return out;
}

bool BcryptMatch(std::string_view hash, std::string_view secret) {
  // A NUL would cut the C string and let a longer text match a shorter PIN.
  if (secret.find('\0') != std::string_view::npos || hash.find('\0') != std::string_view::npos) return false;
  std::string phrase(secret), setting(hash);
  auto data = NewCryptData();
  const char* out = crypt_rn(phrase.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
  if (Failed(out)) return false;
  size_t n = std::strlen(out);
  return n == setting.size() && CRYPTO_memcmp(out, setting.data(), n) == 0;
}

}  // namespace brimvex::base
