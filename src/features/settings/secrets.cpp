#include "features/settings/secrets.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "base/crypto.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "features/settings/settings.h"

namespace brimvex::settings {
namespace {

constexpr std::string_view kPrefix = "sealed:";

// One creator at a time within the process; the data folder belongs to one process.
std::mutex keyMu;

std::string keyPath(db::Store& s) { return s.DataDir() + "/" + kSecretsKeyFile; }

// The 32-byte key, created when `create` and the file does not exist yet; "" when there is none.
std::string shopKey(db::Store& s, bool create) {
  std::lock_guard lock(keyMu);
  std::string path = keyPath(s);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    auto key = base::Unhex(base::TrimASCII(base::ReadFile(path)));
    if (!key || key->size() != 32) throw std::runtime_error("secrets: the key file " + path + " is damaged");
    return *key;
  }
  if (errno != ENOENT) throw std::system_error(errno, std::generic_category(), "secrets: cannot read " + path);
  if (!create) return "";
  std::string key = base::RandomBytes(32);
  base::WriteFileAtomic(path, base::Hex(key) + "\n");  // mode 0600
  return key;
}

}  // namespace

std::string SecretSetting(db::Store& s, const std::string& key) {
  std::string stored = setting(s, key);
  if (stored.empty()) return "";
  // A value from before secrets were sealed is read as it is; the next save seals it.
  if (!stored.starts_with(kPrefix)) return stored;
  auto sealed = base::Unhex(std::string_view(stored).substr(kPrefix.size()));
  std::string k = shopKey(s, false);
  std::optional<std::string> plain;
  if (sealed && !k.empty()) plain = base::OpenAESGCM(k, *sealed);
  if (!plain) {
    base::Log("secrets: setting {} does not open with the key in {}; enter it again", key, keyPath(s));
    return "";
  }
  return *plain;
}

bool SecretIsSet(db::Store& s, const std::string& key) { return !setting(s, key).empty(); }

void setSecretSetting(db::Tx& tx, const std::string& key, const std::string& value) {
  if (value.empty()) {
    setSetting(tx, key, "");
    return;
  }
  setSetting(tx, key, std::string(kPrefix) + base::Hex(base::SealAESGCM(shopKey(tx.store, true), value)));
}

}  // namespace brimvex::settings
