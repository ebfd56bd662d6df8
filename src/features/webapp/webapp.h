#pragma once
// Kiosk exit tokens, the embedded web client and the service worker's cache name.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/embedded.h"

namespace brimvex::webapp {

namespace web {
// The web client's files, embedded at build time.
const std::vector<base::EmbeddedFile>& files();
}  // namespace web

// The embedded web client file of that name; nullptr when there is none.
const base::EmbeddedFile* webFile(std::string_view name);

// Single-use tokens that let the kiosk window program leave kiosk mode. Only their hashes are kept.
class kioskTokens {
 public:
  static constexpr std::chrono::seconds kLife{60};
  // A fresh token (48 hex characters) valid for 60 seconds; sweeps expired ones.
  std::string issue(base::TimePoint now);
  // True once for a token issued within the last 60 seconds; any attempt consumes it.
  bool redeem(const std::string& token, base::TimePoint now);

 private:
  std::mutex mu_;
  std::map<std::string, base::TimePoint> byHash_;  // hash -> expiry
};

// SHA-256 of the text as 64 lowercase hex characters.
std::string kioskHash(std::string_view text);

// First 10 hex characters of SHA-256 over each file's "static/<name>" and bytes, in path order.
std::string uiHashOf(std::vector<base::EmbeddedFile> files);
// uiHashOf the embedded web client and the service worker script, once per process.
const std::string& uiHash();
// "brimvex-" + the version (characters outside [-.0-9A-Za-z] as "_") + "-" + the hash.
std::string swCacheNameFor(std::string_view version, std::string_view hash);
// The cache name of this build: swCacheNameFor(version, uiHash()).
std::string swCacheName(std::string_view version);
// The service worker script with its cache name and app shell list filled in.
std::string serviceWorkerScript(const std::string& cacheName);

}  // namespace brimvex::webapp
