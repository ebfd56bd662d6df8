/*
 * Keeps parsed uploads in one mutex-guarded map between preview and confirmation: put files one
 * under a fresh token, and take moves it out for the same member only.
 */
#include "features/catalogue/pending_imports.h"

#include "base/crypto.h"

namespace brimvex::catalogue {

std::string PendingImports::put(menuio::File file, int64_t staff, base::TimePoint now) {
  std::string token = base::Hex(base::RandomBytes(16));
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const auto& e) { return e.second.expires < now; });
  entries_[token] = Entry{std::move(file), staff, now + kLifetime};
  return token;
}

std::optional<menuio::File> PendingImports::take(const std::string& token, int64_t staff, base::TimePoint now) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(token);
  // An entry whose expiry equals now is still handed out, matching the strict comparison of the
  // purge in put.
  if (it == entries_.end() || it->second.staff != staff || it->second.expires < now) return std::nullopt;
  menuio::File f = std::move(it->second.file);
  entries_.erase(it);
  return f;
}

size_t PendingImports::size() {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace brimvex::catalogue
