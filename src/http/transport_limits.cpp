// What one client may take from the server: connections per address, the room kept for trusted
// (signed-in) clients, which connection makes room for a newcomer, and the request bodies that all
// connections together may hold in memory.
#include "http/transport_impl.h"

namespace brimvex::http::transport {

ServerImpl::Admission ServerImpl::admit(const std::shared_ptr<Connection>& c, const std::string& ip,
                                        std::shared_ptr<Connection>& evict) {
  if (auto it = per_ip_.find(ip); it != per_ip_.end() && it->second >= opts_.max_connections_per_ip)
    return Admission::kRefuse;
  if (conns_ >= opts_.max_connections) {
    // The newcomer waits for room, and the connection idle longest closes to give it.
    waiting_ = c;
    waiting_ip_ = ip;
    evict = victim(false);
    return Admission::kWait;
  }
  size_t reserved = std::min(opts_.reserved_connections, opts_.max_connections - 1);
  if (conns_ - trusted_ >= opts_.max_connections - reserved) {
    // The untrusted share is full: the newcomer takes the place of the one waiting longest.
    evict = victim(true);
    if (!evict) return Admission::kRefuse;
  }
  add(c, ip);
  return Admission::kStart;
}

std::shared_ptr<Connection> ServerImpl::victim(bool untrusted_only) {
  std::shared_ptr<Connection> best;
  int best_rank = 0;
  int64_t best_since = 0;
  for (auto& [ptr, slot] : registry_) {
    int rank = ptr->evictRank(slot.trusted);
    if (rank < 0 || (untrusted_only && rank > 0)) continue;
    int64_t since = ptr->waitingSince();
    if (best && (rank > best_rank || (rank == best_rank && since >= best_since))) continue;
    auto c = slot.conn.lock();
    if (!c) continue;  // on its way out already
    best = std::move(c);
    best_rank = rank;
    best_since = since;
  }
  if (best) best->markForEviction();
  return best;
}

void ServerImpl::add(const std::shared_ptr<Connection>& c, const std::string& ip) {
  ++conns_;
  ++per_ip_[ip];
  registry_[c.get()] = Slot{c, ip, false};
}

bool ServerImpl::crowded() {
  std::lock_guard lock(mu_);
  return waiting_ != nullptr;
}

void ServerImpl::trust(Connection* c) {
  std::lock_guard lock(mu_);
  auto it = registry_.find(c);
  if (it == registry_.end() || it->second.trusted) return;
  it->second.trusted = true;
  ++trusted_;
}

bool ServerImpl::takeBody(uint64_t n, bool trusted, const std::string& ip) {
  std::lock_guard lock(mu_);
  if (n > opts_.body_memory - body_all_) return false;
  if (!trusted && n > opts_.body_memory / 2 - std::min(body_untrusted_, opts_.body_memory / 2)) return false;
  uint64_t& mine = body_per_ip_[ip];
  if (n > opts_.body_memory_per_ip - std::min(mine, opts_.body_memory_per_ip)) {
    if (mine == 0) body_per_ip_.erase(ip);
    return false;
  }
  mine += n;
  body_all_ += n;
  if (!trusted) body_untrusted_ += n;
  return true;
}

void ServerImpl::giveBody(uint64_t n, bool trusted, const std::string& ip) {
  std::lock_guard lock(mu_);
  body_all_ -= n;
  if (!trusted) body_untrusted_ -= n;
  if (auto it = body_per_ip_.find(ip); it != body_per_ip_.end() && (it->second -= n) == 0) body_per_ip_.erase(it);
}

int Connection::evictRank(bool trusted) const {
  if (evicting_) return -1;
  switch (state_.load()) {
    case State::Closing:
      return 0;
    case State::Idle:
      return trusted ? 1 : 0;
    case State::Reading:
      return trusted ? -1 : 0;
    default:
      return -1;
  }
}

void Connection::evict() {
  evicting_ = false;
  State s = state_;
  if (s == State::Idle || s == State::Closing || (s == State::Reading && !trusted_)) close();
}

bool Connection::chargeBody(uint64_t total) {
  if (total <= body_charge_) return true;
  if (!server_.takeBody(total - body_charge_, charge_trusted_, remote_ip_)) return false;
  body_charge_ = total;
  return true;
}

void Connection::releaseBody() {
  if (body_charge_ == 0) return;
  server_.giveBody(body_charge_, charge_trusted_, remote_ip_);
  body_charge_ = 0;
}

void Connection::paceBody() {
  Clock::time_point end = body_end_;
  if (opts().body_min_rate > 0) {
    // The moment the bytes so far fall below the minimum rate; each byte that comes in moves it on.
    auto earned = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        double(body_got_) / double(opts().body_min_rate)));
    end = std::min(end, body_start_ + opts().body_grace + earned);
  }
  expireAfter(end - Clock::now());
}

void Connection::busy() {
  Response r = plainResponse(503, "server busy: too many uploads at once, try again in a minute");
  r.set("Retry-After", "10");
  answerAndClose(std::move(r));
}

}  // namespace brimvex::http::transport
