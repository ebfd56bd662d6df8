#include "features/printing/print_status.h"

#include <nlohmann/json.hpp>

namespace brimvex::printing {

void PrintJobs::start(int64_t orderID, base::TimePoint now) {
  std::lock_guard lock(mu_);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (now - it->second.started > std::chrono::seconds(1800))
      it = jobs_.erase(it);
    else
      ++it;
  }
  jobs_[orderID] = Job{"printing", "{}", now};
}

void PrintJobs::finish(int64_t orderID, const nlohmann::json& result, base::TimePoint) {
  std::lock_guard lock(mu_);
  auto it = jobs_.find(orderID);
  if (it == jobs_.end()) return;
  it->second.state = "done";
  it->second.result = result.is_object() ? result.dump() : "{}";
}

nlohmann::json PrintJobs::get(int64_t orderID) {
  std::lock_guard lock(mu_);
  auto it = jobs_.find(orderID);
  if (it == jobs_.end()) return nlohmann::json{{"state", "none"}};
  nlohmann::json out{{"state", it->second.state}, {"order_id", orderID}};
  nlohmann::json result = nlohmann::json::parse(it->second.result);
  for (const auto& [k, v] : result.items()) out[k] = v;
  return out;
}

}  // namespace brimvex::printing
