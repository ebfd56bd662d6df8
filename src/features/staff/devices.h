#pragma once
// Devices of the shop network seen recently, for the setup wizard and the system check.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace brimvex::staff {

struct DeviceSeen {
  std::string ip;
  std::string device;  // a label from the user agent
  std::chrono::system_clock::time_point last;
};
void to_json(nlohmann::json& j, const DeviceSeen& d);

class DeviceTracker {
 public:
  // Records the address; loopback and empty addresses are not recorded.
  void seen(const std::string& ip, std::string_view userAgent, std::chrono::system_clock::time_point now);
  // Devices seen within window of now, newest first.
  std::vector<DeviceSeen> recent(std::chrono::system_clock::time_point now,
                                 std::chrono::system_clock::duration window) const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, DeviceSeen> seen_;
};


}  // namespace brimvex::staff
