#pragma once
// Idempotent order requests: a request sent again with the same Idempotency-Key is answered with
// the first answer, byte for byte, instead of running again.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "http/http.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::server {

// One mutex per key in use; an entry lives only while a request holds or waits for it.
// Taken before any lock of a handler and before the database.
class IdemLocks {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : locks_(other.locks_), key_(std::move(other.key_)) { other.locks_ = nullptr; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    friend class IdemLocks;
    Guard(IdemLocks* locks, std::string key) : locks_(locks), key_(std::move(key)) {}
    IdemLocks* locks_;
    std::string key_;
  };

  // Waits while another request holds the key; the guard releases it.
  [[nodiscard]] Guard lock(const std::string& key);
  // Keys currently held or waited for.
  size_t Size();
  // Requests holding or waiting for the key.
  int Holders(const std::string& key);

 private:
  struct Entry {
    std::mutex mu;
    int refs = 0;
  };
  void unlock(const std::string& key);

  std::mutex mu_;
  std::unordered_map<std::string, std::unique_ptr<Entry>> m_;
};

// Wraps an order route: without the header the handler runs as usual; with a valid key the
// first storable answer is kept and replayed to the same member on the same method and path.
// On a key's first run the handler finds the key in the request's http::kIdemKeyParam and its
// change records it in the change's own transaction; a change that kept its answer there as well
// takes the param out of the request, and nothing is written after it. A key recorded but left
// without its answer (a crash or a failed write between the commit and the answer) is answered by
// replay with the id the change recorded, never by running the change again. staffOf gives the
// signed-in member's id (0 when none).
http::Handler withIdempotency(IdemLocks& locks, db::Store& store, std::function<int64_t(const http::Request&)> staffOf,
                              http::Handler next, http::Replay replay);

}  // namespace brimvex::server
