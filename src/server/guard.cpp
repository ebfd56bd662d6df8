#include "features/settings/settings.h"
#include "features/staff/lockout.h"
#include "features/staff/routes.h"
#include "features/staff/staff.h"
#include "http/answers.h"
#include "http/gate.h"
#include "server/server.h"

namespace brimvex::server {
namespace {

bool roleAllowed(http::Access level, staff::Role role) {
  switch (level) {
    case http::Access::kCashier:
      return role == staff::Role::kOwner || role == staff::Role::kCashier;
    case http::Access::kOwner:
    case http::Access::kOwnerPIN:
      return role == staff::Role::kOwner;
    default:
      return true;
  }
}

// Set on a request whose head passed its route's level; no route names a parameter like it.
constexpr const char* kAdmittedLevel = "@guard.level";

http::Response run(const http::Handler& h, http::Request& r) {
  try {
    return h(r);
  } catch (...) {
    return http::storeError(std::current_exception());
  }
}

}  // namespace

std::optional<http::Response> Server::setupAllowed(const std::optional<staff::Caller>& staff) {
  if (settings::setting(Store, "setup_done") == "1") return http::apiError(404, "not_found", "Không tìm thấy");
  if (staff::ActiveOwnerCount(Store) == 0) return std::nullopt;
  if (!staff) return http::apiError(401, "unauthorized", "Chủ quán đăng nhập để tiếp tục cài đặt");
  if (staff->role != staff::Role::kOwner) return http::forbidden();
  return std::nullopt;
}

std::optional<http::Response> Server::admit(http::Access level, const http::Request& r,
                                            std::optional<staff::Caller>& staff) {
  if (level == http::kPublic || level == http::kDisplay) return std::nullopt;
  try {
    if (authenticate) staff = authenticate(r);
    if (level == http::kSetup) return setupAllowed(staff);
  } catch (...) {
    return http::storeError(std::current_exception());
  }
  if (!staff) {
    // A kitchen or bar kiosk device has no session: the station route's own wrapper checks it.
    if (level == http::kStation) return std::nullopt;
    if (r.cookie("brimvex_session").empty() && r.header("Cookie").find("brimvex_session=") == std::string::npos)
      return http::apiError(401, "unauthorized", "Vui lòng đăng nhập");
    return http::apiError(401, "unauthorized", "Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại");
  }
  if (!roleAllowed(level, staff->role)) return http::forbidden();
  if (level == http::kOwnerPIN && (!staff->pin_at || now() - *staff->pin_at > std::chrono::minutes(30)))
    return http::apiError(403, "reauth_required", "Nhập lại PIN chủ quán để tiếp tục");
  return std::nullopt;
}

void Server::admittedOnHead(std::vector<http::Header>& params, http::Access level,
                            const std::optional<staff::Caller>& staff) {
  // The setup rule depends on what the wizard itself changes, so it is asked again after the body.
  if (level == http::kSetup) return;
  if (staff) staff::attachCaller(params, *staff);
  params.push_back({kAdmittedLevel, std::to_string(int(level))});
}

bool Server::admittedOnHead(const http::Request& r, http::Access level) {
  return level != http::kSetup && r.param(kAdmittedLevel) == std::to_string(int(level));
}

http::Handler Server::limitWrites(http::Handler next) {
  return [this, next = std::move(next)](http::Request& r) -> http::Response {
    std::string device = staff::ipKey(http::clientIP(r));
    if (!r.changes() || device.empty() || writes.Allow(device, now())) return next(r);
    http::Response w = http::apiError(429, "rate_limited", "Thao tác quá nhanh — đợi vài giây rồi thử lại");
    w.set("Retry-After", "1");
    return w;
  };
}

http::Handler Server::guard(http::Access level, http::Handler h) {
  return [this, level, h = std::move(h)](http::Request& r) -> http::Response {
    // A request with a body passed this level on its head, a moment ago: its session is not looked
    // up a second time.
    bool admitted = admittedOnHead(r, level);
    std::optional<staff::Caller> staff;
    if (!admitted) {
      if (auto refused = admit(level, r, staff)) return std::move(*refused);
      if (staff) staff::attachCaller(r, *staff);
    }
    if (level >= http::kStaff && r.changes())
      lastActivity.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now().time_since_epoch()).count());
    return run(h, r);
  };
}

}  // namespace brimvex::server
