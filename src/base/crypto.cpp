/*
 * Wraps OpenSSL's SHA-256 and random generator, with a hex encoder for printable digests; OpenSSL
 * failures become exceptions.
 */
#include "base/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace brimvex::base {

std::string Sha256(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("sha256 failed");
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string Sha256Hex(std::string_view data) { return Hex(Sha256(data)); }

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  // Zero bytes skips the generator and returns an empty string.
  if (n && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1)
    throw std::runtime_error("secure random source failed");
  return out;
}

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, so the shift stays within 0 to 15: byte 0xA7 gives "a", then "7".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace brimvex::base
