#include "http/answer_cache.h"

#include <utility>

namespace brimvex::http {

Response AnswerCache::get(const std::string& key, Stamp stamp, const std::function<Response()>& build) {
  return get(key, stamp, [&](bool&) { return build(); });
}

Response AnswerCache::get(const std::string& key, Stamp stamp, const std::function<Response(bool& keep)>& build) {
  {
    std::lock_guard lock(mu_);
    if (auto at = kept_.find(key); at != kept_.end() && at->second.stamp == stamp) return at->second.answer;
  }
  // Built outside the lock: a slow build never holds up the answers that are kept.
  bool keep = true;
  Response w = build(keep);
  if (w.status != 200 || w.stream || !keep) return w;
  std::lock_guard lock(mu_);
  Kept& slot = kept_[key];
  // Two builds racing: the one of the newer stamp stays.
  if (std::pair(slot.stamp.generation, slot.stamp.second) <= std::pair(stamp.generation, stamp.second))
    slot = Kept{stamp, w};
  return w;
}

}  // namespace brimvex::http
