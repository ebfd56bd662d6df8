/*
 * Slows down PIN guessing by counting failures per key in auth_failures and locking a key for
 * longer each time. checkPIN is the main path: a PINGate holds a mutex for each of its keys, looks
 * for a lock, counts the attempt as a failure before the PIN is compared, and afterwards takes the
 * count back or clears it unless the PIN was wrong. ApproveAsOwner sends owner codes down this
 * path with the keys of the thread's current OwnerPINAsker.
 */
#include "features/staff/lockout.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "base/crypto.h"
#include "base/errors.h"
#include "base/log.h"
#include "features/staff/errors.h"

namespace brimvex::staff {

using namespace std::chrono_literals;

// Doubles the base for each lockout after the first, up to max. With a base of 60 s and a max of
// 300 s, n of 1, 2, 3 and 4 gives 60, 120, 240 and 300, the last cut down from 480. The loop ends
// once max is reached, so a large n can't overflow.
std::chrono::seconds Lockout::Duration(int n) const {
  std::chrono::seconds d = base;
  for (int i = 1; i < n && d < max; ++i) d *= 2;
  return std::min(d, max);
}

// Keys of every other form, the owner keys included, follow the staff policy.
const Lockout& policyFor(const std::string& key) {
  return key.rfind("ip:", 0) == 0 ? kIPLockout : kStaffLockout;
}

// Only the first %s is replaced; a format without one comes back unchanged.
std::string lockedMessage(std::chrono::nanoseconds left, const std::string& format) {
  std::string out = format;
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, waitText(left));
  return out;
}

std::string staffKey(int64_t id) { return "staff:" + std::to_string(id); }
std::string ownerKey(int64_t askerId) { return "owner:" + std::to_string(askerId); }
// For id 7 this is staff:7@ followed by the host, a different key from staff:7, so failures on one
// device have a count of their own.
std::string deviceMemberKey(int64_t id, const std::string& host) { return staffKey(id) + "@" + host; }
std::string ownerDeviceKey(const std::string& host) { return "owner@" + host; }

namespace {

// The server machine's own addresses only: 127.0.0.2 and up stand for devices of their own.
bool IsThisMachine(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return ntohl(v4.s_addr) == INADDR_LOOPBACK;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  uint32_t mapped = 0;
  // The last four bytes of a mapped address hold the IPv4 address in network order, hence the
  // ntohl before comparing.
  std::memcpy(&mapped, v6.s6_addr + 12, 4);
  return IN6_IS_ADDR_V4MAPPED(&v6) && ntohl(mapped) == INADDR_LOOPBACK;
}

bool HasRow(db::Store& s, const std::string& key) {
  return s.Read([&](db::Reader& r) { return r.QueryInt("SELECT 1 FROM auth_failures WHERE key=?", key); })
      .has_value();
}

}  // namespace

// The server machine gets an empty key, which pinLockedFor and PINGate skip, so its attempts are
// not counted by address.
std::string ipKey(const std::string& host) { return IsThisMachine(host) ? "" : "ip:" + host; }

// No row, an empty time, a time that can't be parsed and a time already past all mean not locked.
std::chrono::seconds AuthLocked(db::Store& s, const std::string& key, base::Time now) {
  std::string until =
      s.Read([&](db::Reader& r) { return r.QueryText("SELECT locked_until FROM auth_failures WHERE key=?", key); })
          .value_or("");
  if (until.empty()) return 0s;
  auto end = base::ParseRFC3339(until);
  if (!end) return 0s;
  auto left = *end - now;
  return left > 0s ? std::chrono::duration_cast<std::chrono::seconds>(left) : 0s;
}

