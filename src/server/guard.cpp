#include "server/answers.h"
#include "server/server.h"
#include "store/settings.h"

namespace brimvex::server {
namespace {

// Where the guard leaves the signed-in member for the handler; no route names a value like these.
constexpr const char* kStaffID = "@staff.id";
constexpr const char* kStaffName = "@staff.name";
constexpr const char* kStaffRole = "@staff.role";
constexpr const char* kStaffActive = "@staff.active";
constexpr const char* kStaffPinAt = "@staff.pin_at";

void attach(Request& r, const Staff& s) {
  r.params.push_back({kStaffID, std::to_string(s.id)});
  r.params.push_back({kStaffName, s.name});
  r.params.push_back({kStaffRole, s.role});
  r.params.push_back({kStaffActive, s.active ? "1" : "0"});
  if (s.pin_at) r.params.push_back({kStaffPinAt, std::to_string(s.pin_at->time_since_epoch().count())});
}

Response run(const Handler& h, Request& r) {
  try {
    return h(r);
  } catch (...) {
    return storeError(std::current_exception());
  }
}

}  // namespace

Staff staffFrom(const Request& r) {
  Staff s;
  for (const auto& p : r.params) {
    if (p.name == kStaffID) s.id = std::stoll(p.value);
    else if (p.name == kStaffName) s.name = p.value;
    else if (p.name == kStaffRole) s.role = p.value;
    else if (p.name == kStaffActive) s.active = p.value == "1";
    else if (p.name == kStaffPinAt)
      s.pin_at = TimePoint(TimePoint::duration(std::stoll(p.value)));
  }
  return s;
}

std::optional<Response> Server::setupAllowed(const std::optional<Staff>& staff) {
  if (store::setting(Store, "setup_done") == "1") return apiError(404, "not_found", "Không tìm thấy");
  int64_t owners = Store.Read([](store::Reader& db) {
    return db.QueryInt("SELECT COUNT(*) FROM staff WHERE role = 'owner' AND active = 1").value_or(0);
  });
  if (owners == 0) return std::nullopt;
  if (!staff) return apiError(401, "unauthorized", "Chủ quán đăng nhập để tiếp tục cài đặt");
  if (staff->role != "owner") return forbidden();
  return std::nullopt;
}

Handler Server::guard(Access level, Handler h) {
  return [this, level, h = std::move(h)](Request& r) -> Response {
    if (level == kPublic || level == kDisplay) return run(h, r);
    std::optional<Staff> staff;
    try {
      if (authenticate) staff = authenticate(r);
      if (level == kSetup) {
        if (auto refused = setupAllowed(staff)) return std::move(*refused);
      }
    } catch (...) {
      return storeError(std::current_exception());
    }
    if (level == kSetup) {
      if (staff) attach(r, *staff);
      return run(h, r);
    }
    if (!staff) {
      if (r.cookie("brimvex_session").empty() &&
          r.header("Cookie").find("brimvex_session=") == std::string::npos)
        return apiError(401, "unauthorized", "Vui lòng đăng nhập");
      return apiError(401, "unauthorized", "Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại");
    }
    if (!roleAllowed(level, staff->role)) return forbidden();
    TimePoint t = now();
    if (level == kOwnerPIN && (!staff->pin_at || t - *staff->pin_at > std::chrono::minutes(30)))
      return apiError(403, "reauth_required", "Nhập lại PIN chủ quán để tiếp tục");
    if (r.method != "GET" && r.method != "HEAD")
      lastActivity.store(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
    attach(r, *staff);
    return run(h, r);
  };
}

}  // namespace brimvex::server
