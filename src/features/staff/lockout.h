#pragma once
// Wrong-PIN counting with growing locks over `auth_failures`, and the owner's approval of guarded actions.
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "features/staff/staff.h"
#include "db/store.h"

namespace brimvex::staff {

// A lock policy: after `threshold` failures the key is locked, first for `base`, doubling per
// lockout in a row up to `max`.
struct Lockout {
  int threshold = 0;
  std::chrono::seconds base{0};
  std::chrono::seconds max{0};
  // Base doubled n-1 times, capped at max.
  std::chrono::seconds Duration(int n) const;
};
inline constexpr Lockout kIPLockout{15, std::chrono::seconds(60), std::chrono::seconds(30 * 60)};
inline constexpr Lockout kStaffLockout{5, std::chrono::seconds(60), std::chrono::seconds(30 * 60)};
// The "ip:" policy for keys that begin "ip:", the staff policy for every other key.
const Lockout& policyFor(const std::string& key);

// The lock message of the PIN routes; %s is the wait text.
inline constexpr const char* kPINLockedFormat = "Nhập sai PIN quá nhiều lần, thử lại sau %s";
// kPINLockedFormat (or another format with one %s) filled with the wait text of `left`.
std::string lockedMessage(std::chrono::nanoseconds left, const std::string& format = kPINLockedFormat);

// Key forms.
std::string staffKey(int64_t id);
std::string ownerKey(int64_t askerId);
// "ip:" + host, or "" for a loopback address (the till on the server machine is never locked by address).
std::string ipKey(const std::string& host);

// Time left on the key's lock; 0 when not locked or unknown. An unreadable lock throws, so the
// attempt it guards is refused.
std::chrono::seconds AuthLocked(db::Store& s, const std::string& key, base::Time now);
// Counts one failure under the key in one transaction; returns the lock just imposed, 0 when none.
std::chrono::seconds AuthFail(db::Store& s, const std::string& key, base::Time now, const Lockout& policy);
// Forgets the key.
void AuthOK(db::Store& s, const std::string& key);

// "%d giây" under 90 s (seconds rounded up), else "%d phút" (minutes plus 0.99, cut).
std::string waitText(std::chrono::nanoseconds d);

// One PIN attempt under the lockout of its keys. The gate holds an in-process lock per key from
// construction to destruction, so the lock test, the count and the PIN comparison run as one step:
// parallel wrong PINs can never get more guesses than the policy allows. The attempt is counted as
// a failure before the PIN is compared, so a guess whose count cannot be written is never compared
// (a full disk gives no free guesses); a right PIN then clears the keys.
//
//   PINGate gate(store, {staffKey(id), ipKey(host)});
//   if (auto left = gate.pinLocked(); left.count()) -> 429 lockedMessage(left)
//   gate.countAttempt();
//   try { Authenticate(...); } catch (const Error& e) { if (!e.Is(ErrWrongPIN)) gate.uncount(); throw; }
//   gate.AuthOK();
class PINGate {
 public:
  // Empty keys are dropped.
  PINGate(db::Store& s, std::vector<std::string> keys);
  ~PINGate();
  PINGate(const PINGate&) = delete;
  PINGate& operator=(const PINGate&) = delete;

  // Longest time left over the keys; 0 when none is locked. Throws when a lock cannot be read.
  std::chrono::seconds pinLocked() const;
  // Counts this attempt as one failure under each key with its policy; throws when a count cannot
  // be written, and the PIN must then not be compared.
  void countAttempt();
  // The counted attempt failed for another reason than a wrong PIN: the keys go back to where they
  // were before countAttempt. A failure to do so is logged and leaves the count (erring closed).
  void uncount();
  // The PIN was right: forgets every key. A failure is logged and leaves the count.
  void AuthOK();

 private:
  struct Row {
    int64_t fails = 0, lockouts = 0;
    std::string locked_until, updated_at;
  };
  db::Store& s_;
  std::vector<std::string> keys_;  // sorted, unique: the order the key locks are taken in
  std::vector<std::optional<Row>> before_;  // each key's row before countAttempt; empty until then
};

// An owner's PIN, or a remote approval code beginning "RA-", authorises a guarded action; returns the
// approving owner. Every failure (also an empty code) throws ErrOwnerPIN; read errors pass through.
Staff ApproveAsOwner(db::Store& s, const std::string& code);
// A remote approval code in place of an owner's PIN; throws on any failure. Until remote approvals
// exist it throws ErrNotRemoteApproval.
Staff useRemoteApproval(db::Store& s, const std::string& code);

// The owner-approval lockout around ApproveAsOwner, under "owner:<id of the member who asks>".
//
//   OwnerPINGate gate(store, staff.id);
//   if (auto left = gate.ownerPINLocked(); left.count()) -> 429 lockedMessage(left)
//   gate.ownerPINAttempt(code);
//   try { operation(code); } catch (const std::exception& e) { gate.ownerPINResult(code, &e); throw; }
//   gate.ownerPINResult(code, nullptr);
class OwnerPINGate {
 public:
  OwnerPINGate(db::Store& s, int64_t askerId);
  std::chrono::seconds ownerPINLocked() const { return gate_.pinLocked(); }
  // Counts a non-empty code as a failure before it is compared; throws when the count cannot be
  // written (the operation must then not run).
  void ownerPINAttempt(const std::string& code);
  // With a non-empty code: an owner-PIN-required failure keeps the count; success (err null) clears
  // the key; any other failure takes the count back.
  void ownerPINResult(const std::string& code, const std::exception* err);

 private:
  PINGate gate_;
};

}  // namespace brimvex::staff
