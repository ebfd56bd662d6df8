#include "features/update/manager.h"

namespace brimvex::update {

Manager::Manager(std::string dataDir, std::string feedURL, std::string version)
    : dir_(std::move(dataDir)), feed_(std::move(feedURL)), version_(std::move(version)) {}

// Staged installs are not part of this build yet, so no start is ever an update's start.
std::pair<BootOutcome, std::optional<Pending>> Manager::Boot() { return {BootOutcome::Nothing, std::nullopt}; }

void Manager::Opened(const std::optional<Pending>&, int64_t) {}

void Manager::WatchHealthy(const std::optional<Pending>&, const std::function<bool(int)>&) {}

std::unique_ptr<Manager> NewManager(const std::string& dataDir, const std::string& feedURL,
                                    const std::string& version) {
  return std::make_unique<Manager>(dataDir, feedURL, version);
}

}  // namespace brimvex::update
