#pragma once
// Owner notices: short texts for the owner's chat channels, queued through Notices (the durable
// outbox is outbox.h; the bots that send it come with the notifications feature).
#include <string>
#include <vector>

namespace brimvex::notify {

// One chat channel of the owner's notices.
struct Channel {
  bool enabled = false;
  std::string token;               // never logged or shown
  std::vector<std::string> chats;  // chat ids the notices go to
};

// The notification settings other features look at before they queue a notice.
struct NotifyConfig {
  Channel telegram;
  Channel zalo;
};

// Where notices are queued. The text uses the notice marks (<b>…</b> for bold) around content
// that went through base::EscapeHTML.
class Notices {
 public:
  virtual ~Notices() = default;
  // Queues one message per enabled channel and chat; a reference already queued for a channel and
  // chat is ignored ("" never is). Returns the number queued.
  virtual int queueNotice(const std::string& kind, const std::string& ref, const std::string& text) = 0;
  // The current notification settings.
  virtual NotifyConfig Config() = 0;
};

}  // namespace brimvex::notify
