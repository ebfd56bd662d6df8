#pragma once
// Owner notices that are kept for the test instead of going out.
#include <mutex>
#include <string>
#include <vector>

#include "features/notify/notices.h"

namespace brimvex::testkit {

class RecordingNotices final : public notify::Notices {
 public:
  struct Notice {
    std::string kind, ref, text;
  };
  int queueNotice(const std::string& kind, const std::string& ref, const std::string& text) override {
    std::lock_guard lock(mu_);
    notices_.push_back({kind, ref, text});
    return 1;
  }
  notify::NotifyConfig Config() override { return {}; }
  std::vector<Notice> notices() {
    std::lock_guard lock(mu_);
    return notices_;
  }

 private:
  std::mutex mu_;
  std::vector<Notice> notices_;
};

}  // namespace brimvex::testkit
