/*
 * Keeps in memory the last sighting of each network address and lists the recent ones. Calls to
 * seen fill a map that recent copies from under the same mutex, sorting its copy after the lock is
 * released.
 */
#include "features/staff/devices.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/time.h"
#include "features/staff/sessions.h"

namespace brimvex::staff {

void to_json(nlohmann::json& j, const DeviceSeen& d) {
  j = nlohmann::json{{"ip", d.ip},
                     {"device", d.device},
                     {"last", base::ts(std::chrono::floor<std::chrono::seconds>(d.last))}};
}

namespace {

bool loopback(const std::string& ip) {
  // The last prefix is IPv4 loopback written as an IPv6-mapped address.
  return ip == "::1" || ip.rfind("127.", 0) == 0 || ip.rfind("::ffff:127.", 0) == 0;
}

}  // namespace

void DeviceTracker::seen(const std::string& ip, std::string_view ua, std::chrono::system_clock::time_point now) {
  if (ip.empty() || loopback(ip)) return;
  std::lock_guard lock(mu_);
  // Old entries are cleared only once the map passes 256, so it can stay larger while many
  // addresses are active.
  if (seen_.size() > 256) {
    std::erase_if(seen_, [&](const auto& e) { return now - e.second.last > std::chrono::minutes(10); });
  }
  // A newer sighting replaces the address's earlier label and time.
  seen_[ip] = DeviceSeen{ip, staff::deviceName(std::string(ua)), now};
}

std::vector<DeviceSeen> DeviceTracker::recent(std::chrono::system_clock::time_point now,
                                              std::chrono::system_clock::duration window) const {
  std::vector<DeviceSeen> out;
  {
    std::lock_guard lock(mu_);
    for (const auto& [ip, d] : seen_)
      if (now - d.last <= window) out.push_back(d);
  }
  std::stable_sort(out.begin(), out.end(), [](const DeviceSeen& a, const DeviceSeen& b) { return a.last > b.last; });
  return out;
}


}  // namespace brimvex::staff
