#pragma once
// In-memory status of the background printing after a payment, one job per bill, so the till can
// show how the receipt went. Nothing of it survives a restart.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace brimvex::server {

class PrintJobs {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  // Drops jobs started more than 30 minutes before now, then marks the bill's job "printing".
  void start(int64_t orderID, TimePoint now);
  // Marks the bill's job "done" with the result (a JSON object); no job, nothing happens.
  void finish(int64_t orderID, const nlohmann::json& result, TimePoint now);
  // {"state": "none"} without a job; else state, order_id and every key of the result.
  nlohmann::json get(int64_t orderID);

 private:
  struct Job {
    std::string state;
    std::string result;  // JSON object text; kept as text so this header needs no JSON
    TimePoint started;
  };
  std::mutex mu_;  // leaf lock: held only for the map
  std::map<int64_t, Job> jobs_;
};

}  // namespace brimvex::server
