#pragma once
// In-memory status of the background printing after a payment, one job per bill, so the till can
// show how the receipt went. Nothing of it survives a restart.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/clock.h"

namespace brimvex::printing {

class PrintJobs {
 public:
  // Drops jobs started more than 30 minutes before now, then marks the bill's job "printing".
  void start(int64_t orderID, base::TimePoint now);
  // Marks the bill's job "done" with the result (a JSON object); no job, nothing happens.
  void finish(int64_t orderID, const nlohmann::json& result, base::TimePoint now);
  // {"state": "none"} without a job; else state, order_id and every key of the result.
  nlohmann::json get(int64_t orderID);

 private:
  struct Job {
    std::string state;
    std::string result;  // JSON object text; kept as text so this header needs no JSON
    base::TimePoint started;
  };
  std::mutex mu_;  // leaf lock: held only for the map
  std::map<int64_t, Job> jobs_;
};

}  // namespace brimvex::printing
