/*
 * Runs the serving function on a thread of its own while the calling thread turns control requests
 * into state reports and an exit code. Request queues from any thread; Execute takes requests off
 * in arrival order and wakes when one is queued or the run has ended. Both threads meet in one
 * reference-counted block, whose mutex guards the queue, the done flag and the error.
 */
#include "app/service_handler.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "base/log.h"

namespace brimvex::app {

// Shared with the run thread, which may outlive Execute when the run ignores the stop.
struct ServiceHandler::Shared {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<ServiceRequest> requests;
  bool done = false;
  std::exception_ptr error;
  StopSignal stop;
  std::thread thread;
};

ServiceHandler::ServiceHandler(RunFn run, LogFn log, const base::Clock& clock)
    : run_(std::move(run)), log_(std::move(log)), clock_(clock), shared_(std::make_shared<Shared>()) {
  if (!log_) log_ = [](const std::string& line) { base::LogLine(line); };
}

ServiceHandler::~ServiceHandler() {
  shared_->stop.Fire();
  if (!shared_->thread.joinable()) return;
  // Read under the lock the run thread sets it with. Once it is true, that thread has only its
  // final notify left, so the join is short.
  bool done;
  {
    std::lock_guard lock(shared_->mu);
    done = shared_->done;
  }
  // A run still busy after the stop wait is left to finish on its own; the process is ending.
  if (done)
    shared_->thread.join();
  else
    shared_->thread.detach();
}

void ServiceHandler::Request(ServiceRequest request) {
  {
    std::lock_guard lock(shared_->mu);
    shared_->requests.push_back(request);
  }
  shared_->cv.notify_all();
}

int ServiceHandler::Execute(ServiceSession& session) {
  std::shared_ptr<Shared> sh = shared_;
  // Fires the stop on every way out of Execute, an exception from Report included, so the run is
  // always told to end.
  struct FireStop {
    Shared& s;
    ~FireStop() { s.stop.Fire(); }
  } fireStop{*sh};

  ServiceStatus status{platform::ServiceState::StartPending, false, {}};
  session.Report(status);

  // The thread holds its own reference to the shared block and its own copy of the run function,
  // so both stay valid if the destructor detaches it.
  sh->thread = std::thread([sh, run = run_] {
    std::exception_ptr error;
    try {
      run(sh->stop);
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(sh->mu);
      sh->error = error;
      sh->done = true;
    }
    sh->cv.notify_all();
  });

  status = ServiceStatus{platform::ServiceState::Running, true, {}};
  session.Report(status);

  std::unique_lock lock(sh->mu);
  for (;;) {
    sh->cv.wait(lock, [&] { return sh->done || !sh->requests.empty(); });
    // Queued requests go before the done check, so they are handled first even when the run has
    // already ended.
    if (!sh->requests.empty()) {
      ServiceRequest r = sh->requests.front();
      sh->requests.pop_front();
      if (r == ServiceRequest::Interrogate) {
        // Report runs unlocked, so a slow manager call blocks neither Request nor the run thread's
        // finish.
        lock.unlock();
        session.Report(status);
        lock.lock();
      } else if (r == ServiceRequest::Stop || r == ServiceRequest::Shutdown) {
        lock.unlock();
        // The 15 s hint exceeds the 14 s wait below, leaving a second to return within the
        // announced time.
        status = ServiceStatus{platform::ServiceState::StopPending, false, kStopWaitHint};
        session.Report(status);
        sh->stop.Fire();
        lock.lock();
        // Past the limit the manager would kill us anyway; end cleanly instead.
        clock_.WaitFor(sh->cv, lock, kStopWait, [&] { return sh->done; });
        return 0;
      }
      continue;
    }
    if (!sh->error) return 0;
    std::string text;
    try {
      std::rethrow_exception(sh->error);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
      text = "an exception that is not a std::exception";
    }
    lock.unlock();
    log_("service stopped with error: " + text);
    return 1;
  }
}

bool runningUnderServiceManager() { return false; }

}  // namespace brimvex::app
