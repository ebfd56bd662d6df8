/*
 * Adds, changes, lists and authenticates staff members, and holds the rules their PINs must pass.
 * AddStaff and UpdateStaff compute the slow bcrypt hash before opening their write, then change
 * the row and add any audit entry inside it, so neither is kept without the other. CheckNewPIN is
 * the gate for both: it throws for a refused PIN and returns a warning for one that is only weak.
 * CreateStaff uses neither that gate nor an audit entry. SELECTs read through staffRow must start
 * with id, name, role, active.
 */
#include "features/staff/staff.h"

#include <utf8proc.h>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/errors.h"
#include "base/fold.h"
#include "base/text.h"
#include "base/time.h"
#include "db/audit.h"
#include "features/staff/errors.h"

namespace brimvex::staff {

void to_json(nlohmann::json& j, const Staff& s) {
  j = nlohmann::json{{"id", s.id}, {"name", s.name}, {"role", RoleName(s.role)}, {"active", s.active}};
}

void from_json(const nlohmann::json& j, Staff& s) {
  s.id = j.value("id", int64_t(0));
  s.name = j.value("name", std::string());
  s.role = roleOf(j.value("role", std::string()));
  s.active = j.value("active", false);
}

void from_json(const nlohmann::json& j, StaffInput& in) {
  in.name = j.value("name", std::string());
  in.role = j.value("role", std::string());
  in.pin = j.value("pin", std::string());
  in.active.reset();
  if (auto it = j.find("active"); it != j.end() && !it->is_null()) in.active = it->get<bool>();
}

std::string RoleLabel(Role role) {
  switch (role) {
    case Role::kOwner:
      return "chủ quán";
    case Role::kCashier:
      return "thu ngân";
    case Role::kWaiter:
      return "phục vụ";
  }
  return "phục vụ";
}

Role roleOf(std::string_view text) {
  if (std::optional<Role> role = ParseRole(text)) return *role;
  throw base::UserInvalid("Vai trò không hợp lệ");
}

Staff staffRow(const db::Stmt& q) { return Staff{q.Int(0), q.Text(1), roleOf(q.Text(2)), q.Int(3) != 0}; }

namespace {

std::string Format(std::string text, const std::string& arg) {
  auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

std::string Format(std::string text, int arg) {
  auto at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(arg));
  return text;
}

// The loop in WeakPIN already catches repeated digits and runs, so these are patterns it misses:
// 2580 neither repeats one digit nor steps by one.
const std::string kCommonPINs[] = {"1212",   "2580",   "0852",   "1122",   "121212", "112233", "123123",
                                   "123321", "147258", "159753", "696969", "520520", "131313"};

}  // namespace

bool validPIN(const std::string& pin) {
  if (pin.size() < 4 || pin.size() > 8) return false;
  for (size_t i = 0; i < pin.size();) {
    // NextRune moves i past the character it reads, so the loop needs no step of its own. The
    // category test accepts decimal digits of any script, not only 0 to 9.
    int32_t c = base::NextRune(pin, i);
    if (c < 0 || utf8proc_category(c) != UTF8PROC_CATEGORY_ND) return false;
  }
  return true;
}

std::string WeakPIN(const std::string& pin) {
  // With one character or none the loop below would not run and all three flags would stay true.
  if (pin.size() < 2) return "PIN quá ngắn";
  bool same = true, up = true, down = true;
  for (size_t i = 1; i < pin.size(); ++i) {
    // Neighbours are compared by byte value: 3456 keeps up true and 6543 keeps down true, but 8901
    // is no run, because the byte after 9 is not 0.
    unsigned char prev = pin[i - 1], cur = pin[i];
    same = same && pin[i] == pin[0];
    up = up && cur == static_cast<unsigned char>(prev + 1);
    down = down && cur == static_cast<unsigned char>(prev - 1);
  }
  if (same) return "PIN toàn một chữ số (như " + std::string(4, pin[0]) + ") rất dễ đoán";
  if (up || down) return "PIN là dãy số liên tiếp (như 1234) rất dễ đoán";
  for (const auto& common : kCommonPINs)
    if (pin == common) return "PIN này rất phổ biến, dễ bị đoán";
  return "";
}

std::string PINWarning(Role role, const std::string& pin) {
  // Length is reported before weakness, so an owner with 1234 is told about its 4 digits and not
  // about the run.
  if (role == Role::kOwner && pin.size() < size_t(kOwnerPINMin))
    return "PIN chủ quán chỉ có " + std::to_string(pin.size()) + " số — nên đổi sang PIN 6 số (Quản lý → Nhân viên).";
  std::string weak = WeakPIN(pin);
  if (weak.empty()) return "";
  return weak + " — nên đổi PIN (Quản lý → Nhân viên).";
}

std::string CheckNewPIN(Role role, const std::string& pin) {
  if (!validPIN(pin)) throw base::UserInvalid("PIN phải gồm 4–8 chữ số");
  // The same weakness is a warning for other staff and a refusal for owners: a waiter's 1234 is
  // accepted with a warning, while an owner's 123456 passes the length test and is then refused as
  // a run.
  if (role != Role::kOwner) return WeakPIN(pin);
  if (pin.size() <= size_t(kOwnerPINMin - 1))
    throw base::UserInvalid(Format("PIN chủ quán cần ít nhất %d chữ số", kOwnerPINMin));
  if (std::string weak = WeakPIN(pin); !weak.empty())
    throw base::UserInvalid(Format("%s — chọn PIN khác cho chủ quán", weak));
  return "";
}

std::string HashPIN(const std::string& pin) { return base::BcryptHash(pin, kPINCost); }

// Made at the same cost as stored PINs, so comparing against it takes about as long as against a
// real one.
const std::string& dummyHash() {
  // Holds letters, so no PIN can ever match it.
  static const std::string hash = base::BcryptHash("brimvex: no such staff member", kPINCost);
  return hash;
}

Staff Authenticate(db::Store& s, int64_t id, const std::string& pin) {
  struct Row {
    Staff staff;
    std::string hash;
  };
  std::optional<Row> row = s.Read([&](db::Reader& r) -> std::optional<Row> {
    db::Stmt q = r.Query("SELECT id, name, role, active, pin_hash FROM staff WHERE id=? AND active=1", id);
    if (!q.Next()) return std::nullopt;
    return Row{staffRow(q), q.Text(4)};
  });
  // The comparison runs outside the store lock: it takes tens of milliseconds.
  if (!row) {
    // The result is dropped: the time spent keeps a quick refusal from showing which ids exist.
    base::BcryptMatch(dummyHash(), pin);
    throw base::Error(staff::ErrWrongPIN);
  }
  if (!base::BcryptMatch(row->hash, pin)) throw base::Error(staff::ErrWrongPIN);
  return row->staff;
}

int64_t createStaffTx(db::Tx& tx, const std::string& name, const std::string& role, const std::string& pinHash) {
  // Only the presence of a hash can be checked here, so callers must apply the PIN rules before
  // hashing.
  if (name.empty() || !ParseRole(role) || pinHash.empty())
    throw base::Invalid("name, role and a 4–8 digit PIN are required");
  tx.Exec("INSERT INTO staff(name, role, pin_hash, created_at) VALUES(?,?,?,?)", name, role, pinHash,
          base::ts(tx.store.now()));
  return tx.LastInsertId();
}

int64_t CreateStaff(db::Store& s, const std::string& name, const std::string& role, const std::string& pin) {
  if (name.empty() || !validPIN(pin) || !ParseRole(role))
    throw base::Invalid("name, role and a 4–8 digit PIN are required");
  std::string hash = HashPIN(pin);
  return s.Write([&](db::Tx& tx) { return createStaffTx(tx, name, role, hash); });
}

void auditSystemTx(db::Tx& tx, int64_t actor, const std::string& action, const nlohmann::json& detail) {
  int64_t who = 0;
  if (actor > 0 && tx.QueryInt("SELECT id FROM staff WHERE id=?", actor)) who = actor;
  db::auditTx(tx, who, std::nullopt, action, 0, detail);
}

AddedStaff AddStaff(db::Store& s, const std::string& name, const std::string& role, const std::string& pin, bool,
                    int64_t actor) {
  std::string clean = base::CleanName(name, "tên nhân viên");
  // Parsed before the PIN check because the rules depend on the role, and before hashing so that a
  // bad role costs no bcrypt.
  Role parsed = roleOf(role);
  AddedStaff out;
  out.warning = CheckNewPIN(parsed, pin);
  std::string hash = HashPIN(pin);
  out.id = s.Write([&](db::Tx& tx) {
    int64_t id = createStaffTx(tx, clean, role, hash);
    if (actor > 0)
      auditSystemTx(tx, actor, "staff",
                    {{"event", "add"},
                     {"summary", "Thêm nhân viên " + clean + " (" + RoleLabel(parsed) + ")"},
                     {"staff_id", id}});
    return id;
  });
  return out;
}

std::string UpdateStaff(db::Store& s, int64_t id, const std::string& name, const std::string& role, const std::string& pin,
                        std::optional<bool> active, int64_t actor) {
  // Hash before taking the store lock; a PIN the checks below refuse is simply not used.
  std::string hash;
  // An invalid PIN leaves hash empty; CheckNewPIN throws for it before the UPDATE could store
  // that.
  if (!pin.empty() && validPIN(pin)) hash = HashPIN(pin);

  // Every check reads the row inside the write, so the last-owner count and the update see the
  // same state even when two owners change each other at once.
  return s.Write([&](db::Tx& tx) {
    Staff old;
    {
      db::Stmt q = tx.Query("SELECT id, name, role, active FROM staff WHERE id=?", id);
      if (!q.Next()) throw base::Error(base::ErrNotFound);
      old = staffRow(q);
    }
    std::string newName = base::TrimSpace(name).empty() ? old.name : base::CleanName(name, "tên nhân viên");
    Role newRole = role.empty() ? old.role : roleOf(role);
    std::string roleText(RoleName(newRole));
    bool newActive = active.value_or(old.active);

    // Applies only when an active owner would stop being one. The count still includes this
    // member, so fewer than 2 means nobody else is left: of two active owners one can be demoted,
    // then the count is 1 and the other is refused.
    if (old.role == Role::kOwner && old.active && !(newRole == Role::kOwner && newActive)) {
      int64_t owners = tx.QueryInt("SELECT COUNT(*) FROM staff WHERE role='owner' AND active=1").value_or(0);
      if (owners < 2) throw base::UserInvalid("Phải còn ít nhất một chủ quán đang hoạt động");
    }

    std::string warning;
    if (!pin.empty()) {
      // Judged by the new role: a cashier promoted with a 4-digit PIN meets the owner's 6-digit
      // rule.
      warning = CheckNewPIN(newRole, pin);
      tx.Exec("UPDATE staff SET name=?, role=?, active=?, pin_hash=? WHERE id=?", newName, roleText, newActive, hash,
              id);
    } else {
      // The stored hash cannot show how long or weak the old PIN is, so a promotion needs a new
      // one.
      if (newRole == Role::kOwner && old.role != Role::kOwner)
        throw base::UserInvalid(Format("Đặt PIN mới (ít nhất %d số) khi chuyển thành chủ quán", kOwnerPINMin));
      tx.Exec("UPDATE staff SET name=?, role=?, active=? WHERE id=?", newName, roleText, newActive, id);
    }

    std::vector<std::string> changes;
    if (newName != old.name) changes.push_back("tên");
    if (newRole != old.role) changes.push_back("vai trò → " + RoleLabel(newRole));
    if (newActive && !old.active) changes.push_back("kích hoạt lại");
    if (!newActive && old.active) changes.push_back("ngừng hoạt động");
    // Records that a PIN was set, never the PIN itself.
    if (!pin.empty()) changes.push_back("đổi PIN");
    std::string joined;
    for (const auto& c : changes) joined += (joined.empty() ? "" : ", ") + c;
    // Written even if nothing changed, in which case the summary ends after the colon.
    auditSystemTx(tx, actor, "staff",
                  {{"event", "update"}, {"summary", "Sửa nhân viên " + newName + ": " + joined}, {"staff_id", id}});
    return warning;
  });
}

namespace {

std::vector<Staff> StaffList(db::Store& s, const char* sql) {
  return s.Read([&](db::Reader& r) {
    std::vector<Staff> out;
    db::Stmt q = r.Query(sql);
    while (q.Next()) out.push_back(staffRow(q));
    return out;
  });
}

}  // namespace

std::vector<Staff> AllStaff(db::Store& s) {
  // Each comparison yields 0 or 1 and 0 sorts first: owners give 0,0, cashiers 0,1 and waiters
  // 1,0, which puts them in that order.
  return StaffList(s,
                   "SELECT id, name, role, active FROM staff "
                   "ORDER BY active DESC, role='waiter', role='cashier', name");
}

std::vector<Staff> ListStaff(db::Store& s) {
  // With only the waiter test, owners and cashiers both give 0 and mix by name.
  return StaffList(s, "SELECT id, name, role, active FROM staff WHERE active=1 ORDER BY role='waiter', name");
}

bool HasOwner(db::Store& s) { return ActiveOwnerCount(s) > 0; }

int64_t ActiveOwnerCount(db::Store& s) {
  return s.Read([](db::Reader& r) {
    return r.QueryInt("SELECT COUNT(*) FROM staff WHERE role='owner' AND active=1").value_or(0);
  });
}

bool IsOwner(db::Store& s, int64_t id) {
  return s.Read([&](db::Reader& r) { return r.QueryInt("SELECT 1 FROM staff WHERE id=? AND role='owner'", id); })
      .has_value();
}

}  // namespace brimvex::staff
