/*
 * Checks the staff rules against a test store: PIN strength, names, sign-in, adding and editing
 * members, list order, role texts and the shift opened at sign-in. StaffStore gives each test a
 * store and a fake clock, with SQL helpers that set up states the staff functions would refuse and
 * read back what they wrote. UserMessage turns a refusal into its text so that it can be compared
 * exactly. Many tests look at the rows after a refusal or failure, because a change and its audit
 * row must be stored together or not at all.
 */
#include <gtest/gtest.h>

#include <latch>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/errors.h"
#include "features/shifts/shifts.h"
#include "features/staff/signin_shift.h"
#include "features/staff/errors.h"
#include "base/fold.h"
#include "features/staff/staff.h"
#include "testkit/clock.h"
#include "testkit/testkit.h"

using namespace brimvex;
using staff::Role;

namespace {

struct StaffStore : testkit::TestStore {
  testkit::FakeClock clock{base::TimePoint(std::chrono::seconds(1'767'225'600))};  // 2026-01-01T00:00:00Z
  StaffStore() { store->SetClock(clock); }

  int64_t Count(const std::string& sql) {
    return store->Read([&](db::Reader& r) { return r.QueryInt(sql).value_or(-1); });
  }
  std::string Text(const std::string& sql) {
    // Takes no bound arguments, so callers paste numeric ids into the text. A query without a
    // result gives an empty string.
    return store->Read([&](db::Reader& r) { return r.QueryText(sql).value_or(""); });
  }
  void Sql(const std::string& sql) {
    store->Write([&](db::Tx& tx) { tx.ExecScript(sql); });
  }
  // Every later audit insert fails, as a full disk or a broken trigger would make it.
  void BreakAudit() {
    // Nothing drops the trigger again, so call this only after the last audited write that has to
    // succeed.
    Sql("CREATE TRIGGER audit_fail BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit broken'); END;");
  }
  std::string LastSummary() {
    // The highest id is the newest row, so this reads the summary of the latest audited action.
    return nlohmann::json::parse(Text("SELECT detail FROM audit_log ORDER BY id DESC LIMIT 1"))["summary"];
  }
};

// Catches only user errors; anything else escapes and fails the test. The placeholder matches no
// expected message, so a call that wrongly succeeds shows up in the comparison.
std::string UserMessage(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const base::UserError& e) {
    return e.Msg();
  }
  return "(no user error)";
}

}  // namespace

TEST(PINRules, NewPINsFollowTheRoleRules) {
  // An empty error means the PIN is accepted, and warning then holds the advice, if there is any.
  // A row with an error never reaches the warning check.
  struct Case {
    Role role;
    std::string pin, warning, error;
  };
  const std::string seq = "PIN là dãy số liên tiếp (như 1234) rất dễ đoán";
  const std::string digits = "PIN phải gồm 4–8 chữ số";
  // The same weakness warns staff but stops an owner: a falling run such as 9876 passes for a
  // cashier, while 654321 is refused for an owner. The repeated-digit text quotes four of the
  // digit used, so 999999 reads as 9999, whereas the sequence text always quotes 1234. Spaces are
  // not trimmed, so " 4826" fails the digit rule.
  std::vector<Case> cases = {
      {Role::kWaiter, "4826", "", ""},
      {Role::kWaiter, "1234", seq, ""},
      {Role::kCashier, "9876", seq, ""},
      {Role::kWaiter, "7777", "PIN toàn một chữ số (như 7777) rất dễ đoán", ""},
      {Role::kCashier, "2580", "PIN này rất phổ biến, dễ bị đoán", ""},
      {Role::kWaiter, "48261937", "", ""},
      {Role::kWaiter, "12a4", "", digits},
      {Role::kWaiter, "123", "", digits},
      {Role::kWaiter, "123456789", "", digits},
      {Role::kWaiter, "", "", digits},
      {Role::kWaiter, " 4826", "", digits},
      {Role::kOwner, "48261", "", "PIN chủ quán cần ít nhất 6 chữ số"},
      {Role::kOwner, "4826", "", "PIN chủ quán cần ít nhất 6 chữ số"},
      {Role::kOwner, "123123", "", "PIN này rất phổ biến, dễ bị đoán — chọn PIN khác cho chủ quán"},
      {Role::kOwner, "654321", "", seq + " — chọn PIN khác cho chủ quán"},
      {Role::kOwner, "999999", "", "PIN toàn một chữ số (như 9999) rất dễ đoán — chọn PIN khác cho chủ quán"},
      {Role::kOwner, "482619", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(staff::RoleName(c.role)) + " " + c.pin);
    // Picks between the two outcomes: the returned warning, or the text of the thrown error.
    if (c.error.empty()) {
      EXPECT_EQ(staff::CheckNewPIN(c.role, c.pin), c.warning);
    } else {
      EXPECT_EQ(UserMessage([&] { staff::CheckNewPIN(c.role, c.pin); }), c.error);
    }
  }
}

TEST(PINRules, ValidityAndWeaknessEdges) {
  // Validity covers only digits and length. This PIN is weak, but weakness is judged separately.
  EXPECT_TRUE(staff::validPIN("0000"));
  EXPECT_TRUE(staff::validPIN("٤٨٢٦"));  // Arabic-Indic digits, 8 bytes: any script's decimal digits pass
  // The length limit counts bytes, not characters: five of these digits at two bytes each exceed
  // 8.
  EXPECT_FALSE(staff::validPIN("٤٨٢٦٣"));  // 10 bytes
  // A byte that is not valid UTF-8 makes the PIN invalid. The literal is split so that the 4 is
  // not read as part of the hex escape.
  EXPECT_FALSE(staff::validPIN("12\xff" "4"));
  // WeakPIN can be called without a validity check first, so it has its own answer for text that
  // is too short.
  EXPECT_EQ(staff::WeakPIN("1"), "PIN quá ngắn");
  EXPECT_EQ(staff::WeakPIN("0852"), "PIN này rất phổ biến, dễ bị đoán");
  EXPECT_EQ(staff::WeakPIN("4826"), "");
}

TEST(PINRules, SignInWarnings) {
  struct Case {
    Role role;
    std::string pin, warning;
  };
  // These texts advise at sign-in and refuse nothing. An owner PIN of 4826, which CheckNewPIN
  // would reject, gets a hint that names its length. With six digits the length hint gives way to
  // the weakness text, and a sound PIN gives an empty string.
  std::vector<Case> cases = {
      {Role::kOwner, "4826", "PIN chủ quán chỉ có 4 số — nên đổi sang PIN 6 số (Quản lý → Nhân viên)."},
      {Role::kOwner, "48261", "PIN chủ quán chỉ có 5 số — nên đổi sang PIN 6 số (Quản lý → Nhân viên)."},
      {Role::kOwner, "482619", ""},
      {Role::kOwner, "123456", "PIN là dãy số liên tiếp (như 1234) rất dễ đoán — nên đổi PIN (Quản lý → Nhân viên)."},
      {Role::kWaiter, "1111", "PIN toàn một chữ số (như 1111) rất dễ đoán — nên đổi PIN (Quản lý → Nhân viên)."},
      {Role::kCashier, "4826", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(staff::PINWarning(c.role, c.pin), c.warning) << staff::RoleName(c.role) << " " << c.pin;
}

TEST(StaffNames, CleanedAndLimited) {
  // Tabs and no-break spaces count as blanks too: runs shrink to one space and the ends are
  // trimmed.
  EXPECT_EQ(base::CleanName("  Lan \t  Anh\u00a0 ", "tên nhân viên"), "Lan Anh");
  // An ideographic space is also blank, so nothing is left of this name.
  EXPECT_EQ(UserMessage([] { base::CleanName(" \u3000 ", "tên nhân viên"); }), "Nhập tên tên nhân viên");
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "ạ";  // 80 code points, 240 bytes
  EXPECT_EQ(base::CleanName(eighty, "x"), eighty);
  // The 81st character is refused. Since 240 bytes passed just above, the limit counts code
  // points.
  EXPECT_EQ(UserMessage([&] { base::CleanName(eighty + "a", "tên nhân viên"); }),
            "Tên tên nhân viên quá dài (tối đa 80 ký tự)");
}

TEST(Authenticate, RightWrongUnknownInactive) {
  StaffStore s;
  int64_t lan = staff::CreateStaff(*s, "Lan", "cashier", "4826");
  int64_t old = staff::CreateStaff(*s, "Cũ", "waiter", "5937");
  // The member is created active and then switched off, so the stored PIN is right and only the
  // flag can cause the refusal.
  s.Sql("UPDATE staff SET active=0 WHERE id=" + std::to_string(old));

  staff::Staff got = staff::Authenticate(*s, lan, "4826");
  EXPECT_EQ(got.id, lan);
  EXPECT_EQ(got.name, "Lan");
  EXPECT_EQ(got.role, staff::Role::kCashier);
  EXPECT_TRUE(got.active);

  // True only for ErrWrongPIN; success or another base error gives false. Wrong PIN, inactive
  // member and unknown id must all end in this one error, so a caller cannot tell them apart.
  auto wrong = [&](int64_t id, const std::string& pin) {
    try {
      staff::Authenticate(*s, id, pin);
    } catch (const base::Error& e) {
      return e.Is(staff::ErrWrongPIN);
    }
    return false;
  };
  EXPECT_TRUE(wrong(lan, "4827"));
  // The explicit length of 6 keeps the NUL and the 9 in the string. Without it the text would end
  // at the NUL and be the correct PIN.
  EXPECT_TRUE(wrong(lan, std::string("4826\0" "9", 6)));  // a NUL must not cut the compared text
  EXPECT_TRUE(wrong(old, "5937"));                       // inactive
  EXPECT_TRUE(wrong(9999, "4826"));                      // unknown

  std::string hash = s.Text("SELECT pin_hash FROM staff WHERE id=" + std::to_string(lan));
  // The prefix marks bcrypt at cost 10. The PIN's digits must not appear in the stored text.
  EXPECT_EQ(hash.rfind("$2b$10$", 0), 0u) << hash;
  EXPECT_EQ(hash.find("4826"), std::string::npos);
  // The dummy hash has the same cost, so comparing a PIN with it takes about as much work as with
  // a real one.
  EXPECT_EQ(staff::dummyHash().rfind("$2b$10$", 0), 0u);
}

TEST(CreateStaff, RefusesUnusableInput) {
  StaffStore s;
  // One bad field per row: an empty name, an unknown role, a PIN of two digits. CreateStaff
  // answers all three with the same general ErrInvalid, whereas AddStaff names the problem to the
  // user.
  for (auto [name, role, pin] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"", "waiter", "4826"}, {"An", "boss", "4826"}, {"An", "waiter", "48"}}) {
    try {
      staff::CreateStaff(*s, name, role, pin);
      // Reached only if nothing was thrown, which means that the bad input was accepted.
      ADD_FAILURE() << name << "/" << role << "/" << pin;
    } catch (const base::Error& e) {
      EXPECT_TRUE(e.Is(base::ErrInvalid));
      EXPECT_STREQ(e.what(), "invalid input: name, role and a 4–8 digit PIN are required");
    }
  }
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM staff"), 0);
}

TEST(AddStaff, ChecksRulesAndAuditsInTheSameTransaction) {
  StaffStore s;
  int64_t owner = staff::CreateStaff(*s, "Chủ", "owner", "482619");

  // A weak PIN does not stop a waiter from being added; its warning is returned with the new id.
  staff::AddedStaff a = staff::AddStaff(*s, "  Minh   Tú ", "waiter", "1234", false, owner);
  EXPECT_EQ(a.warning, "PIN là dãy số liên tiếp (như 1234) rất dễ đoán");
  EXPECT_EQ(s.Text("SELECT name FROM staff WHERE id=" + std::to_string(a.id)), "Minh Tú");
  EXPECT_EQ(s.Count("SELECT active FROM staff WHERE id=" + std::to_string(a.id)), 1);
  // The audit text uses the cleaned name and the Vietnamese word for the role, not the stored role
  // text.
  EXPECT_EQ(s.LastSummary(), "Thêm nhân viên Minh Tú (phục vụ)");
  EXPECT_EQ(s.Count("SELECT staff_id FROM audit_log WHERE action='staff'"), owner);
  auto detail = nlohmann::json::parse(s.Text("SELECT detail FROM audit_log ORDER BY id DESC LIMIT 1"));
  EXPECT_EQ(detail["event"], "add");
  EXPECT_EQ(detail["staff_id"], a.id);

  // 1234 breaks two owner rules, and the length is the one reported.
  EXPECT_EQ(UserMessage([&] { staff::AddStaff(*s, "Hà", "owner", "1234", true, owner); }),
            "PIN chủ quán cần ít nhất 6 chữ số");
  EXPECT_EQ(UserMessage([&] { staff::AddStaff(*s, "Hà", "boss", "4826", true, owner); }), "Vai trò không hợp lệ");
  EXPECT_EQ(UserMessage([&] { staff::AddStaff(*s, "  ", "waiter", "4826", true, owner); }), "Nhập tên tên nhân viên");

  // The first-run wizard passes no actor and writes no row here.
  int64_t rows = s.Count("SELECT COUNT(*) FROM audit_log");
  // An actor of 0 is what turns the audit row off.
  staff::AddStaff(*s, "Hà", "cashier", "5937", true, 0);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM audit_log"), rows);

  // A failing audit write undoes the insert.
  int64_t members = s.Count("SELECT COUNT(*) FROM staff");
  s.BreakAudit();
  // The error reaches the caller as DbError, not as a message for the user, and the member count
  // shows that the insert did not survive.
  EXPECT_THROW(staff::AddStaff(*s, "Bảo", "waiter", "5937", true, owner), db::DbError);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM staff"), members);
}

TEST(UpdateStaff, ChangesAreListedInTheAuditSummary) {
  StaffStore s;
  int64_t owner = staff::CreateStaff(*s, "Chủ", "owner", "482619");
  int64_t lan = staff::CreateStaff(*s, "Lan", "waiter", "4826");

  // Changes all four properties at once. The summary lists them in a fixed order: name, role,
  // active state, PIN. It uses the new name and never shows the PIN.
  EXPECT_EQ(staff::UpdateStaff(*s, lan, "Lan Anh", "cashier", "1111", false, owner),
            "PIN toàn một chữ số (như 1111) rất dễ đoán");
  EXPECT_EQ(s.LastSummary(), "Sửa nhân viên Lan Anh: tên, vai trò → thu ngân, ngừng hoạt động, đổi PIN");
  EXPECT_EQ(s.Text("SELECT role || active FROM staff WHERE id=" + std::to_string(lan)), "cashier0");

  // Empty strings leave name, role and PIN alone, so only the active flag changes.
  staff::UpdateStaff(*s, lan, "", "", "", true, owner);
  EXPECT_EQ(s.LastSummary(), "Sửa nhân viên Lan Anh: kích hoạt lại");
  // Shows both that the member can sign in again and that the PIN 1111 set before the deactivation
  // was kept.
  EXPECT_NO_THROW(staff::Authenticate(*s, lan, "1111"));

  // Blank name, no role, no PIN, no active: the row stays, the audit row is still written.
  std::string before = s.Text("SELECT name || role || active || pin_hash FROM staff WHERE id=" + std::to_string(lan));
  int64_t rows = s.Count("SELECT COUNT(*) FROM audit_log");
  // nullopt means "leave as it is", which differs from false. A name of blanks is treated as
  // absent here, although AddStaff refuses it.
  EXPECT_EQ(staff::UpdateStaff(*s, lan, "   ", "", "", std::nullopt, owner), "");
  EXPECT_EQ(s.Text("SELECT name || role || active || pin_hash FROM staff WHERE id=" + std::to_string(lan)), before);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM audit_log"), rows + 1);
  EXPECT_EQ(s.LastSummary(), "Sửa nhân viên Lan Anh: ");

  try {
    staff::UpdateStaff(*s, 9999, "X", "", "", std::nullopt, owner);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_TRUE(e.Is(base::ErrNotFound));
  }
  EXPECT_EQ(UserMessage([&] { staff::UpdateStaff(*s, lan, "", "chef", "", std::nullopt, owner); }), "Vai trò không hợp lệ");
}

TEST(UpdateStaff, LastOwnerAndPromotionRules) {
  StaffStore s;
  int64_t a = staff::CreateStaff(*s, "An", "owner", "482619");
  int64_t w = staff::CreateStaff(*s, "Lan", "waiter", "4826");
  const std::string last = "Phải còn ít nhất một chủ quán đang hoạt động";

  // An is the only owner so far, so neither deactivation nor a lower role may go through.
  EXPECT_EQ(UserMessage([&] { staff::UpdateStaff(*s, a, "", "", "", false, a); }), last);
  EXPECT_EQ(UserMessage([&] { staff::UpdateStaff(*s, a, "", "cashier", "", std::nullopt, a); }), last);
  // A waiter's PIN may be too short for an owner and only its hash is stored, so a promotion has
  // to bring a new one.
  EXPECT_EQ(UserMessage([&] { staff::UpdateStaff(*s, w, "", "owner", "", std::nullopt, a); }),
            "Đặt PIN mới (ít nhất 6 số) khi chuyển thành chủ quán");
  // A promotion checks the PIN against the owner rules.
  EXPECT_EQ(UserMessage([&] { staff::UpdateStaff(*s, w, "", "owner", "4826", std::nullopt, a); }),
            "PIN chủ quán cần ít nhất 6 chữ số");
  EXPECT_TRUE(staff::HasOwner(*s));

  // With a six-digit PIN the promotion succeeds and there are two active owners.
  staff::UpdateStaff(*s, w, "", "owner", "593716", std::nullopt, a);
  staff::UpdateStaff(*s, a, "", "", "", false, w);  // two owners: one may go
  EXPECT_TRUE(staff::HasOwner(*s));
  // An is inactive now, which makes Lan the last active owner. The rule follows the current state,
  // not who was the owner first.
  EXPECT_EQ(UserMessage([&] { staff::UpdateStaff(*s, w, "", "waiter", "", std::nullopt, w); }), last);
}

TEST(UpdateStaff, TwoOwnersDemotingEachOtherAtOnceLeaveOne) {
  StaffStore s;
  int64_t a = staff::CreateStaff(*s, "An", "owner", "482619");
  int64_t b = staff::CreateStaff(*s, "Bình", "owner", "593716");
  // Repeated because a single round might happen to run the two updates one after the other.
  for (int round = 0; round < 20; ++round) {
    // Restores both owners, since the previous round left one of them a cashier.
    s.Sql("UPDATE staff SET role='owner', active=1");
    // Holds each thread until both have arrived, so that the two updates overlap as much as
    // possible.
    std::latch start(2);
    std::atomic<int> refused = 0;
    auto demote = [&](int64_t who, int64_t other) {
      start.arrive_and_wait();
      try {
        staff::UpdateStaff(*s, other, "", "cashier", "", std::nullopt, who);
      } catch (const base::UserError&) {
        ++refused;
      }
    };
    std::thread t1(demote, a, b), t2(demote, b, a);
    // Both joins come before the assertions: an ASSERT returns at once, and destroying a thread
    // that is not joined terminates the program.
    t1.join();
    t2.join();
    // The count of owners and the write must be one step. If both updates counted two owners
    // before either wrote, both would pass and none would be left.
    ASSERT_EQ(s.Count("SELECT COUNT(*) FROM staff WHERE role='owner' AND active=1"), 1) << "round " << round;
    ASSERT_EQ(refused.load(), 1);
  }
}

TEST(UpdateStaff, FailingAuditUndoesTheChange) {
  StaffStore s;
  int64_t owner = staff::CreateStaff(*s, "Chủ", "owner", "482619");
  int64_t lan = staff::CreateStaff(*s, "Lan", "waiter", "4826");
  s.BreakAudit();
  // Touches name, role, PIN and active state, so a partial rollback would show in one of the two
  // checks below.
  EXPECT_THROW(staff::UpdateStaff(*s, lan, "Lan Anh", "cashier", "5937", false, owner), db::DbError);
  EXPECT_EQ(s.Text("SELECT name || role || active FROM staff WHERE id=" + std::to_string(lan)), "Lanwaiter1");
  // The old PIN still works, so the new hash was rolled back as well.
  EXPECT_NO_THROW(staff::Authenticate(*s, lan, "4826"));
}

TEST(StaffLists, OrderAndOwnerPresence) {
  StaffStore s;
  EXPECT_FALSE(staff::HasOwner(*s));
  EXPECT_EQ(staff::ActiveOwnerCount(*s), 0);
  // CreateStaff applies only the 4–8 digit rule, which is why owners can be given a four-digit PIN
  // here.
  for (auto [name, role] : std::vector<std::pair<std::string, std::string>>{
           {"Vy", "waiter"}, {"Bảo", "cashier"}, {"Tâm", "owner"}, {"An", "waiter"}, {"Chi", "cashier"},
           {"Dũng", "owner"}})
    staff::CreateStaff(*s, name, role, "4826");
  s.Sql("UPDATE staff SET active=0 WHERE name IN ('Chi','Dũng')");

  auto names = [](const std::vector<staff::Staff>& list) {
    std::string out;
    // A trailing "-" marks an inactive member, so one string shows both order and state.
    for (const auto& m : list) out += m.name + (m.active ? "" : "-") + " ";
    return out;
  };
  // Active members come first, then the order is owner, cashier, waiter, then by name. The
  // inactive pair follows the same role order: Dũng the owner before Chi the cashier.
  EXPECT_EQ(names(staff::AllStaff(*s)), "Tâm Bảo An Vy Dũng- Chi- ");
  // ListStaff leaves out inactive members and puts the cashier ahead of the owner, unlike
  // AllStaff.
  EXPECT_EQ(names(staff::ListStaff(*s)), "Bảo Tâm An Vy ");
  EXPECT_TRUE(staff::HasOwner(*s));
  EXPECT_EQ(staff::ActiveOwnerCount(*s), 1);  // Dũng is no longer active
  // The exact text shows that neither the PIN nor its hash is part of a member's JSON.
  EXPECT_EQ(nlohmann::json(staff::ListStaff(*s)[0]).dump(), R"({"active":true,"id":2,"name":"Bảo","role":"cashier"})");
}

TEST(StaffInput, ActiveAbsentStaysUnset) {
  auto in = nlohmann::json::parse(R"({"name":"Lan","role":"waiter","pin":"4826"})").get<staff::StaffInput>();
  EXPECT_EQ(in.name, "Lan");
  // An absent flag must not turn into false, or an update that sends only a name would deactivate
  // the member.
  EXPECT_FALSE(in.active.has_value());
  EXPECT_EQ(nlohmann::json::parse(R"({"active":false})").get<staff::StaffInput>().active, std::optional<bool>(false));
}

TEST(Roles, OnlyTheThreeExactTextsAndAStrayStoredOneIsRefused) {
  for (Role r : {Role::kWaiter, Role::kCashier, Role::kOwner}) EXPECT_EQ(staff::ParseRole(staff::RoleName(r)), r);
  // Matching is exact: a capital letter or a trailing space is enough to be refused.
  for (const char* text : {"", "Owner", "owner ", "chef"}) EXPECT_FALSE(staff::ParseRole(text)) << text;

  // The table's check keeps such a text out; a row that has one anyway signs nobody in.
  StaffStore s;
  int64_t lan = staff::CreateStaff(*s, "Lan", "cashier", "4826");
  // The table's check is off only for this one update, so later writes are checked again.
  s.Sql("PRAGMA ignore_check_constraints=ON; UPDATE staff SET role='chef' WHERE id=" + std::to_string(lan) +
        "; PRAGMA ignore_check_constraints=OFF;");
  // The PIN is right, so it is the unreadable role that stops the sign-in, with its own message
  // instead of the wrong-PIN error.
  EXPECT_EQ(UserMessage([&] { staff::Authenticate(*s, lan, "4826"); }), "Vai trò không hợp lệ");
  // One such row makes the whole list fail; it is not skipped.
  EXPECT_EQ(UserMessage([&] { staff::ListStaff(*s); }), "Vai trò không hợp lệ");
}

TEST(SignInShift, OpensOneShiftAndReusesIt) {
  StaffStore s;
  int64_t lan = staff::CreateStaff(*s, "Lan", "cashier", "4826");
  // With no shift yet, LastShift returns an empty optional while CurrentShift throws ErrNotFound.
  EXPECT_FALSE(staff::LastShift(*s).has_value());
  try {
    shifts::CurrentShift(*s);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_TRUE(e.Is(base::ErrNotFound));
  }
  int64_t id = shifts::OpenShiftAtSignIn(*s, lan);
  EXPECT_EQ(shifts::CurrentShift(*s), id);
  // While a shift is open, a further sign-in gets the same id back.
  EXPECT_EQ(shifts::OpenShiftAtSignIn(*s, lan), id);
  EXPECT_EQ(s.Text("SELECT opened_at || '/' || opening_cash FROM shifts"), "2026-01-01T00:00:00Z/0");
  // The count of 1 proves that the second call wrote no audit row of its own.
  EXPECT_EQ(s.Text("SELECT COUNT(*) || ' by ' || staff_id FROM audit_log WHERE action='shift_open'"),
            "1 by " + std::to_string(lan));
  // Closed by SQL, so the next sign-in finds no open shift.
  s.Sql("UPDATE shifts SET closed_at='2026-01-01T08:00:00Z'");
  auto closed = staff::LastShift(*s);
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(closed->opened_at, "2026-01-01T00:00:00Z");
  EXPECT_EQ(closed->closed_at, std::optional<std::string>("2026-01-01T08:00:00Z"));
  // Nine hours after the start gives the 09:00 opening time expected below, an hour after the
  // close.
  s.clock.advance(std::chrono::hours(9));
  int64_t next = shifts::OpenShiftAtSignIn(*s, lan);
  EXPECT_NE(next, id);
  EXPECT_EQ(shifts::CurrentShift(*s), next);
  // The sign-in screen shows the newest shift, still open.
  auto open = staff::LastShift(*s);
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->opened_at, "2026-01-01T09:00:00Z");
  EXPECT_FALSE(open->closed_at.has_value());
}
