// libsodium's secretbox (XSalsa20-Poly1305) stays inside this file.
#include <sodium.h>

#include <stdexcept>

#include "base/crypto.h"

namespace brimvex::base {
namespace {

static_assert(kSecretBoxKeyBytes == crypto_secretbox_KEYBYTES);

// sodium_init returns 1 when the library is already set up, so only a negative result is a failure
// and repeated calls cost little.
void initSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium init failed");
}

}  // namespace

std::string SealSecretBox(std::string_view key, std::string_view plain) {
  if (key.size() != kSecretBoxKeyBytes) throw std::runtime_error("secretbox: the key is not 32 bytes");
  initSodium();
  // Layout: nonce (24 bytes), MAC (16), ciphertext. A 5-byte text makes a 45-byte box, which
  // becomes 60 base64 characters.
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(box.data());
  // A fresh nonce for each box: reusing one under the same key would expose both texts. It is
  // stored in front because opening needs it.
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), out, reinterpret_cast<const unsigned char*>(key.data()));
  std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), out, box.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

std::optional<std::string> OpenSecretBox(std::string_view key, std::string_view sealed) {
  if (key.size() != kSecretBoxKeyBytes) return std::nullopt;
  initSodium();
  std::string box(sealed.size(), '\0');
  size_t len = 0;
  // With no end pointer passed, libsodium fails unless the whole input was consumed, so trailing
  // characters refuse the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), sealed.data(), sealed.size(),
                        nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Keeps the unsigned subtraction below from wrapping; exactly 40 bytes is a sealed empty text.
  if (len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(box.data());
  std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  // The MAC is checked before anything is decrypted, so a wrong key or a changed byte ends in
  // nullopt.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                 len - crypto_secretbox_NONCEBYTES, in,
                                 reinterpret_cast<const unsigned char*>(key.data())) != 0)
    return std::nullopt;
  return plain;
}

// Unlike a plain memset, sodium_memzero is not optimised away.
void Wipe(std::string& secret) { sodium_memzero(secret.data(), secret.size()); }

}  // namespace brimvex::base
