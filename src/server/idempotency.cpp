#include "server/idempotency.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "server/answers.h"
#include "store/idempotency.h"
#include "store/store.h"

namespace brimvex::server {

namespace {

// Answers that may be tried again with the same key: server failures, refused sign-ins and
// access, rate limits.
bool storable(int status) { return status < 500 && status != 401 && status != 403 && status != 429; }

}  // namespace

IdemLocks::Guard::~Guard() {
  if (locks_) locks_->unlock(key_);
}

IdemLocks::Guard IdemLocks::lock(const std::string& key) {
  Entry* e;
  {
    std::lock_guard lk(mu_);
    auto& slot = m_[key];
    if (!slot) slot = std::make_unique<Entry>();
    ++slot->refs;
    e = slot.get();
  }
  e->mu.lock();
  return Guard(this, key);
}

void IdemLocks::unlock(const std::string& key) {
  std::lock_guard lk(mu_);
  auto it = m_.find(key);
  Entry* e = it->second.get();
  e->mu.unlock();
  if (--e->refs == 0) m_.erase(it);
}

size_t IdemLocks::Size() {
  std::lock_guard lk(mu_);
  return m_.size();
}

int IdemLocks::Holders(const std::string& key) {
  std::lock_guard lk(mu_);
  auto it = m_.find(key);
  return it == m_.end() ? 0 : it->second->refs;
}

Handler withIdempotency(IdemLocks& locks, store::Store& store, std::function<int64_t(const Request&)> staffOf,
                        Handler next) {
  return [&locks, &store, staffOf = std::move(staffOf), next = std::move(next)](Request& req) -> Response {
    std::string key = req.header("Idempotency-Key");
    if (key.empty()) return next(req);
    if (!store::validIdemKey(key)) return apiError(400, "bad_idempotency_key", "Idempotency-Key không hợp lệ");
    int64_t staff = staffOf ? staffOf(req) : 0;

    auto guard = locks.lock(key);
    std::optional<store::IdemResult> stored;
    try {
      stored = store::IdemGet(store, key);
    } catch (const std::exception& e) {
      return storeError(e);
    }
    switch (store::IdemCompare(stored, staff, req.method, req.path)) {
      case store::IdemMatch::Replay: {
        Response r;
        r.status = stored->status;
        r.set("Content-Type", std::string(kJSONType));
        r.set("Idempotent-Replayed", "true");
        r.body = std::move(stored->body);
        return r;
      }
      case store::IdemMatch::OtherStaff:
        return apiError(409, "idempotency_conflict", "Mã yêu cầu này thuộc về nhân viên khác");
      case store::IdemMatch::OtherRequest:
        // Replaying here would hand back another route's or another bill's answer while this
        // request never ran.
        return apiError(422, "idempotency_key_reused", "Mã chống gửi trùng đã dùng cho yêu cầu khác");
      case store::IdemMatch::Fresh:
        break;
    }

    Response res = next(req);
    if (!res.stream && storable(res.status)) {
      try {
        store::IdemPut(store, key, staff, req.method, req.path, res.status, res.body);
      } catch (const std::exception& e) {
        base::Log("idempotency: store {}: {}", key, e.what());
      }
    }
    return res;
  };
}

Response conflictJSON(const std::string& code, const std::string& message, const nlohmann::json& extra) {
  nlohmann::json body{{"error", code}, {"message", message}};
  if (extra.is_object())
    for (const auto& [k, v] : extra.items()) body[k] = v;
  Response r;
  r.status = 409;
  writeJSON(r, body);
  return r;
}

}  // namespace brimvex::server
