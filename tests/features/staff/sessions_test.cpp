/*
 * Runs session creation, lookup, PIN freshness, deletion and listing directly against a test
 * store, with no HTTP in between. SessionStore supplies the store, a fake clock, an owner and a
 * cashier, plus helpers that issue a token and probe whether it still resolves. Tests move the
 * clock by hand and pass its time into the calls, so limits are checked to the second. Probing has
 * effects: a successful lookup can renew last_seen, and looking up an expired session deletes its
 * row. The order of probes, clock moves and counts therefore matters.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/errors.h"
#include "features/staff/sessions.h"
#include "features/staff/staff.h"
#include "testkit/clock.h"
#include "testkit/testkit.h"

using namespace brimvex;
using namespace std::chrono_literals;

namespace {

// Expected timestamps below are written out from this instant, so changing it means changing them
// too.
const base::Time kT0 = base::Time(std::chrono::seconds(1'767'225'600));  // 2026-01-01T00:00:00Z

struct SessionStore : testkit::TestStore {
  testkit::FakeClock clock{kT0};
  int64_t owner = 0, lan = 0;
  SessionStore() {
    store->SetClock(clock);
    // Fixed hashes keep these tests free of bcrypt time; nothing here checks a PIN.
    store->Write([&](db::Tx& tx) {
      // createStaffTx takes a finished hash, unlike CreateStaff, which takes the PIN itself. Both
      // ids are set inside the transaction.
      owner = staff::createStaffTx(tx, "Chủ", "owner", "$2b$10$x");
      lan = staff::createStaffTx(tx, "Lan", "cashier", "$2b$10$x");
    });
  }
  // Returns the raw token. The database holds only its hash, so a test that drops this value
  // cannot look the session up again.
  std::string New(int64_t staff, const std::string& ua = "") {
    return staff::CreateSession(*store, staff, "192.168.1.20", ua, clock.get(), staff::kSessionLifetime);
  }
  // True when the token resolves now under the normal idle limit. The lookup may renew or delete
  // the session, so calling this can change what later checks see. A refusal must be ErrNotFound;
  // another base error fails the test.
  bool Live(const std::string& token) {
    try {
      staff::SessionByToken(*store, token, clock.get(), staff::kSessionIdle);
      return true;
    } catch (const base::Error& e) {
      EXPECT_TRUE(e.Is(base::ErrNotFound));
      return false;
    }
  }
  int64_t Count(const std::string& sql) {
    // A query without a result gives -1, which cannot be mistaken for a real count of 0.
    return store->Read([&](db::Reader& r) { return r.QueryInt(sql).value_or(-1); });
  }
  std::string Text(const std::string& sql, const std::string& arg) {
    return store->Read([&](db::Reader& r) { return r.QueryText(sql, arg).value_or(""); });
  }
};

}  // namespace

TEST(Sessions, TokenIsRandomHexAndStoredOnlyAsItsHash) {
  SessionStore s;
  // The 300 extra characters push the user agent past the stored limit, checked as 200 below.
  std::string token = s.New(s.lan, "Mozilla/5.0 (Linux; Android 14; Mobile)" + std::string(300, 'x'));
  std::string other = s.New(s.lan);
  // Sixty-four hex digits stand for 32 random bytes.
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(token, other);

  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM sessions WHERE token_hash='" + base::Sha256Hex(token) + "'"), 1);
  EXPECT_EQ(staff::HashToken(token), base::Sha256Hex(token));
  // Joins the columns of each row and searches the text, so the raw token would be found in
  // whichever of them it had leaked into.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM sessions WHERE instr(token_hash || staff_id || created_at || last_seen || "
                    "expires_at || pin_at || ip || user_agent, '" + token + "') > 0"),
            0);

  std::string row = s.Text(
      "SELECT created_at || '|' || last_seen || '|' || expires_at || '|' || pin_at || '|' || length(user_agent) "
      "FROM sessions WHERE token_hash=?",
      staff::HashToken(token));
  // The end lies seven days after creation, while last_seen and pin_at start at the creation time.
  // The user agent was cut to 200 characters.
  EXPECT_EQ(row, "2026-01-01T00:00:00Z|2026-01-01T00:00:00Z|2026-01-08T00:00:00Z|2026-01-01T00:00:00Z|200");

  staff::Session sess = staff::SessionByToken(*s, token, s.clock.get(), staff::kSessionIdle);
  EXPECT_EQ(sess.staff.id, s.lan);
  EXPECT_EQ(sess.ip, "192.168.1.20");
  // The hash must not reach a client through the JSON form either.
  EXPECT_FALSE(nlohmann::json(sess).contains("hash"));
}

TEST(Sessions, FailingRandomSourceIssuesNoSession) {
  SessionStore s;
  // Two ways to fail: one source throws, the other quietly returns half the bytes asked for. Both
  // must stop creation before a row is written, or a token could be issued with too little
  // randomness.
  staff::RandomSource broken = [](size_t) -> std::string { throw std::runtime_error("secure random source failed"); };
  staff::RandomSource shorter = [](size_t n) { return std::string(n / 2, '\x01'); };
  for (const auto& random : {broken, shorter})
    EXPECT_THROW(staff::CreateSession(*s, s.lan, "", "", s.clock.get(), staff::kSessionLifetime, random),
                 std::runtime_error);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM sessions"), 0);
}

TEST(Sessions, IdleLimitCountsFromLastUse) {
  SessionStore s;
  std::string token = s.New(s.lan);
  s.clock.set(kT0 + 12h);
  EXPECT_TRUE(s.Live(token));  // exactly 12 h idle is still live, and renews last_seen
  // The probe at 12 h moved last_seen there, so this is 12 h 1 s of idling. Counted from creation
  // it would be over 24 h.
  s.clock.set(kT0 + 24h + 1s);
  EXPECT_FALSE(s.Live(token));  // 12 h 1 s since the last use
  // The failed lookup itself removed the expired row.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM sessions"), 0);

  // An idle limit of 0 leaves only the absolute end.
  std::string kept = s.New(s.lan);
  // Four times the usual idle limit, but still well inside the seven days.
  s.clock.advance(48h);
  EXPECT_NO_THROW(staff::SessionByToken(*s, kept, s.clock.get(), 0s));
}

TEST(Sessions, AbsoluteEndHoldsEvenWhenUsed) {
  SessionStore s;
  std::string token = s.New(s.lan);
  // Steps of 11 h stay under the 12 h idle limit, so only the absolute end can stop the session.
  // The last probe falls at 165 h of 168, leaving 3 h of idling before the next check.
  for (s.clock.set(kT0); s.clock.get() < kT0 + staff::kSessionLifetime; s.clock.advance(11h))
    ASSERT_TRUE(s.Live(token));
  s.clock.set(kT0 + staff::kSessionLifetime);
  // The end is inclusive: the session is live at exactly seven days and gone one second later,
  // however recently it was used.
  EXPECT_TRUE(s.Live(token));
  s.clock.advance(1s);
  EXPECT_FALSE(s.Live(token));
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM sessions"), 0);
}

TEST(Sessions, LastSeenRewrittenOnlyAfterAMinute) {
  SessionStore s;
  std::string token = s.New(s.lan);
  // Reads the column directly, because a lookup through SessionByToken could renew the value being
  // checked.
  auto seen = [&] { return s.Text("SELECT last_seen FROM sessions WHERE token_hash=?", staff::HashToken(token)); };
  s.clock.set(kT0 + 60s);
  // At exactly 60 s nothing is written, and the returned session also shows the old time. One
  // second more triggers the write, which spares the database an update on each request.
  EXPECT_EQ(staff::SessionByToken(*s, token, s.clock.get(), staff::kSessionIdle).last_seen, kT0);
  EXPECT_EQ(seen(), "2026-01-01T00:00:00Z");
  s.clock.set(kT0 + 61s);
  EXPECT_EQ(staff::SessionByToken(*s, token, s.clock.get(), staff::kSessionIdle).last_seen, kT0 + 61s);
  EXPECT_EQ(seen(), "2026-01-01T00:01:01Z");
}

TEST(Sessions, UnusableTokensAndInactiveMembersFindNothing) {
  SessionStore s;
  std::string token = s.New(s.lan);
  EXPECT_FALSE(s.Live(""));
  // Neither an overlong token nor a valid one with an extra character raises a different error;
  // both are simply not found.
  EXPECT_FALSE(s.Live(std::string(129, 'a')));
  EXPECT_FALSE(s.Live(token + "0"));
  // Plain SQL switches the member off without touching the session row, so only the lookup's own
  // check on the member can refuse the token.
  s.store->Write([&](db::Tx& tx) { tx.Exec("UPDATE staff SET active=0 WHERE id=?", s.lan); });
  EXPECT_FALSE(s.Live(token));
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM sessions"), 1);  // answered absent before any deletion
}

TEST(Sessions, PINFreshnessForOwnersOnly) {
  SessionStore s;
  std::string mine = s.New(s.owner);
  std::string cashier = s.New(s.lan);
  auto fresh = [&](const std::string& token) {
    return staff::PINFreshSeconds(staff::SessionByToken(*s, token, s.clock.get(), staff::kSessionIdle),
                                  s.clock.get());
  };
  // The window is 30 minutes, or 1800 s, from the last PIN entry. A cashier gets 0 even straight
  // after signing in.
  EXPECT_EQ(fresh(mine), 1800);
  EXPECT_EQ(fresh(cashier), 0);
  s.clock.set(kT0 + 29min + 59s);
  // 1800 - 1799 = 1 second left.
  EXPECT_EQ(fresh(mine), 1);
  s.clock.set(kT0 + 40min);
  // Ten minutes past the window the result is 0, not -600.
  EXPECT_EQ(fresh(mine), 0);
  // Entering the PIN again restarts the window. The session has to be read again, since the new
  // pin_at is in the row.
  staff::TouchPIN(*s, mine, s.clock.get());
  staff::Session sess = staff::SessionByToken(*s, mine, s.clock.get(), staff::kSessionIdle);
  EXPECT_EQ(sess.pin_at, kT0 + 40min);
  EXPECT_EQ(staff::PINFreshSeconds(sess, s.clock.get()), 1800);
}

TEST(Sessions, DeletingOneMemberOthersOrAll) {
  SessionStore s;
  std::string o1 = s.New(s.owner), o2 = s.New(s.owner), l1 = s.New(s.lan), l2 = s.New(s.lan);

  staff::DeleteStaffSessions(*s, s.owner, o1);  // an owner editing themselves keeps the device in use
  EXPECT_TRUE(s.Live(o1));
  EXPECT_FALSE(s.Live(o2));
  // An empty token spares no session, so both of Lan's go.
  staff::DeleteStaffSessions(*s, s.lan, "");
  EXPECT_FALSE(s.Live(l1));
  EXPECT_FALSE(s.Live(l2));

  std::string l3 = s.New(s.lan);
  staff::DeleteSession(*s, l3);
  EXPECT_FALSE(s.Live(l3));

  s.New(s.lan);
  s.New(s.lan);
  // Left at this point are o1 and the two just created, so sparing o1 removes two.
  EXPECT_EQ(staff::DeleteSessionsExcept(*s, o1), 2);
  EXPECT_TRUE(s.Live(o1));
  staff::DeleteAllSessions(*s);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM sessions"), 0);
}

TEST(Sessions, LogoutOthersAuditsInTheSameTransaction) {
  SessionStore s;
  std::string mine = s.New(s.owner);
  EXPECT_EQ(staff::LogoutOthers(*s, mine, s.owner), 0);  // the only device: nothing removed, still audited
  s.New(s.lan);
  s.New(s.owner);
  EXPECT_EQ(staff::LogoutOthers(*s, mine, s.owner), 2);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM audit_log WHERE action='security'"), 2);
  auto detail = nlohmann::json::parse(
      s.Text("SELECT detail FROM audit_log WHERE action=? ORDER BY id DESC LIMIT 1", "security"));
  EXPECT_EQ(detail["event"], "logout_all");
  EXPECT_EQ(detail["summary"], "Đăng xuất tất cả thiết bị khác (2 phiên)");
  // The audit row names the owner who asked, not the members who were signed out.
  EXPECT_EQ(s.Count("SELECT staff_id FROM audit_log ORDER BY id DESC LIMIT 1"), s.owner);

  s.New(s.lan);
  s.store->Write([](db::Tx& tx) {
    tx.ExecScript("CREATE TRIGGER audit_fail BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'x'); END;");
  });
  // The sessions are deleted in the same transaction as the audit row. When that insert aborts,
  // the deletion rolls back, and both the owner's session and Lan's remain.
  EXPECT_THROW(staff::LogoutOthers(*s, mine, s.owner), db::DbError);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM sessions"), 2);
}

TEST(Sessions, ListSkipsEndedSessionsAndMarksTheCaller) {
  SessionStore s;
  std::string old = s.New(s.lan, "Mozilla/5.0 (iPad; CPU OS 17 like Mac OS X)");
  s.clock.set(kT0 + 2h);
  std::string mine = s.New(s.owner, "Mozilla/5.0 (Windows NT 10.0)");
  s.clock.set(kT0 + 3h);
  // Moves the older session's last_seen to 3 h, ahead of the owner's 2 h, so Lan is listed first
  // although signed in earlier.
  s.Live(old);  // used last
  auto views = staff::SessionViews(*s, s.clock.get(), mine);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].name, "Lan");
  EXPECT_EQ(views[0].device, "iPad");
  EXPECT_FALSE(views[0].current);
  EXPECT_EQ(views[1].device, "Máy tính Windows");
  EXPECT_TRUE(views[1].current);
  // The exact text pins down which fields a client sees; the token's hash is not among them.
  EXPECT_EQ(nlohmann::json(views[1]).dump(),
            R"({"created_at":"2026-01-01T02:00:00Z","current":true,"device":"Máy tính Windows",)"
            R"("ip":"192.168.1.20","last_seen":"2026-01-01T02:00:00Z","name":"Chủ","role":"owner"})");

  // Lan's session began at the start and has just ended, while the owner's began 2 h later and has
  // not. It is listed although idle for days, because ListSessions takes no idle limit.
  s.clock.set(kT0 + staff::kSessionLifetime + 1s);
  auto later = staff::ListSessions(*s, s.clock.get());
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].staff.id, s.owner);

  // The next sign-in sweeps sessions past their end.
  s.New(s.lan);
  // The owner's session and the new one. Without the sweep Lan's ended row would make it three.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM sessions"), 2);
}

TEST(Sessions, DeviceLabels) {
  // Labels depend on the order of tests: an iPhone also says "Mac OS X" and Android also says
  // "Linux", so the specific names must win. "Mobile" separates an Android phone from a tablet. An
  // empty user agent gets a different label from an unrecognised one.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", "iPhone"},
      {"Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)", "iPad"},
      {"Mozilla/5.0 (Linux; Android 14) Mobile Safari", "Điện thoại Android"},
      {"Mozilla/5.0 (Linux; Android 14) Safari", "Máy tính bảng Android"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "Máy tính Windows"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "Máy Mac"},
      {"Mozilla/5.0 (X11; Linux x86_64)", "Máy Linux"},
      {"curl/8.0", "Trình duyệt khác"},
      {"", "Không rõ"},
  };
  for (const auto& [ua, label] : cases) EXPECT_EQ(staff::deviceName(ua), label) << ua;
}
