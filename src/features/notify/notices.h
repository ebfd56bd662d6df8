#pragma once
// Owner notices: short texts for the owner's chat channels. The channels, their outbox and the
// notifier come with the notifications feature; until then a notice goes nowhere and nothing is
// stored, and the configuration has no channel.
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

// The notices of this build: no channel, nothing queued, nothing stored.
class NoNotices final : public Notices {
 public:
  int queueNotice(const std::string&, const std::string&, const std::string&) override { return 0; }
  NotifyConfig Config() override { return {}; }
};

}  // namespace brimvex::notify