std::chrono::seconds AuthFail(db::Store& s, const std::string& key, base::Time now, const Lockout& policy) {
  // Read and upsert in one transaction, so two failures at the same instant both count.
  return s.Write([&](db::Tx& tx) {
    int64_t fails = 0, lockouts = 0;
    std::string lockedUntil;
    {
      db::Stmt q = tx.Query("SELECT fails, lockouts, locked_until, updated_at FROM auth_failures WHERE key=?", key);
      if (q.Next()) {
        fails = q.Int(0);
        lockouts = q.Int(1);
        lockedUntil = q.Text(2);
        auto updated = base::ParseRFC3339(q.Text(3));
        // A quiet day starts the count and the backoff over.
        if (!updated || now - *updated > 24h) fails = lockouts = 0;
      }
    }
    ++fails;
    std::chrono::seconds lock = 0s;
    // The failure count restarts but lockouts stays, which makes the next lock longer. With a
    // threshold of 5, the fifth failure locks for the base time and five more lock for twice that,
    // up to max.
    if (fails >= policy.threshold) {
      ++lockouts;
      fails = 0;
      // The cap keeps the narrowing to int in range.
      lock = policy.Duration(int(std::min<int64_t>(lockouts, 64)));
      lockedUntil = base::ts(now + lock);
    }
    tx.Exec(
        "INSERT INTO auth_failures(key, fails, lockouts, locked_until, updated_at) VALUES(?,?,?,?,?) "
        "ON CONFLICT(key) DO UPDATE SET fails=excluded.fails, lockouts=excluded.lockouts, "
        "locked_until=excluded.locked_until, updated_at=excluded.updated_at",
        key, fails, lockouts, lockedUntil, base::ts(now));
    return lock;
  });
}

void AuthOK(db::Store& s, const std::string& key) {
  s.Write([&](db::Tx& tx) { tx.Exec("DELETE FROM auth_failures WHERE key=?", key); });
}

std::string waitText(std::chrono::nanoseconds d) {
  using namespace std::chrono;
  if (d < 90s) {
    // Whole seconds rounded up: the store's clock has whole seconds, so a lock just set for 60 s
    // reads as 60, never 61.
    auto secs = duration_cast<seconds>(d + 999'999'999ns).count();
    // A wait of zero or less still reads as one second.
    return std::to_string(std::max<int64_t>(secs, 1)) + " giây";
  }
  // Rounds up, but lets an excess under 0.6 s pass: 120 s reads as 2 minutes and 121 s as 3.
  auto mins = duration_cast<minutes>(d + 59'400ms).count();
  return std::to_string(mins) + " phút";
}

namespace {

// One in-process mutex per (store, key), alive while a gate uses it.
class KeyLocks {
 public:
  static KeyLocks& Get() {
    static KeyLocks locks;
    return locks;
  }

  // The reference is taken under mu_ before waiting, so the entry can't be erased while a thread
  // queues for it. The wait itself happens outside mu_, or one busy key would hold up all the
  // others.
  void Lock(const db::Store* s, const std::string& key) {
    Entry* e;
    {
      std::lock_guard g(mu_);
      auto& slot = entries_[{s, key}];
      if (!slot) slot = std::make_unique<Entry>();
      ++slot->refs;
      e = slot.get();
    }
    e->m.lock();
  }

  void Unlock(const db::Store* s, const std::string& key) {
    std::lock_guard g(mu_);
    auto it = entries_.find({s, key});
    if (it == entries_.end()) return;
    // Unlocked before the possible erase, as destroying a locked mutex is undefined behaviour.
    it->second->m.unlock();
    if (--it->second->refs == 0) entries_.erase(it);
  }

 private:
  struct Entry {
    std::mutex m;
    int refs = 0;
  };
  std::mutex mu_;
  std::map<std::pair<const db::Store*, std::string>, std::unique_ptr<Entry>> entries_;
};

}  // namespace

// Returns the longest wait among the keys. The shared key's lock counts only when it has no guard
// or the guard key has a failure row, so a device without failures is not held up by a lock that
// others caused.
std::chrono::seconds pinLockedFor(db::Store& s, const std::vector<std::string>& keys, const SharedKey& shared) {
  base::Time now = s.now();
  std::chrono::seconds longest = 0s;
  for (const auto& k : keys)
    if (!k.empty()) longest = std::max(longest, AuthLocked(s, k, now));
  if (!shared.key.empty() && (shared.guard.empty() || HasRow(s, shared.guard)))
    longest = std::max(longest, AuthLocked(s, shared.key, now));
  return longest;
}

// own_ leaves out the shared key because the two are treated differently later; keys_ is the full
// set to lock and count.
PINGate::PINGate(db::Store& s, std::vector<std::string> keys, SharedKey shared) : s_(s), shared_(std::move(shared)) {
  for (auto& k : keys)
    if (!k.empty() && k != shared_.key) own_.push_back(std::move(k));
  keys_ = own_;
  if (!shared_.key.empty()) keys_.push_back(shared_.key);
  std::sort(keys_.begin(), keys_.end());
  // A repeated key would make this thread lock the same mutex twice and would count one attempt
  // twice.
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  // Sorted order, so two gates sharing keys can never wait on each other in a circle.
  for (const auto& k : keys_) KeyLocks::Get().Lock(&s_, k);
}

PINGate::~PINGate() {
  for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) KeyLocks::Get().Unlock(&s_, *it);
}

