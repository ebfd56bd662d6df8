// The lanes: threads of their own for handlers the io threads must not wait for. The heavy lane
// runs the few handlers that read a whole period or decode a file, so that the io threads stay free
// for the till's cheap answers; the write lane runs the changes, each of which waits for its commit,
// so that a commit holds no other connection and the changes of many devices share one.
#include "http/transport_impl.h"

#include "base/log.h"
#include "http/answers.h"

namespace brimvex::http::transport {

namespace {

Response heavyLaneFull() {
  Response r = apiError(503, "busy", "Máy chủ đang bận xử lý việc nặng khác, vui lòng thử lại sau ít phút");
  r.set("Retry-After", "10");
  return r;
}

// The write lane holds a job for every connection, so it refuses one only while the server stops.
Response writeLaneClosed() {
  Response r = apiError(503, "stopping", "Máy chủ đang dừng, vui lòng thử lại sau giây lát");
  r.set("Retry-After", "5");
  return r;
}

}  // namespace

void Lane::expect(int threads) {
  std::lock_guard lock(mu_);
  idle_ += size_t(threads);
}

bool Lane::push(const std::string& ip, std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    // Jobs beyond the idle threads are the ones that wait.
    if (closed_ || jobs_.size() >= queue_ + idle_) return false;
    size_t& mine = per_ip_jobs_[ip];
    if (mine >= per_ip_) return false;
    ++mine;
    jobs_.push_back(Job{ip, std::move(job)});
  }
  cv_.notify_one();
  return true;
}

void Lane::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
    if (closed_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    --idle_;
    lock.unlock();
    // A job answers its own failures; one that still throws must not end the lane.
    try {
      job.run();
    } catch (const std::exception& e) {
      base::Log("http: {} job failed: {}", name_, e.what());
    }
    job.run = nullptr;  // it may hold the last reference to its connection: not under the lock
    lock.lock();
    ++idle_;
    if (auto it = per_ip_jobs_.find(job.ip); it != per_ip_jobs_.end() && --it->second == 0) per_ip_jobs_.erase(it);
  }
}

void Lane::close() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(jobs_);
  }
  cv_.notify_all();
  // Outside the lock: a dropped job may hold the last reference to its connection.
  dropped.clear();
}

void ServerImpl::makeLanes() {
  heavy_lane_.emplace("heavy", opts_.heavy_queue, opts_.heavy_per_ip, heavyLaneFull);
  // A connection has one request in hand at a time, and a client address no more connections than
  // the cap lets it: the write lane needs no bound of its own.
  write_lane_.emplace("write", size_t(opts_.max_connections), SIZE_MAX, writeLaneClosed);
}

Lane* ServerImpl::laneFor(const Request& head) {
  if (opts_.heavy && opts_.heavy(head)) return &*heavy_lane_;
  if (opts_.write_threads > 0 && opts_.writes(head)) return &*write_lane_;
  return nullptr;
}

void ServerImpl::closeLanes() {
  heavy_lane_->close();
  write_lane_->close();
}

}  // namespace brimvex::http::transport
