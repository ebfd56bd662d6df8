#include "features/staff/kiosk.h"

#include <chrono>
#include <exception>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/time.h"
#include "features/staff/sessions.h"
#include "features/staff/staff.h"
#include "http/answers.h"

namespace brimvex::staff {
namespace {

constexpr size_t kTokenBytes = 32;
// The tablet stays a station screen until an owner lets it go; the cookie outlives any restart.
constexpr std::chrono::seconds kCookieLife{10LL * 365 * 24 * 3600};
// Set by stationRoute on a kiosk device's request; no route names a parameter like it.
constexpr const char* kKioskScreen = "@kiosk.screen";
constexpr const char* kKioskOwner = "@kiosk.owner";

std::string screenTitle(const std::string& screen) {
  if (screen == "bar") return "BAR";
  if (screen == "kitchen") return "BẾP";
  return "BAR + BẾP";
}

}  // namespace

std::vector<std::string> ScreenStations(std::string_view screen) {
  if (screen == "bar" || screen == "kitchen") return {std::string(screen)};
  if (screen == "all") return {"bar", "kitchen"};
  return {};
}

std::string SetUpKiosk(db::Store& s, const RandomBytes& random, const std::string& screen, int64_t owner,
                       const std::string& sessionToken, const std::string& ip) {
  if (ScreenStations(screen).empty()) throw base::Error(base::ErrInvalid);
  std::string bytes = random ? random(kTokenBytes) : base::RandomBytes(kTokenBytes);
  if (bytes.size() != kTokenBytes) throw std::runtime_error("kiosk: random source gave too few bytes");
  std::string token = base::Hex(bytes);
  s.Write([&](db::Tx& tx) {
    tx.Exec("INSERT INTO kiosk_devices(token_hash, screen, created_by, created_at, ip) VALUES(?,?,?,?,?)",
            base::Sha256Hex(token), screen, owner, base::ts(tx.store.now()), ip);
    tx.Exec("DELETE FROM sessions WHERE token_hash = ?", HashToken(sessionToken));
    auditSystemTx(tx, owner, "security",
                  {{"event", "kiosk_setup"},
                   {"screen", screen},
                   {"ip", ip},
                   {"summary", "Đặt máy " + ip + " làm màn hình " + screenTitle(screen) + " (kiosk), chủ quán đăng xuất"}});
  });
  return token;
}

std::optional<KioskDevice> KioskOf(db::Store& s, const http::Request& r) {
  std::string token = r.cookie(kKioskCookie);
  if (token.empty() || token.size() > kMaxTokenBytes) return std::nullopt;
  try {
    return s.Read([&](db::Reader& q) -> std::optional<KioskDevice> {
      db::Stmt row = q.Query("SELECT id, screen, created_by FROM kiosk_devices WHERE token_hash = ?", base::Sha256Hex(token));
      if (!row.Next()) return std::nullopt;
      return KioskDevice{row.Int(0), row.Text(1), row.Int(2)};
    });
  } catch (const std::exception& e) {
    // A lookup that fails is no device: the screen asks to be set up again.
    base::Log("kiosk lookup: {}", e.what());
    return std::nullopt;
  }
}

void EndKiosk(db::Store& s, int64_t device, int64_t owner, const std::string& ip) {
  s.Write([&](db::Tx& tx) {
    std::string screen = tx.QueryText("SELECT screen FROM kiosk_devices WHERE id = ?", device).value_or("");
    tx.Exec("DELETE FROM kiosk_devices WHERE id = ?", device);
    auditSystemTx(tx, owner, "kiosk_exit", {{"ip", ip}, {"screen", screen}});
  });
}

std::string kioskCookie(const std::string& token) {
  // The transport serves plain HTTP only, so the cookie never carries Secure.
  return std::string(kKioskCookie) + "=" + token + "; Path=/; Max-Age=" + std::to_string(kCookieLife.count()) +
         "; HttpOnly; SameSite=Strict";
}

std::string clearedKioskCookie() {
  return std::string(kKioskCookie) +
         "=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; HttpOnly; SameSite=Strict";
}

http::Handler stationRoute(db::Store& s, http::Handler h) {
  return [&s, h = std::move(h)](http::Request& r) -> http::Response {
    if (staffFrom(r).id > 0) {
      // A member: the guard found and attached them.
    } else if (auto device = KioskOf(s, r)) {
      r.params.push_back({kKioskScreen, device->screen});
      r.params.push_back({kKioskOwner, std::to_string(device->created_by)});
    } else {
      return http::apiError(401, "unauthorized", "Vui lòng đăng nhập");
    }
    return h(r);
  };
}

bool mayWorkStation(const http::Request& r, std::string_view station) {
  std::string screen = r.param(kKioskScreen);
  if (screen.empty()) return true;
  for (const auto& st : ScreenStations(screen))
    if (st == station) return true;
  return false;
}

int64_t stationWorker(const http::Request& r) {
  if (int64_t id = staffFrom(r).id) return id;
  std::string owner = r.param(kKioskOwner);
  return owner.empty() ? 0 : std::stoll(owner);
}

}  // namespace brimvex::staff
