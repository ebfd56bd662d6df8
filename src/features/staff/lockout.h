#pragma once
// Wrong-PIN counting with growing locks over `auth_failures`, and the owner's approval of guarded actions.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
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

// Key forms. A device is its source address.
std::string staffKey(int64_t id);
std::string ownerKey(int64_t askerId);
// A member's PINs typed on one device: a device guessing a member locks itself, not the member.
std::string deviceMemberKey(int64_t id, const std::string& host);
// Every owner's PIN typed on one device (sign-in, approvals, kiosk exit): the device's own allowance.
std::string ownerDeviceKey(const std::string& host);
// "ip:" + host, or "" for the server machine itself (127.0.0.1, ::1), which is never locked by
// address; other loopback addresses count as devices of their own.
std::string ipKey(const std::string& host);
// Every owner-PIN check counts under this one key too, whoever asks and from wherever: the shop's
// bounded allowance of owner-PIN guesses. Its lock refuses only devices that have guessed wrongly.
inline constexpr const char* kOwnerPINKey = "owner:shop";

// A key shared by many devices. Every attempt counts under it, but its lock refuses an attempt only
// while `guard` has a failure row (the device has guessed wrongly), so strangers spending it never
// lock out a device that has not; an empty guard always applies the lock. A right PIN leaves it:
// the allowance comes back with time only.
struct SharedKey {
  std::string key, guard;
};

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
// (a full disk gives no free guesses); a right PIN then clears the keys. checkPIN runs these steps.
class PINGate {
 public:
  // Empty keys are dropped; an empty shared key is none.
  PINGate(db::Store& s, std::vector<std::string> keys, SharedKey shared = {});
  ~PINGate();
  PINGate(const PINGate&) = delete;
  PINGate& operator=(const PINGate&) = delete;

  // Longest time left over the keys and the shared key where it applies; 0 when none is locked.
  // Throws when a lock cannot be read.
  std::chrono::seconds pinLocked() const;
  // Counts this attempt as one failure under each key with its policy; throws when a count cannot
  // be written, and the PIN must then not be compared.
  void countAttempt();
  // The counted attempt failed for another reason than a wrong PIN: the keys go back to where they
  // were before countAttempt. A failure to do so is logged and leaves the count (erring closed).
  void uncount();
  // The PIN was right: forgets every key and takes back this attempt's count of the shared one. A
  // failure is logged and leaves the count.
  void AuthOK();

 private:
  struct Row {
    int64_t fails = 0, lockouts = 0;
    std::string locked_until, updated_at;
  };
  // Writes key i back to its row before countAttempt.
  void restore(db::Tx& tx, size_t i) const;

  db::Store& s_;
  std::vector<std::string> own_;   // the caller's keys, cleared by a right PIN
  SharedKey shared_;
  std::vector<std::string> keys_;  // own and shared, sorted, unique: the order the key locks are taken in
  std::vector<std::optional<Row>> before_;  // each key's row before countAttempt; empty until then
};

// The one PIN comparison under the lockout of the keys (empty ones dropped). While any key is
// locked, check is not called and the time left comes back. Otherwise the attempt is counted and
// check compares: when it throws `wrong` the count stays and the error goes on, any other error
// takes the count back and goes on, and a return clears every key and gives 0.
std::chrono::seconds checkPIN(db::Store& s, std::vector<std::string> keys, const std::function<void()>& check,
                              const base::ErrorKind& wrong, SharedKey shared = {});
// Longest time left over the keys and the shared key where it applies, without taking the gate:
// the answer a route gives before spending anything else on the attempt.
std::chrono::seconds pinLockedFor(db::Store& s, const std::vector<std::string>& keys, const SharedKey& shared);

// An owner's PIN, or a remote approval code beginning "RA-", authorises a guarded action; returns the
// approving owner. A non-empty code is compared through checkPIN under the keys of the OwnerPINAsker
// of this thread and kOwnerPINKey guarded by the asker's device key (always applied without an
// asker); a lock throws ErrPINLocked without comparing. Every refusal
// (also an empty code, which counts nothing) throws ErrOwnerPIN; read errors pass through.
Staff ApproveAsOwner(db::Store& s, const std::string& code);
// A remote approval code in place of an owner's PIN; throws on any failure. Until remote approvals
// exist it throws ErrNotRemoteApproval.
Staff useRemoteApproval(db::Store& s, const std::string& code);

// Who asks for an owner's approval, for the owner-PIN checks that the guarded action makes on this
// thread while the asker lives: the operations below the routes take only the code, so the request's
// keys (the member who asks, the device) travel this way to ApproveAsOwner. Scopes nest.
class OwnerPINAsker {
 public:
  // `device` is the device's ownerDeviceKey: counted with the keys and the guard of kOwnerPINKey.
  OwnerPINAsker(db::Store& s, std::vector<std::string> keys, std::string device);
  ~OwnerPINAsker();
  OwnerPINAsker(const OwnerPINAsker&) = delete;
  OwnerPINAsker& operator=(const OwnerPINAsker&) = delete;

  // The innermost asker of this thread for the store; null when none.
  static OwnerPINAsker* current(const db::Store& s);
  const std::vector<std::string>& keys() const { return keys_; }
  const std::string& device() const { return device_; }
  // The lock that refused a check of this asker (so the answer can name the wait even when the
  // operation reports the refusal as its own error); 0 when none did.
  std::chrono::seconds refusedFor() const { return refused_; }
  void refused(std::chrono::seconds left) { refused_ = left; }

 private:
  const db::Store& s_;
  std::vector<std::string> keys_;
  std::string device_;
  std::chrono::seconds refused_{0};
  OwnerPINAsker* outer_;
};

}  // namespace brimvex::staff
