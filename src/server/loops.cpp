#include "server/server.h"

#include "base/log.h"

namespace brimvex::server {

// The loops of later features fill these in; each returns at once and ends on the hub's done signal.
void Server::StartBackupScheduler() {}
void Server::StartNotifier() {}
void Server::StartUpdater() {}
void Server::StartWatchdogs() {}
void Server::onlineApply() {}
void Server::StartBankPoller() {
  bg.Go([this] {
    base::DoneSignal& done = hub_->Done();
    // The first poll comes a minute after start; the switch is read at every tick.
    while (done.WaitFor(std::chrono::seconds(60))) bankPoller->Tick();
  });
}
void Server::StartEInvoice() {
  if (einvoiceStarted_.exchange(true)) return;
  bg.Go([this] {
    constexpr auto kEvery = std::chrono::seconds(30);
    base::DoneSignal& done = hub_->Done();
    base::Instant next = clock().Monotonic() + kEvery;
    // Wakes every second to see the done signal; a kick runs at once.
    while (!done.Closed()) {
      bool kicked = einvoice->WaitKick(std::chrono::seconds(1));
      if (done.Closed()) return;
      if (!kicked && clock().Monotonic() < next) continue;
      next = clock().Monotonic() + kEvery;
      try {
        if (einvoice->On()) einvoice->Run(std::chrono::seconds(180));
      } catch (const std::exception& e) {
        base::Log("einvoice: run: {}", e.what());
      }
    }
  });
}

}  // namespace brimvex::server
