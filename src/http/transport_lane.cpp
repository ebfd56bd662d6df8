// The heavy lane: a few threads of their own for handlers that read a whole period or decode a
// file, so that the io threads stay free for the till's cheap answers. Heavy requests wait their
// turn in a bounded queue; past it they are answered at once.
#include "http/transport_impl.h"

#include "base/log.h"
#include "http/answers.h"

namespace brimvex::http::transport {

Response laneFullResponse() {
  Response r = apiError(503, "busy", "Máy chủ đang bận xử lý việc nặng khác, vui lòng thử lại sau ít phút");
  r.set("Retry-After", "10");
  return r;
}

bool ServerImpl::toHeavyLane(const std::string& ip, std::function<void()> job) {
  {
    std::lock_guard lock(lane_mu_);
    // Jobs beyond the idle threads are the ones that wait.
    if (lane_closed_ || lane_.size() >= opts_.heavy_queue + lane_idle_) return false;
    size_t& mine = lane_per_ip_[ip];
    if (mine >= opts_.heavy_per_ip) return false;
    ++mine;
    lane_.push_back(LaneJob{ip, std::move(job)});
  }
  lane_cv_.notify_one();
  return true;
}

void ServerImpl::runHeavyLane() {
  std::unique_lock lock(lane_mu_);
  for (;;) {
    lane_cv_.wait(lock, [&] { return lane_closed_ || !lane_.empty(); });
    if (lane_closed_) return;
    LaneJob job = std::move(lane_.front());
    lane_.pop_front();
    --lane_idle_;
    lock.unlock();
    // A job answers its own failures; one that still throws must not end the lane.
    try {
      job.run();
    } catch (const std::exception& e) {
      base::Log("http: heavy job failed: {}", e.what());
    }
    job.run = nullptr;  // it may hold the last reference to its connection: not under the lock
    lock.lock();
    ++lane_idle_;
    if (auto it = lane_per_ip_.find(job.ip); it != lane_per_ip_.end() && --it->second == 0) lane_per_ip_.erase(it);
  }
}

void ServerImpl::closeHeavyLane() {
  std::deque<LaneJob> dropped;
  {
    std::lock_guard lock(lane_mu_);
    lane_closed_ = true;
    dropped.swap(lane_);
  }
  lane_cv_.notify_all();
  // Outside the lock: a dropped job may hold the last reference to its connection.
  dropped.clear();
}

}  // namespace brimvex::http::transport
