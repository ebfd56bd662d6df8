#pragma once
// Stored first answers of requests sent with an Idempotency-Key, kept for 24 hours.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::db {

// What the first request with a key left behind.
struct IdemResult {
  int64_t staff_id = 0;  // 0 when nobody was signed in
  std::string method;
  std::string path;
  int status = 0;
  std::string body;  // bytes as sent
};

// 8 to 100 bytes of A-Z, a-z, 0-9, "_" and "-".
bool validIdemKey(std::string_view key);

// The stored answer of a key; nullopt when none. Throws DbError.
std::optional<IdemResult> IdemGet(Store& s, const std::string& key);
// Stores a first answer, timed by the store clock; a key already stored is left as it was.
void IdemPut(Store& s, const std::string& key, int64_t staff, const std::string& method, const std::string& path,
             int status, std::string_view body);
// Deletes keys created before the cut-off; returns how many.
int64_t IdemPurge(Store& s, base::Time cutoff);
// Deletes keys older than 24 hours by the store clock; a failure is logged, never thrown.
void purgeIdem(Store& s);

// How a request relates to what is stored under its key.
enum class IdemMatch {
  Fresh,         // nothing stored: run the request
  Replay,        // same member, same method and path: answer with the stored answer
  OtherStaff,    // stored by another member
  OtherRequest,  // same member, but another method or path (another route or bill)
};
IdemMatch IdemCompare(const std::optional<IdemResult>& stored, int64_t staff, const std::string& method,
                      const std::string& path);

}  // namespace brimvex::db
