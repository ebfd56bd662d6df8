#include "features/backup/seal.h"

#include <fcntl.h>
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

std::string keyPath(const std::string& dir) { return (std::filesystem::path(dir) / kMachineKeyFile).string(); }

// The key, or nullopt when the file is missing; a file of the wrong size throws.
std::optional<std::string> readKey(const std::string& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(keyPath(dir), ec)) return std::nullopt;
  std::string key = base::ReadFile(keyPath(dir));
  if (key.size() != base::kSecretBoxKeyBytes) throw std::runtime_error("backup: machine key file is damaged");
  return key;
}

// Creates the key file whole: written under a temporary name, then linked to the final name, so
// two processes starting at once end with the same key.
std::string loadOrCreateKey(const std::string& dir) {
  if (auto key = readKey(dir)) return *key;
  std::string key = base::RandomBytes(base::kSecretBoxKeyBytes);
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
  std::string key = loadOrCreateKey(dataDir);
  std::string sealed = base::SealSecretBox(key, plain);
  base::Wipe(key);
  return sealed;
}

std::optional<std::string> OpenPassphrase(const std::string& dataDir, std::string_view sealed) {
  try {
    auto key = readKey(dataDir);
    if (!key) return std::nullopt;
    auto plain = base::OpenSecretBox(*key, sealed);
    base::Wipe(*key);
    return plain;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace brimvex::backup
