#pragma once
// The update manager as the start-up sees it: how this start relates to a pending update.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brimvex::update {

// The record of update/pending.json.
struct Pending {
  std::string from_version;
  std::string to_version;
  std::string installer;
  int64_t boots = 0;
  int64_t schema_before = 0;
  int64_t schema_after = 0;
};

enum class BootOutcome {
  Nothing = 0,        // nothing pending
  FirstStarts = 1,    // a new version is starting (counter raised)
  RollBack = 2,       // the new version failed to become healthy
  NotInstalled = 3,   // still the previous version
};

class Manager {
 public:
  // dataDir holds the update folder; feedURL is empty when updates are off.
  Manager(std::string dataDir, std::string feedURL, std::string version);
  std::pair<BootOutcome, std::optional<Pending>> Boot();
  // Records the schema version opened by a new version's first starts.
  void Opened(const std::optional<Pending>& pending, int64_t schema);
  // Marks the new version healthy after it has served for a while, unless stopped first.
  void WatchHealthy(const std::optional<Pending>& pending, const std::function<bool(int)>& stopWaitSeconds);
  const std::string& FeedURL() const { return feed_; }

 private:
  std::string dir_, feed_, version_;
};

std::unique_ptr<Manager> NewManager(const std::string& dataDir, const std::string& feedURL,
                                    const std::string& version);

}  // namespace brimvex::update
