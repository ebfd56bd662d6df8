/*
 * Hands out a cached address list and calls the lister again under the lock once maxAge is
 * reached, so concurrent callers share one refresh.
 */
#include "server/lan_addresses.h"

namespace brimvex::server {

LanAddresses::LanAddresses(const base::Clock& clock, std::chrono::seconds maxAge, Lister list)
    : clock_(clock), maxAge_(maxAge), list_(std::move(list)) {}

std::vector<std::string> LanAddresses::get() {
  std::lock_guard lock(mu_);
  base::Instant now = clock_.Monotonic();
  if (!listedAt_ || now - *listedAt_ >= maxAge_ || now < *listedAt_) {
    addresses_ = list_();
    listedAt_ = now;
  }
  return addresses_;
}

}  // namespace brimvex::server
