#pragma once
// Menu uploads waiting for the owner's confirmation: each parsed file is kept in memory under a
// random token for the member who uploaded it, for 30 minutes, and can be taken once.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/clock.h"
#include "formats/menuio/reader.h"

namespace brimvex::catalogue {

class PendingImports {
 public:
  static constexpr std::chrono::minutes kLifetime{30};

  // Stores the file for the member until now + 30 minutes, purging expired entries first;
  // returns the token (32 lower-case hex characters). Throws when the random source fails.
  std::string put(menuio::File file, int64_t staff, base::TimePoint now);
  // The file stored under the token for this member and not yet expired; it is removed then, so a
  // token works once. Anything else returns nothing and leaves the entry alone.
  std::optional<menuio::File> take(const std::string& token, int64_t staff, base::TimePoint now);
  // Entries held, expired ones included until the next put.
  size_t size();

 private:
  struct Entry {
    menuio::File file;
    int64_t staff = 0;
    base::TimePoint expires;
  };
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace brimvex::catalogue