std::chrono::seconds PINGate::pinLocked() const { return pinLockedFor(s_, own_, shared_); }

// Saves every row as it was before adding the failure, in the order of keys_, so that restore can
// pair them by index.
void PINGate::countAttempt() {
  before_ = s_.Read([&](db::Reader& r) {
    std::vector<std::optional<Row>> rows;
    for (const auto& k : keys_) {
      db::Stmt q = r.Query("SELECT fails, lockouts, locked_until, updated_at FROM auth_failures WHERE key=?", k);
      rows.push_back(q.Next() ? std::optional(Row{q.Int(0), q.Int(1), q.Text(2), q.Text(3)}) : std::nullopt);
    }
    return rows;
  });
  base::Time now = s_.now();
  for (const auto& k : keys_) AuthFail(s_, k, now, policyFor(k));
}

// Puts a key back exactly as saved, lock time and update time included; a key that had no row
// loses the one countAttempt made.
void PINGate::restore(db::Tx& tx, size_t i) const {
  if (!before_[i]) {
    tx.Exec("DELETE FROM auth_failures WHERE key=?", keys_[i]);
    return;
  }
  const Row& b = *before_[i];
  tx.Exec(
      "INSERT INTO auth_failures(key, fails, lockouts, locked_until, updated_at) VALUES(?,?,?,?,?) "
      "ON CONFLICT(key) DO UPDATE SET fails=excluded.fails, lockouts=excluded.lockouts, "
      "locked_until=excluded.locked_until, updated_at=excluded.updated_at",
      keys_[i], b.fails, b.lockouts, b.locked_until, b.updated_at);
}

void PINGate::uncount() {
  // Nothing was counted, or it was already taken back, so there is nothing to undo.
  if (before_.empty()) return;
  try {
    s_.Write([&](db::Tx& tx) {
      for (size_t i = 0; i < keys_.size(); ++i) restore(tx, i);
    });
  } catch (const std::exception& e) {
    base::Log("lockout: take back the count of an attempt that was no wrong PIN: {}", e.what());
  }
  before_.clear();
}

// With 3 earlier failures on an own key and 7 on the shared one, a right PIN removes the own row
// and sets the shared count back to 7. A failed write is only logged, so the right PIN still
// stands.
void PINGate::AuthOK() {
  try {
    s_.Write([&](db::Tx& tx) {
      for (size_t i = 0; i < keys_.size(); ++i) {
        // A right PIN spends nothing of the shared allowance, and clears nothing of it either.
        if (keys_[i] == shared_.key) {
          if (!before_.empty()) restore(tx, i);
        } else {
          tx.Exec("DELETE FROM auth_failures WHERE key=?", keys_[i]);
        }
      }
    });
  } catch (const std::exception& e) {
    base::Log("lockout: clear the counts of a right PIN: {}", e.what());
  }
  before_.clear();
}

