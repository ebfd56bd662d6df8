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
  int status = 0;    // 0: the change committed but its answer was not kept
  std::string body;  // bytes as sent
  int64_t resource_id = 0;  // what the change made or changed (the bill), 0 for a stored refusal
};

// The key of a request on its first run, as the change it guards records it.
struct IdemClaim {
  std::string key;  // empty: the request came without a key, nothing is recorded
  int64_t staff_id = 0;
  std::string method;
  std::string path;
};

// 8 to 100 bytes of A-Z, a-z, 0-9, "_" and "-".
bool validIdemKey(std::string_view key);

// The stored answer of a key; nullopt when none. Throws DbError.
std::optional<IdemResult> IdemGet(Store& s, const std::string& key);
// Records the claimed key with the id of what the change made or changed, inside the change's own
// transaction: a retry after any crash then finds the key and never applies the change again.
// An empty claim records nothing; a key already recorded fails the change.
void claimTx(Tx& tx, const IdemClaim& claim, int64_t resourceID);
// Fills in the first answer of a key claimed earlier in the same transaction, so the answer commits
// with the change it belongs to; a key already answered is left as it was.
void answerTx(Tx& tx, const std::string& key, int status, std::string_view body);
// Stores a first answer, timed by the store clock: fills in the answer of a claimed key; a key
// already answered is left as it was.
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
