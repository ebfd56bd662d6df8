/*
 * Turns an owner notice into stored rows and drops those overtaken before sending. queueNotice
 * reads the settings, passes over channels that are not Ready, gives each chat to Enqueue in a
 * write of its own and wakes the notifier at the end. Failures on the way are logged, not thrown.
 */
#include "features/notify/outbox.h"

#include "base/log.h"
#include "base/time.h"

namespace brimvex::notify {

bool Ready(const Channel& c) { return c.enabled && !c.token.empty() && !c.chats.empty(); }

// Runs in the caller's transaction, so the drop commits or rolls back with the change behind it.
// Comparing with substr keeps % and _ in a prefix literal, which LIKE would not; rows with a NULL
// ref never match.
void dropPendingTx(db::Tx& tx, const std::string& refPrefix, const std::string& reason) {
  tx.Exec("UPDATE outbox SET status='dropped', last_error=? WHERE status='pending' AND substr(ref, 1, ?)=?", reason,
          int64_t(refPrefix.size()), refPrefix);
}

std::pair<int64_t, bool> Enqueue(db::Store& s, const std::string& channel, const std::string& chat,
                                 const std::string& kind, const std::string& ref, const std::string& text) {
  return s.Write([&](db::Tx& tx) -> std::pair<int64_t, bool> {
    std::string now = base::ts(s.now());
    int64_t changed = tx.Exec(
        "INSERT INTO outbox(kind, ref, text, next_at, created_at, channel, chat_id) VALUES (?,?,?,?,?,?,?) "
        "ON CONFLICT DO NOTHING",
        kind, ref.empty() ? std::nullopt : std::optional<std::string>(ref), text, now, now, channel, chat);
    // Has to come before LastInsertId, which after an ignored insert would still give the id of an
    // earlier row.
    if (changed == 0) return {0, false};
    return {tx.LastInsertId(), true};
  });
}

int OutboxNotices::queueNotice(const std::string& kind, const std::string& ref, const std::string& text) {
  NotifyConfig cfg;
  try {
    cfg = Config();
  } catch (const std::exception& e) {
    base::Log("queue {} message: settings: {}", kind, e.what());
    return 0;
  }
  int count = 0;
  const std::pair<const char*, const Channel*> channels[] = {{"zalo", &cfg.zalo}, {"telegram", &cfg.telegram}};
  for (const auto& [name, ch] : channels) {
    if (!Ready(*ch)) continue;
    for (const auto& chat : ch->chats) {
      // Caught per chat, so one failed insert does not keep the notice from the remaining chats.
      try {
        if (Enqueue(store_, name, chat, kind, ref, text).second) count++;
      } catch (const std::exception& e) {
        base::Log("queue {} message: {}", kind, e.what());
      }
    }
  }
  // One wake for the whole notice, and only if a row is new: three chats with one duplicate give
  // count 2 and a single wake.
  if (count > 0 && wake_) wake_();
  return count;
}

}  // namespace brimvex::notify