// A result above zero is the remaining wait, and check was not run. Zero means that check returned
// normally; its exceptions are passed on.
std::chrono::seconds checkPIN(db::Store& s, std::vector<std::string> keys, const std::function<void()>& check,
                              const base::ErrorKind& wrong, SharedKey shared) {
  PINGate gate(s, std::move(keys), std::move(shared));
  if (auto left = gate.pinLocked(); left.count() > 0) return left;
  gate.countAttempt();
  try {
    check();
  } catch (const base::Error& e) {
    // Only the given kind of error is a wrong PIN and keeps its count; any other failure says
    // nothing about the PIN.
    if (!e.Is(wrong)) gate.uncount();
    throw;
  } catch (...) {
    gate.uncount();
    throw;
  }
  gate.AuthOK();
  return 0s;
}

namespace {

Staff compareOwnerCode(db::Store& s, const std::string& code) {
  // Any failure of a remote approval code becomes ErrOwnerPIN, so checkPIN counts it like a wrong
  // PIN.
  if (code.size() >= 3 && code.compare(0, 3, "RA-") == 0) {
    try {
      return useRemoteApproval(s, code);
    } catch (const std::exception&) {
      throw base::Error(staff::ErrOwnerPIN);
    }
  }
  struct Owner {
    Staff staff;
    std::string hash;
  };
  std::vector<Owner> owners = s.Read([](db::Reader& r) {
    std::vector<Owner> out;
    db::Stmt q = r.Query("SELECT id, name, role, active, pin_hash FROM staff WHERE role='owner' AND active=1");
    while (q.Next()) out.push_back(Owner{staffRow(q), q.Text(4)});
    return out;
  });
  // The bcrypt comparisons are slow by design, so they run on the copied list after the read has
  // ended.
  for (const auto& o : owners)
    if (base::BcryptMatch(o.hash, code)) return o.staff;
  throw base::Error(staff::ErrOwnerPIN);
}

// Head of this thread's chain of askers, linked through outer_.
thread_local OwnerPINAsker* innermostAsker = nullptr;

}  // namespace

// Without an asker only the shop-wide key applies, with no guard, so its lock stops the approval
// outright. With one, the asker's keys and device are counted too, and the device serves as the
// guard.
Staff ApproveAsOwner(db::Store& s, const std::string& code) {
  // An empty code is refused without counting as an attempt.
  if (code.empty()) throw base::Error(staff::ErrOwnerPIN);
  OwnerPINAsker* asker = OwnerPINAsker::current(s);
  std::vector<std::string> keys;
  SharedKey shop{kOwnerPINKey, ""};
  if (asker) {
    keys = asker->keys();
    keys.push_back(asker->device());
    shop.guard = asker->device();
  }
  Staff owner;
  auto left =
      checkPIN(s, std::move(keys), [&] { owner = compareOwnerCode(s, code); }, staff::ErrOwnerPIN, std::move(shop));
  if (left.count() > 0) {
    // The exception carries no wait, so the asker is told of it first.
    if (asker) asker->refused(left);
    throw base::Error(staff::ErrPINLocked);
  }
  return owner;
}

OwnerPINAsker::OwnerPINAsker(db::Store& s, std::vector<std::string> keys, std::string device)
    : s_(s), keys_(std::move(keys)), device_(std::move(device)), outer_(innermostAsker) {
  innermostAsker = this;
}

// Askers must end in the reverse order of their creation, on the same thread, or the chain would
// point at the wrong one.
OwnerPINAsker::~OwnerPINAsker() { innermostAsker = outer_; }

// Walks outward past askers of other stores, so nested work on two stores finds the right one.
OwnerPINAsker* OwnerPINAsker::current(const db::Store& s) {
  for (OwnerPINAsker* a = innermostAsker; a; a = a->outer_)
    if (&a->s_ == &s) return a;
  return nullptr;
}

}  // namespace brimvex::staff
