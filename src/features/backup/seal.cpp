// libsodium secretbox (XSalsa20-Poly1305) stays inside this file.
#include "features/backup/seal.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/crypto.h"
#include "base/files.h"

namespace brimvex::backup {
namespace {

void initSodium() {
  if (sodium_init() < 0) throw std::runtime_error("backup: libsodium init failed");
}

std::string keyPath(const std::string& dir) { return (std::filesystem::path(dir) / kMachineKeyFile).string(); }

// The key, or nullopt when the file is missing; a file of the wrong size throws.
std::optional<std::string> readKey(const std::string& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(keyPath(dir), ec)) return std::nullopt;
  std::string key = base::ReadFile(keyPath(dir));
  if (key.size() != crypto_secretbox_KEYBYTES) throw std::runtime_error("backup: machine key file is damaged");
  return key;
}

// Creates the key file whole: written under a temporary name, then linked to the final name, so
// two processes starting at once end with the same key.
std::string loadOrCreateKey(const std::string& dir) {
  if (auto key = readKey(dir)) return *key;
  std::string key = base::RandomBytes(crypto_secretbox_KEYBYTES);
  std::string tmp = keyPath(dir) + ".new-" + base::Hex(base::RandomBytes(6));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "backup: create machine key");
  bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(tmp.c_str());
    throw std::system_error(err, std::generic_category(), "backup: write machine key");
  }
  int linked = ::link(tmp.c_str(), keyPath(dir).c_str());
  err = errno;
  ::unlink(tmp.c_str());
  if (linked != 0 && err != EEXIST) throw std::system_error(err, std::generic_category(), "backup: store machine key");
  if (linked != 0) return *readKey(dir);  // another process made it first
  return key;
}

}  // namespace

std::string SealPassphrase(const std::string& dataDir, std::string_view plain) {
  initSodium();
  std::string key = loadOrCreateKey(dataDir);
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(box.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), out, reinterpret_cast<const unsigned char*>(key.data()));
  sodium_memzero(key.data(), key.size());
  std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), out, box.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

std::optional<std::string> OpenPassphrase(const std::string& dataDir, std::string_view sealed) {
  try {
    initSodium();
    auto key = readKey(dataDir);
    if (!key) return std::nullopt;
    std::string box(sealed.size(), '\0');
    size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), sealed.data(), sealed.size(),
                          nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
      return std::nullopt;
    if (len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(box.data());
    std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int bad = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                         in + crypto_secretbox_NONCEBYTES, len - crypto_secretbox_NONCEBYTES, in,
                                         reinterpret_cast<const unsigned char*>(key->data()));
    sodium_memzero(key->data(), key->size());
    if (bad != 0) return std::nullopt;
    return plain;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace brimvex::backup
