/*
 * Runs jobs on their own threads and lets loops sleep until told to stop. A finishing job cannot
 * join itself, so it leaves its id in a list, and a later Go, Wait, successful WaitFor or the
 * destructor joins its thread.
 */
#include "base/background.h"

#include <exception>
#include <thread>

#include "base/log.h"

namespace brimvex::base {

bool DoneSignal::WaitFor(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  // The predicate form returns whether the signal is closed, so the negation gives true for a full
  // wait.
  return !cv_.wait_for(lock, d, [&] { return closed_; });
}

bool DoneSignal::Closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void DoneSignal::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

WaitGroup::~WaitGroup() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return running_ == 0; });
  reap(lock);
}

void WaitGroup::reap(std::unique_lock<std::mutex>& lock) {
  std::vector<std::thread> done;
  for (uint64_t id : finished_) {
    done.push_back(std::move(threads_[id]));
    threads_.erase(id);
  }
  finished_.clear();
  // A finished job's thread only has the unlock left to run: join it without holding the lock.
  lock.unlock();
  for (auto& t : done) t.join();
  lock.lock();
}

void WaitGroup::Go(std::function<void()> fn) {
  // Held until the thread is stored under its id, so even a job that returns at once cannot list
  // that id before the map entry is complete.
  std::unique_lock lock(mu_);
  // Joining here keeps finished threads from piling up in a group that is rarely waited on.
  reap(lock);
  uint64_t id = next_++;
  ++running_;
  threads_[id] = std::thread([this, id, fn = std::move(fn)] {
    try {
      fn();
    } catch (const std::exception& e) {
      base::Log("background: {}", e.what());
    } catch (...) {
      base::Log("background: unknown error");
    }
    std::lock_guard done(mu_);
    finished_.push_back(id);
    if (--running_ == 0) cv_.notify_all();
  });
}

void WaitGroup::Wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return running_ == 0; });
  reap(lock);
}

bool WaitGroup::WaitFor(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  if (!cv_.wait_for(lock, d, [&] { return running_ == 0; })) return false;
  reap(lock);
  return true;
}

int WaitGroup::Running() const {
  std::lock_guard lock(mu_);
  return running_;
}

}  // namespace brimvex::base
