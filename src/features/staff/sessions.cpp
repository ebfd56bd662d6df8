/*
 * Keeps sign-in sessions as rows found by the hash of their token; the plain token leaves
 * CreateSession once, and later calls hash what the caller hands back. SessionByToken decides at
 * each lookup whether a session has ended, deletes it if so, and otherwise may renew last_seen.
 * CreateSession also sweeps rows past their absolute end, which catches sessions nobody looks up
 * again. Failures of these side writes are logged and not thrown, because the answer to the caller
 * no longer depends on them.
 */
#include "features/staff/sessions.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/crypto.h"
#include "base/errors.h"
#include "base/log.h"

namespace brimvex::staff {

namespace {

constexpr size_t kTokenBytes = 32;
constexpr size_t kUserAgentBytes = 200;

// A stored time that does not parse reads as the epoch, so the session counts as expired.
base::Time Parse(const std::string& text) { return base::ParseRFC3339(text).value_or(base::Time{}); }

// Columns after the staff's four: created_at, last_seen, expires_at, pin_at, ip, user_agent.
Session ReadSession(const db::Stmt& q, int first, std::string hash) {
  Session s;
  // staffRow reads columns 0 to 3 whatever first is. first is 4 in SessionByToken and 5 in
  // ListSessions, where token_hash sits between, so a changed SELECT needs a matching index.
  s.staff = staffRow(q);
  s.hash = std::move(hash);
  s.created_at = Parse(q.Text(first));
  s.last_seen = Parse(q.Text(first + 1));
  s.expires_at = Parse(q.Text(first + 2));
  s.pin_at = Parse(q.Text(first + 3));
  s.ip = q.Text(first + 4);
  s.user_agent = q.Text(first + 5);
  return s;
}

}  // namespace

void to_json(nlohmann::json& j, const Session& s) {
  j = nlohmann::json{{"staff", s.staff},
                     {"created_at", base::ts(s.created_at)},
                     {"last_seen", base::ts(s.last_seen)},
                     {"expires_at", base::ts(s.expires_at)},
                     {"pin_at", base::ts(s.pin_at)},
                     {"ip", s.ip},
                     {"user_agent", s.user_agent}};
}

std::string HashToken(const std::string& token) { return base::Sha256Hex(token); }

std::string CreateSession(db::Store& s, int64_t staff, const std::string& ip, const std::string& userAgent,
                          base::Time now, std::chrono::seconds lifetime) {
  return CreateSession(s, staff, ip, userAgent, now, lifetime, base::RandomBytes);
}

std::string CreateSession(db::Store& s, int64_t staff, const std::string& ip, const std::string& userAgent,
                          base::Time now, std::chrono::seconds lifetime, const RandomSource& random) {
  // A failing source throws out of here; a short answer would make a guessable token.
  std::string bytes = random(kTokenBytes);
  if (bytes.size() != kTokenBytes) throw std::runtime_error("session: random source gave too few bytes");
  std::string token = base::Hex(bytes);
  // created_at, last_seen and pin_at share this text, so signing in also starts the owner's
  // fresh-PIN window.
  std::string at = base::ts(now);
  s.Write([&](db::Tx& tx) {
    tx.Exec(
        "INSERT INTO sessions(token_hash, staff_id, created_at, last_seen, expires_at, pin_at, ip, user_agent) "
        "VALUES(?,?,?,?,?,?,?,?)",
        HashToken(token), staff, at, at, base::ts(now + lifetime), at, ip, userAgent.substr(0, kUserAgentBytes));
  });
  // A separate write, after the insert is done, so a failed sweep cannot undo the new session. The
  // comparison is between texts, so it relies on base::ts giving texts that sort in time order.
  try {
    s.Write([&](db::Tx& tx) { tx.Exec("DELETE FROM sessions WHERE expires_at < ?", at); });
  } catch (const std::exception& e) {
    // The sweep is housekeeping; the next sign-in tries again.
    base::Log("sessions: sweep of expired sessions: {}", e.what());
  }
  return token;
}

Session SessionByToken(db::Store& s, const std::string& token, base::Time now, std::chrono::seconds idle) {
  if (token.empty() || token.size() > kMaxTokenBytes) throw base::Error(base::ErrNotFound);
  std::string hash = HashToken(token);
  std::optional<Session> found = s.Read([&](db::Reader& r) -> std::optional<Session> {
    // The join drops sessions of inactive members, so deactivating someone ends their access at
    // the next lookup, though this leaves the row in place.
    db::Stmt q = r.Query(
        "SELECT st.id, st.name, st.role, st.active, se.created_at, se.last_seen, se.expires_at, se.pin_at, se.ip, "
        "se.user_agent FROM sessions se JOIN staff st ON st.id = se.staff_id "
        "WHERE se.token_hash = ? AND st.active = 1",
        hash);
    if (!q.Next()) return std::nullopt;
    return ReadSession(q, 4, hash);
  });
  if (!found) throw base::Error(base::ErrNotFound);
  Session& sess = *found;
  // Exactly at expires_at the session still counts as live. With a 12-hour idle limit, one last
  // seen at 08:00:00 is refused after 20:00:00; an idle of zero or less turns that test off.
  bool expired = now > sess.expires_at || (idle.count() > 0 && now - sess.last_seen > idle);
  if (expired) {
    try {
      s.Write([&](db::Tx& tx) { tx.Exec("DELETE FROM sessions WHERE token_hash=?", hash); });
    } catch (const std::exception& e) {
      // The lookup refuses an ended session whether or not its row is gone.
      base::Log("session: delete expired: {}", e.what());
    }
    throw base::Error(base::ErrNotFound);
  }
  // Without this gap each lookup would write to the database. In exchange, a use 50 seconds after
  // last_seen is not recorded, and the idle limit still counts from the older time.
  if (now - sess.last_seen > kSessionTouchEvery) {
    try {
      s.Write([&](db::Tx& tx) { tx.Exec("UPDATE sessions SET last_seen=? WHERE token_hash=?", base::ts(now), hash); });
    } catch (const std::exception& e) {
      // The session stays valid; the idle limit only comes a little earlier.
      base::Log("session: renew last_seen: {}", e.what());
    }
    // Set even if the write failed: the caller sees this use, while the row keeps its old time and
    // the next lookup tries again.
    sess.last_seen = now;
  }
  return sess;
}

// Does not check the PIN, so callers must do that first. expires_at is left alone, so the
// session's absolute end does not move.
void TouchPIN(db::Store& s, const std::string& token, base::Time now) {
  std::string at = base::ts(now);
  s.Write([&](db::Tx& tx) { tx.Exec("UPDATE sessions SET pin_at=?, last_seen=? WHERE token_hash=?", at, at, HashToken(token)); });
}

void DeleteSession(db::Store& s, const std::string& token) {
  s.Write([&](db::Tx& tx) { tx.Exec("DELETE FROM sessions WHERE token_hash=?", HashToken(token)); });
}

int64_t DeleteSessionsExcept(db::Store& s, const std::string& token) {
  return s.Write([&](db::Tx& tx) { return tx.Exec("DELETE FROM sessions WHERE token_hash <> ?", HashToken(token)); });
}

void DeleteStaffSessions(db::Store& s, int64_t staff, const std::string& keepToken) {
  // The hash of "" matches no stored token, so an empty keepToken removes them all.
  s.Write([&](db::Tx& tx) {
    tx.Exec("DELETE FROM sessions WHERE staff_id=? AND token_hash <> ?", staff, HashToken(keepToken));
  });
}

void DeleteAllSessions(db::Store& s) {
  s.Write([](db::Tx& tx) { tx.Exec("DELETE FROM sessions"); });
}

std::vector<Session> ListSessions(db::Store& s, base::Time now) {
  return s.Read([&](db::Reader& r) {
    std::vector<Session> out;
    // Only the absolute end is tested, so a session past the idle limit stays listed until
    // something deletes its row.
    db::Stmt q = r.Query(
        "SELECT st.id, st.name, st.role, st.active, se.token_hash, se.created_at, se.last_seen, se.expires_at, "
        "se.pin_at, se.ip, se.user_agent FROM sessions se JOIN staff st ON st.id = se.staff_id "
        "WHERE se.expires_at >= ? ORDER BY se.last_seen DESC",
        base::ts(now));
    while (q.Next()) out.push_back(ReadSession(q, 5, q.Text(4)));
    return out;
  });
}

int64_t LogoutOthers(db::Store& s, const std::string& token, int64_t actor) {
  return s.Write([&](db::Tx& tx) {
    // Covers every member's sessions, not only the actor's. It runs before the audit row because
    // the summary quotes its count: of five sessions, the caller's included, removed is 4.
    int64_t removed = tx.Exec("DELETE FROM sessions WHERE token_hash <> ?", HashToken(token));
    auditSystemTx(tx, actor, "security",
                  {{"event", "logout_all"},
                   {"summary", "Đăng xuất tất cả thiết bị khác (" + std::to_string(removed) + " phiên)"}});
    return removed;
  });
}

int64_t PINFreshSeconds(const Session& sess, base::Time now) {
  if (sess.staff.role != Role::kOwner) return 0;
  // A PIN typed 20 minutes ago leaves 1800 - 1200 = 600. A pin_at that did not parse is the epoch,
  // which gives 0.
  auto left = (sess.pin_at + kPINFresh) - now;
  return left.count() > 0 ? int64_t(left.count()) : 0;
}

std::string deviceName(const std::string& ua) {
  auto has = [&](const char* part) { return ua.find(part) != std::string::npos; };
  // The order matters because browser texts overlap: iPhone and iPad texts also contain Mac OS,
  // and Android ones usually contain Linux, so the narrower names must be tried first.
  if (has("iPhone")) return "iPhone";
  if (has("iPad")) return "iPad";
  if (has("Android") && has("Mobile")) return "Điện thoại Android";
  if (has("Android")) return "Máy tính bảng Android";
  if (has("Windows")) return "Máy tính Windows";
  if (has("Mac OS")) return "Máy Mac";
  if (has("Linux")) return "Máy Linux";
  if (!ua.empty()) return "Trình duyệt khác";
  return "Không rõ";
}

void to_json(nlohmann::json& j, const SessionView& v) {
  j = nlohmann::json{{"name", v.name},
                     {"role", RoleName(v.role)},
                     {"ip", v.ip},
                     {"device", v.device},
                     {"last_seen", base::ts(v.last_seen)},
                     {"created_at", base::ts(v.created_at)},
                     {"current", v.current}};
}

std::vector<SessionView> SessionViews(db::Store& s, base::Time now, const std::string& callerToken) {
  std::string mine = HashToken(callerToken);
  std::vector<SessionView> out;
  for (const Session& sess : ListSessions(s, now))
    out.push_back(SessionView{sess.staff.name, sess.staff.role, sess.ip, deviceName(sess.user_agent), sess.last_seen,
                              sess.created_at, sess.hash == mine});
  return out;
}

}  // namespace brimvex::staff
