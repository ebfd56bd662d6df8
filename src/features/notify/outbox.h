#pragma once
// The durable owner-notice outbox: queueNotice writes one pending row per ready channel and chat
// (table outbox); the notifier that sends them comes with the bot clients.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "db/store.h"
#include "features/notify/notices.h"

namespace brimvex::notify {

// A channel takes notices when it is on, has its token and at least one chat.
bool Ready(const Channel& c);

// Inserts a pending row (an empty ref is stored as NULL and never de-duplicated); a ref already
// queued for the channel and chat is ignored: id 0 and false.
std::pair<int64_t, bool> Enqueue(db::Store& s, const std::string& channel, const std::string& chat,
                                 const std::string& kind, const std::string& ref, const std::string& text);

// Drops the notices still pending whose ref starts with prefix, with the reason as their last error
// (a reminder whose task was done meanwhile).
void dropPendingTx(db::Tx& tx, const std::string& refPrefix, const std::string& reason);

class OutboxNotices final : public Notices {
 public:
  // config gives the notification settings (none: no channel); wake pokes the notifier.
  OutboxNotices(db::Store& s, std::function<NotifyConfig()> config, std::function<void()> wake = {})
      : store_(s), config_(std::move(config)), wake_(std::move(wake)) {}
  int queueNotice(const std::string& kind, const std::string& ref, const std::string& text) override;
  NotifyConfig Config() override { return config_ ? config_() : NotifyConfig{}; }

 private:
  db::Store& store_;
  std::function<NotifyConfig()> config_;
  std::function<void()> wake_;
};

}  // namespace brimvex::notify
