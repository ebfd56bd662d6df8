/*
 * Keeps the lasting link between screens and till devices in display_pairings, one row per token
 * hash, so a screen follows one device while a device may have several screens. Callers hash a
 * token first and pass only the hash to the store functions. The lookup by device is shared by the
 * plain read and by the unpairing transaction.
 */
#include "features/display/pairing.h"

#include "base/crypto.h"
#include "base/errors.h"
#include "base/time.h"
#include "db/store.h"

namespace brimvex::display {

std::string hashToken(std::string_view token) { return base::Sha256Hex(token); }

bool validDevice(std::string_view device) {
  if (device.size() < 8 || device.size() > 64) return false;
  for (char c : device) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void PairDisplay(db::Store& s, const std::string& tokenHash, const std::string& device, int64_t staff) {
  if (tokenHash.empty() || device.empty()) throw base::Invalid("display pairing without token or device");
  std::string at = base::ts(s.now());
  s.Write([&](db::Tx& tx) {
    // Pairing a known hash again overwrites its row instead of failing, so the screen moves to the
    // new device. A staff id of 0 or less is stored as NULL.
    tx.Exec(
        "INSERT INTO display_pairings(token_hash, device, paired_by, paired_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT(token_hash) DO UPDATE SET device = excluded.device, paired_by = excluded.paired_by, "
        "paired_at = excluded.paired_at",
        tokenHash, device, staff > 0 ? std::optional<int64_t>(staff) : std::nullopt, at);
  });
}

std::string DisplayDevice(db::Store& s, const std::string& tokenHash) {
  auto device = s.Read([&](db::Reader& r) {
    return r.QueryText("SELECT device FROM display_pairings WHERE token_hash = ?", tokenHash);
  });
  if (!device) throw base::Error(base::ErrNotFound);
  return *device;
}

namespace {

std::vector<std::string> displaysOf(db::Conn& c, const std::string& device) {
  std::vector<std::string> out;
  db::Stmt q = c.Query(
      "SELECT token_hash FROM display_pairings WHERE device = ? ORDER BY paired_at, rowid", device);
  while (q.Next()) out.push_back(q.Text(0));
  return out;
}

}  // namespace

std::vector<std::string> DisplaysOf(db::Store& s, const std::string& device) {
  return s.Read([&](db::Reader& r) { return displaysOf(r, device); });
}

std::vector<std::string> UnpairDevice(db::Store& s, const std::string& device) {
  // Reading and deleting in one transaction makes the returned hashes exactly the rows removed, so
  // the caller can wake those screens.
  return s.Write([&](db::Tx& tx) {
    auto hashes = displaysOf(tx, device);
    tx.Exec("DELETE FROM display_pairings WHERE device = ?", device);
    return hashes;
  });
}

}  // namespace brimvex::display
