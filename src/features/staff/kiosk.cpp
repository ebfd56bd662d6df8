/*
 * Gives a tablet a lasting identity that is not a staff session. SetUpKiosk stores the hash of a
 * fresh token and ends the owner's session in the same transaction, KioskByToken hashes a
 * presented token to find that row, and EndKiosk deletes it. The kiosk_devices row is the only
 * state they share, so a token is recognised just as long as its row exists.
 */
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

namespace brimvex::staff {
namespace {

constexpr size_t kTokenBytes = 32;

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

std::string SetUpKiosk(db::Store& s, const std::function<std::string(size_t)>& random, const std::string& screen,
                       int64_t owner, const std::string& sessionToken, const std::string& ip) {
  // An empty station list doubles as the test for an unknown screen name.
  if (ScreenStations(screen).empty()) throw base::Error(base::ErrInvalid);
  std::string bytes = random ? random(kTokenBytes) : base::RandomBytes(kTokenBytes);
  // A short draw stops here, before anything is written. The 32 bytes become 64 hex digits.
  if (bytes.size() != kTokenBytes) throw std::runtime_error("kiosk: random source gave too few bytes");
  std::string token = base::Hex(bytes);
  s.Write([&](db::Tx& tx) {
    // Only the hash is stored, so the returned token is the single copy and can't be read back
    // later.
    tx.Exec("INSERT INTO kiosk_devices(token_hash, screen, created_by, created_at, ip) VALUES(?,?,?,?,?)",
            base::Sha256Hex(token), screen, owner, base::ts(tx.store.now()), ip);
    tx.Exec("DELETE FROM sessions WHERE token_hash = ?", HashToken(sessionToken));
    auditSystemTx(tx, owner, "security",
                  {{"event", "kiosk_setup"},
                   {"screen", screen},
                   {"ip", ip},
                   {"summary",
                    "Đặt máy " + ip + " làm màn hình " + screenTitle(screen) + " (kiosk), chủ quán đăng xuất"}});
  });
  return token;
}

std::optional<KioskDevice> KioskByToken(db::Store& s, const std::string& token) {
  // Empty or overlong input is turned away before any hashing or database read.
  if (token.empty() || token.size() > kMaxTokenBytes) return std::nullopt;
  try {
    return s.Read([&](db::Reader& q) -> std::optional<KioskDevice> {
      db::Stmt row =
          q.Query("SELECT id, screen, created_by FROM kiosk_devices WHERE token_hash = ?", base::Sha256Hex(token));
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
    // Read before the delete because the audit row names the screen; for a device already gone it
    // is empty text and the exit is still audited.
    std::string screen = tx.QueryText("SELECT screen FROM kiosk_devices WHERE id = ?", device).value_or("");
    tx.Exec("DELETE FROM kiosk_devices WHERE id = ?", device);
    auditSystemTx(tx, owner, "kiosk_exit", {{"ip", ip}, {"screen", screen}});
  });
}

}  // namespace brimvex::staff
