#pragma once
// Staff members, their PIN rules and the slow hash the PINs are kept under.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"
#include "features/staff/role.h"

namespace brimvex::staff {

// A staff member as every request carries it.
struct Staff {
  int64_t id = 0;
  std::string name;
  Role role = Role::kWaiter;
  bool active = false;
};
void to_json(nlohmann::json& j, const Staff& s);
void from_json(const nlohmann::json& j, Staff& s);

// Body of the staff create and update routes; `active` absent keeps the stored value. The role stays
// text here: AddStaff and UpdateStaff refuse an unknown one after their name checks.
struct StaffInput {
  std::string name;
  std::string role;
  std::string pin;
  std::optional<bool> active;
};
void from_json(const nlohmann::json& j, StaffInput& in);

// Owners need at least this many digits in a new PIN.
inline constexpr int kOwnerPINMin = 6;
// bcrypt cost of stored PINs.
inline constexpr int kPINCost = 10;

// The role's label in audit texts ("chủ quán", "thu ngân", "phục vụ").
std::string RoleLabel(Role role);
// The role a stored or sent text names; throws UserInvalid "Vai trò không hợp lệ" for any other text.
Role roleOf(std::string_view text);
// A member from the first four columns of a row: id, name, role, active.
Staff staffRow(const db::Stmt& q);

// 4 to 8 bytes, every character a decimal digit.
bool validPIN(const std::string& pin);
// The reason a PIN is easy to guess, "" when it is not.
std::string WeakPIN(const std::string& pin);
// The sign-in warning for a PIN stored before the rules tightened, "" when none.
std::string PINWarning(Role role, const std::string& pin);
// The gate for a PIN being set: returns the warning (weak PIN of a non-owner), throws UserError.
std::string CheckNewPIN(Role role, const std::string& pin);

// bcrypt text of the PIN at cost 10; throws when hashing fails.
std::string HashPIN(const std::string& pin);
// bcrypt text of a fixed text that no PIN can equal, built once per process.
const std::string& dummyHash();


// The PIN check of sign-in, PIN confirmation and clock-in; throws ErrWrongPIN for a wrong PIN or an
// unknown or inactive id, at the cost of one bcrypt comparison either way.
Staff Authenticate(db::Store& s, int64_t id, const std::string& pin);

// Low-level insert (also used by the demo data); throws Invalid when name, role or PIN is unusable.
int64_t CreateStaff(db::Store& s, const std::string& name, const std::string& role, const std::string& pin);
// The insert inside the caller's transaction, with a PIN already hashed.
int64_t createStaffTx(db::Tx& tx, const std::string& name, const std::string& role, const std::string& pinHash);

struct AddedStaff {
  int64_t id = 0;
  std::string warning;  // PIN warning, "" when none
};
// Adds an active member with the full PIN rules; actor > 0 writes the audit row in the same
// transaction. `active` is ignored: a new member is always active.
AddedStaff AddStaff(db::Store& s, const std::string& name, const std::string& role, const std::string& pin, bool active,
                    int64_t actor);
// Changes a member; blank name, empty role, empty PIN and absent active keep the stored values.
// Enforces the last-owner rule inside the write; returns the PIN warning.
std::string UpdateStaff(db::Store& s, int64_t id, const std::string& name, const std::string& role, const std::string& pin,
                        std::optional<bool> active, int64_t actor);

// Everyone: active first, then owners, cashiers, waiters, each by name.
std::vector<Staff> AllStaff(db::Store& s);
// Active members for the sign-in screen: owners and cashiers by name, then waiters by name.
std::vector<Staff> ListStaff(db::Store& s);
// At least one active owner exists.
bool HasOwner(db::Store& s);
// The number of active owners (none means the first-run setup may still create one).
int64_t ActiveOwnerCount(db::Store& s);
// The member with this id is an owner (active or not); false for an unknown id.
bool IsOwner(db::Store& s, int64_t id);

// AuditSystem inside the caller's transaction: the actor is kept only when that staff row exists.
void auditSystemTx(db::Tx& tx, int64_t actor, const std::string& action, const nlohmann::json& detail);

}  // namespace brimvex::staff
