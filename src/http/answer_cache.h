#pragma once
// Answers that change only when the database does: each kept under a key with the stamp it was
// built at (the store's generation, and the second for answers that show the time), and built
// again once the stamp has moved.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "http/http.h"

namespace brimvex::http {

class AnswerCache {
 public:
  struct Stamp {
    uint64_t generation = 0;  // db::Store::Generation(), read before building
    int64_t second = 0;       // the clock's second for time-dependent answers, else 0
    bool operator==(const Stamp&) const = default;
  };

  // The answer kept for key at this stamp; else build()'s, kept when it is a 200. The stamp must
  // be taken before building: a commit landing during a build then costs a rebuild, never a stale
  // answer.
  Response get(const std::string& key, Stamp stamp, const std::function<Response()>& build);
  // As get; a build that could not read everything clears keep, and its answer is not kept.
  Response get(const std::string& key, Stamp stamp, const std::function<Response(bool& keep)>& build);

 private:
  struct Kept {
    Stamp stamp;
    Response answer;
  };
  std::mutex mu_;
  std::map<std::string, Kept> kept_;
};

}  // namespace brimvex::http
