#pragma once
// Sign-in sessions: a random token in the device's cookie, only its SHA-256 in the database.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "features/staff/staff.h"
#include "db/store.h"

namespace brimvex::staff {

inline constexpr std::chrono::seconds kSessionLifetime{7 * 24 * 3600};
inline constexpr std::chrono::seconds kSessionIdle{12 * 3600};
// last_seen is rewritten only when older than this.
inline constexpr std::chrono::seconds kSessionTouchEvery{60};
// Longer cookie values are never looked up.
inline constexpr size_t kMaxTokenBytes = 128;
// Owners reach the most sensitive routes only this long after typing their PIN.
inline constexpr std::chrono::seconds kPINFresh{30 * 60};

struct Session {
  Staff staff;
  std::string hash;  // never serialised
  base::Time created_at{};
  base::Time last_seen{};
  base::Time expires_at{};
  base::Time pin_at{};
  std::string ip;
  std::string user_agent;
};
void to_json(nlohmann::json& j, const Session& s);

// Draws n bytes from a secure source; throws when it cannot.
using RandomSource = std::function<std::string(size_t)>;

// Lower-case hex SHA-256 of the token's bytes.
std::string HashToken(const std::string& token);

// Creates a session and returns its token (64 hex characters); the row holds only the token's hash.
// A failing random source throws and no session is made. Sweeps sessions past their end.
std::string CreateSession(db::Store& s, int64_t staff, const std::string& ip, const std::string& userAgent,
                          base::Time now, std::chrono::seconds lifetime);
std::string CreateSession(db::Store& s, int64_t staff, const std::string& ip, const std::string& userAgent,
                          base::Time now, std::chrono::seconds lifetime, const RandomSource& random);

// The live session of an active member; throws ErrNotFound otherwise. An expired session (absolute
// end passed, or idle longer than `idle` when idle > 0) is deleted. last_seen is renewed when older
// than a minute.
Session SessionByToken(db::Store& s, const std::string& token, base::Time now, std::chrono::seconds idle);
// The PIN was typed on this session now: renews pin_at and last_seen.
void TouchPIN(db::Store& s, const std::string& token, base::Time now);
void DeleteSession(db::Store& s, const std::string& token);
// Every session but the token's; returns how many went.
int64_t DeleteSessionsExcept(db::Store& s, const std::string& token);
// Every session of the member but the token's; an empty token keeps none.
void DeleteStaffSessions(db::Store& s, int64_t staff, const std::string& keepToken);
void DeleteAllSessions(db::Store& s);
// Sessions before their absolute end (members active or not), most recently used first.
std::vector<Session> ListSessions(db::Store& s, base::Time now);

// Signs every other device out and writes the `security` audit row in the same transaction;
// returns how many sessions went.
int64_t LogoutOthers(db::Store& s, const std::string& token, int64_t actor);

// Whole seconds left of an owner's fresh-PIN window; 0 when none are left and for other roles.
int64_t PINFreshSeconds(const Session& sess, base::Time now);

// A short label of the device from its browser text.
std::string deviceName(const std::string& userAgent);

// One row of the owner's session list.
struct SessionView {
  std::string name;
  Role role = Role::kWaiter;
  std::string ip;
  std::string device;
  base::Time last_seen{};
  base::Time created_at{};
  bool current = false;
};
void to_json(nlohmann::json& j, const SessionView& v);
// ListSessions as the list route shows it; `current` marks the caller's own token.
std::vector<SessionView> SessionViews(db::Store& s, base::Time now, const std::string& callerToken);

}  // namespace brimvex::staff
