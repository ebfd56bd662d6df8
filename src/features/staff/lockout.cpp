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

std::chrono::seconds Lockout::Duration(int n) const {
  std::chrono::seconds d = base;
  for (int i = 1; i < n && d < max; ++i) d *= 2;
  return std::min(d, max);
}

const Lockout& policyFor(const std::string& key) {
  return key.rfind("ip:", 0) == 0 ? kIPLockout : kStaffLockout;
}

std::string lockedMessage(std::chrono::nanoseconds left, const std::string& format) {
  std::string out = format;
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, waitText(left));
  return out;
}

std::string staffKey(int64_t id) { return "staff:" + std::to_string(id); }
std::string ownerKey(int64_t askerId) { return "owner:" + std::to_string(askerId); }

namespace {

bool IsLoopback(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  static const unsigned char loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (std::memcmp(v6.s6_addr, loop, 16) == 0) return true;
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(v6.s6_addr, mapped, 12) == 0 && v6.s6_addr[12] == 127;
}

}  // namespace

std::string ipKey(const std::string& host) { return IsLoopback(host) ? "" : addressKey(host); }
std::string addressKey(const std::string& host) { return "ip:" + host; }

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
    if (fails >= policy.threshold) {
      ++lockouts;
      fails = 0;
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
    return std::to_string(std::max<int64_t>(secs, 1)) + " giây";
  }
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

PINGate::PINGate(db::Store& s, std::vector<std::string> keys) : s_(s) {
  for (auto& k : keys)
    if (!k.empty()) keys_.push_back(std::move(k));
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  // Sorted order, so two gates sharing keys can never wait on each other in a circle.
  for (const auto& k : keys_) KeyLocks::Get().Lock(&s_, k);
}

PINGate::~PINGate() {
  for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) KeyLocks::Get().Unlock(&s_, *it);
}

std::chrono::seconds PINGate::pinLocked() const {
  base::Time now = s_.now();
  std::chrono::seconds longest = 0s;
  for (const auto& k : keys_) longest = std::max(longest, AuthLocked(s_, k, now));
  return longest;
}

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

void PINGate::uncount() {
  if (before_.empty()) return;
  try {
    s_.Write([&](db::Tx& tx) {
      for (size_t i = 0; i < keys_.size(); ++i) {
        if (!before_[i]) {
          tx.Exec("DELETE FROM auth_failures WHERE key=?", keys_[i]);
          continue;
        }
        const Row& b = *before_[i];
        tx.Exec(
            "INSERT INTO auth_failures(key, fails, lockouts, locked_until, updated_at) VALUES(?,?,?,?,?) "
            "ON CONFLICT(key) DO UPDATE SET fails=excluded.fails, lockouts=excluded.lockouts, "
            "locked_until=excluded.locked_until, updated_at=excluded.updated_at",
            keys_[i], b.fails, b.lockouts, b.locked_until, b.updated_at);
      }
    });
  } catch (const std::exception& e) {
    base::Log("lockout: take back the count of an attempt that was no wrong PIN: {}", e.what());
  }
  before_.clear();
}

void PINGate::AuthOK() {
  for (const auto& k : keys_) {
    try {
      staff::AuthOK(s_, k);
    } catch (const std::exception& e) {
      base::Log("lockout: clear {}: {}", k, e.what());
    }
  }
  before_.clear();
}

std::chrono::seconds checkPIN(db::Store& s, std::vector<std::string> keys, const std::function<void()>& check,
                              const base::ErrorKind& wrong) {
  PINGate gate(s, std::move(keys));
  if (auto left = gate.pinLocked(); left.count() > 0) return left;
  gate.countAttempt();
  try {
    check();
  } catch (const base::Error& e) {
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
  for (const auto& o : owners)
    if (base::BcryptMatch(o.hash, code)) return o.staff;
  throw base::Error(staff::ErrOwnerPIN);
}

thread_local OwnerPINAsker* innermostAsker = nullptr;

}  // namespace

Staff ApproveAsOwner(db::Store& s, const std::string& code) {
  if (code.empty()) throw base::Error(staff::ErrOwnerPIN);
  OwnerPINAsker* asker = OwnerPINAsker::current(s);
  std::vector<std::string> keys{kOwnerPINKey};
  if (asker) keys.insert(keys.end(), asker->keys().begin(), asker->keys().end());
  Staff owner;
  auto left = checkPIN(s, std::move(keys), [&] { owner = compareOwnerCode(s, code); }, staff::ErrOwnerPIN);
  if (left.count() > 0) {
    if (asker) asker->refused(left);
    throw base::Error(staff::ErrPINLocked);
  }
  return owner;
}

OwnerPINAsker::OwnerPINAsker(db::Store& s, std::vector<std::string> keys)
    : s_(s), keys_(std::move(keys)), outer_(innermostAsker) {
  innermostAsker = this;
}

OwnerPINAsker::~OwnerPINAsker() { innermostAsker = outer_; }

OwnerPINAsker* OwnerPINAsker::current(const db::Store& s) {
  for (OwnerPINAsker* a = innermostAsker; a; a = a->outer_)
    if (&a->s_ == &s) return a;
  return nullptr;
}

}  // namespace brimvex::staff
