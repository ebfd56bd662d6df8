// The signed-in member as the guard attaches it to a request for the handler.
#include "features/staff/routes.h"

#include "base/clock.h"
#include "features/staff/staff.h"

namespace brimvex::staff {
namespace {

// Where the guard leaves the signed-in member for the handler; no route names a value like these.
constexpr const char* kStaffID = "@staff.id";
constexpr const char* kStaffName = "@staff.name";
constexpr const char* kStaffRole = "@staff.role";
constexpr const char* kStaffActive = "@staff.active";
constexpr const char* kStaffPinAt = "@staff.pin_at";

}  // namespace

void attachCaller(std::vector<http::Header>& params, const Caller& s) {
  params.push_back({kStaffID, std::to_string(s.id)});
  params.push_back({kStaffName, s.name});
  params.push_back({kStaffRole, std::string(RoleName(s.role))});
  params.push_back({kStaffActive, s.active ? "1" : "0"});
  if (s.pin_at) params.push_back({kStaffPinAt, std::to_string(s.pin_at->time_since_epoch().count())});
}

void attachCaller(http::Request& r, const Caller& s) { attachCaller(r.params, s); }

db::IdemClaim keyClaim(const http::Request& r) {
  return {r.param(http::kIdemKeyParam), staffFrom(r).id, r.method, r.path};
}

Caller staffFrom(const http::Request& r) {
  Caller s;
  for (const auto& p : r.params) {
    if (p.name == kStaffID) s.id = std::stoll(p.value);
    else if (p.name == kStaffName) s.name = p.value;
    else if (p.name == kStaffRole) s.role = roleOf(p.value);
    else if (p.name == kStaffActive) s.active = p.value == "1";
    else if (p.name == kStaffPinAt)
      s.pin_at = base::TimePoint(base::TimePoint::duration(std::stoll(p.value)));
  }
  return s;
}

}  // namespace brimvex::staff
