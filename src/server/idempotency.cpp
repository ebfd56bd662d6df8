#include "server/idempotency.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "http/answers.h"
#include "db/idempotency.h"
#include "db/store.h"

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

namespace {

http::Response replayed(http::Response r) {
  r.set("Content-Type", std::string(http::kJSONType));
  r.set("Idempotent-Replayed", "true");
  return r;
}

// Keeps a first answer for the replays; a failure leaves the key as it was (absent, or recorded by
// its change and answered from what the change made).
void keep(db::Store& store, const std::string& key, int64_t staff, const http::Request& req,
          const http::Response& res) {
  if (res.stream || !storable(res.status)) return;
  try {
    db::IdemPut(store, key, staff, req.method, req.path, res.status, res.body);
  } catch (const std::exception& e) {
    base::Log("idempotency: store {}: {}", key, e.what());
  }
}

}  // namespace

http::Handler withIdempotency(IdemLocks& locks, db::Store& store, std::function<int64_t(const http::Request&)> staffOf,
                              http::Handler next, http::Replay replay) {
  return [&locks, &store, staffOf = std::move(staffOf), next = std::move(next),
          replay = std::move(replay)](http::Request& req) -> http::Response {
    std::string key = req.header("Idempotency-Key");
    if (key.empty()) return next(req);
    if (!db::validIdemKey(key)) return http::apiError(400, "bad_idempotency_key", "Idempotency-Key không hợp lệ");
    int64_t staff = staffOf ? staffOf(req) : 0;

    auto guard = locks.lock(key);
    std::optional<db::IdemResult> stored;
    try {
      stored = db::IdemGet(store, key);
    } catch (const std::exception& e) {
      return http::storeError(e);
    }
    switch (db::IdemCompare(stored, staff, req.method, req.path)) {
      case db::IdemMatch::Replay: {
        if (stored->status == 0) {
          // The change committed but its answer was lost: answer with what it made as it now stands.
          http::Response res = replayed(replay(req, stored->resource_id));
          keep(store, key, staff, req, res);
          return res;
        }
        http::Response r;
        r.status = stored->status;
        r.body = std::move(stored->body);
        return replayed(std::move(r));
      }
      case db::IdemMatch::OtherStaff:
        return http::apiError(409, "idempotency_conflict", "Mã yêu cầu này thuộc về nhân viên khác");
      case db::IdemMatch::OtherRequest:
        // Replaying here would hand back another route's or another bill's answer while this
        // request never ran.
        return http::apiError(422, "idempotency_key_reused", "Mã chống gửi trùng đã dùng cho yêu cầu khác");
      case db::IdemMatch::Fresh:
        break;
    }

    req.params.push_back({http::kIdemKeyParam, key});
    http::Response res = next(req);
    // A change that kept its answer in its own transaction took the key back: nothing is left to keep.
    if (req.param(http::kIdemKeyParam) == key) keep(store, key, staff, req, res);
    return res;
  };
}

}  // namespace brimvex::server
