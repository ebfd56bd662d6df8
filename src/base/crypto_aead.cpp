/*
 * Seals and opens byte strings with AES-256-GCM through OpenSSL. Each sealed value carries its own
 * nonce and tag, so opening needs only the key. Sealing throws on failure, while opening answers
 * nullopt for a wrong key size, short input or a failed tag check alike.
 */
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "base/crypto.h"

namespace brimvex::base {
namespace {

constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace

std::string SealAESGCM(std::string_view key, std::string_view plain) {
  if (key.size() != 32) throw std::invalid_argument("aes-gcm: the key must be 32 bytes");
  std::string nonce = RandomBytes(kNonce);
  Ctx c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // Sized up front so the cipher writes in place: 5 plain bytes give 12 + 5 + 16 = 33.
  std::string out = nonce + std::string(plain.size(), '\0') + std::string(kTag, '\0');
  int len = 0, fin = 0;
  if (!c || EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(c.get(), bytes(out) + kNonce, &len, bytes(plain), int(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(c.get(), bytes(out) + kNonce + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, int(kTag), bytes(out) + kNonce + plain.size()) != 1) {
    throw std::runtime_error("aes-gcm: sealing failed");
  }
  return out;
}

std::optional<std::string> OpenAESGCM(std::string_view key, std::string_view sealed) {
  // Must come before the slicing below, since a shorter input would make the body length wrap
  // around.
  if (key.size() != 32 || sealed.size() < kNonce + kTag) return std::nullopt;
  std::string_view nonce = sealed.substr(0, kNonce);
  std::string_view body = sealed.substr(kNonce, sealed.size() - kNonce - kTag);
  // A mutable copy, because the ctrl call takes a non-const pointer.
  std::string tag(sealed.substr(sealed.size() - kTag));
  Ctx c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(body.size(), '\0');
  int len = 0, fin = 0;
  // The tag must be set before the final call, which compares it; the decrypted text is unverified
  // until that call succeeds, so it is returned only afterwards.
  if (!c || EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(c.get(), bytes(out), &len, bytes(body), int(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, int(kTag), bytes(tag)) != 1 ||
      EVP_DecryptFinal_ex(c.get(), bytes(out) + len, &fin) != 1) {
    return std::nullopt;
  }
  return out;
}

}  // namespace brimvex::base
