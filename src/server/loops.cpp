#include "server/server.h"

namespace brimvex::server {

// The loops of later features fill these in; each returns at once and ends on the hub's done signal.
void Server::StartBackupScheduler() {}
void Server::StartNotifier() {}
void Server::StartUpdater() {}
void Server::StartWatchdogs() {}
void Server::onlineApply() {}
void Server::StartBankPoller() {}
void Server::StartEInvoice() {}

}  // namespace brimvex::server
