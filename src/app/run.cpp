#include "app/run.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <system_error>
#include <thread>

#include "app/recovery.h"
#include "base/rotating_log.h"
#include "app/version.h"
#include "base/log.h"
#include "base/scrub.h"
#include "platform/folder_lock.h"
#include "platform/lan.h"
#include "server/server.h"
#include "features/reports/paid_days.h"
#include "features/setup/demo.h"
#include "db/store.h"
#include "features/update/manager.h"

namespace brimvex::app {

namespace {

constexpr int64_t kLogMax = 5 * 1024 * 1024;
constexpr int kLogKeep = 5;
constexpr int kHealthyStarts = 3;
// Reachable over plain HTTP and answers a short fixed text; the clock check compares its Date.
constexpr const char* kDefaultInternetCheckURL = "http://connectivitycheck.gstatic.com/generate_204";

void MakeDataDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw std::system_error(ec, "mkdir " + dir);
  ::chmod(dir.c_str(), 0700);
}

std::string InternetCheckURL() {
  // Set even to an empty text, the variable wins: empty turns the internet clock check off.
  if (const char* v = std::getenv("BRIMVEX_INTERNET_CHECK_URL")) return v;
  return kDefaultInternetCheckURL;
}

RecoveryOptions Recovery(const Config& c, const std::string& problem, bool diskFull) {
  return {c.dataDir, shortProblem(problem), c.allowPublic, splitHosts(c.allowHosts), listenAddress(c.bind, c.port),
          c.port, diskFull};
}

// Serves the recovery page for a damaged database until a restore or the stop signal.
void ServeDamaged(StopSignal& stop, const Config& c, const std::string& problem) {
  base::Log("DATABASE DAMAGED ({}) — serving the recovery page instead of the POS", problem);
  runRecovery(stop, Recovery(c, problem, false));
}

// Opens the database, serving the recovery page while it reads as damaged and the disk-full page
// while the disk has no room to open it. Returns null when the stop signal fired meanwhile.
std::unique_ptr<db::Store> OpenDatabase(StopSignal& stop, const Config& c, const std::string& path) {
  for (;;) {
    try {
      return db::Store::OpenChecked(path);
    } catch (const base::Error& e) {
      if (!e.Is(db::ErrDamaged) && !e.Is(base::ErrDiskFull))
        throw std::runtime_error(std::string("database: ") + e.what());
      if (!e.Is(base::ErrDiskFull)) {
        ServeDamaged(stop, c, e.what());
        if (stop.Fired()) return nullptr;
        continue;
      }
      RecoveryOptions ro = Recovery(c, e.what(), true);
      base::Log("DISK FULL ({}) — the database is not damaged; serving the disk-full page until space is freed",
                e.what());
      std::unique_ptr<db::Store> opened;
      runRecovery(stop, ro, [&] {
        try {
          opened = db::Store::OpenChecked(path);
        } catch (const std::exception& again) {
          // Still full: keep the page. Anything else ends it; the next round of the loop opens again.
          auto* err = dynamic_cast<const base::Error*>(&again);
          if (err && err->Is(base::ErrDiskFull)) return false;
          base::Log("database: {}", again.what());
        }
        return true;
      });
      if (stop.Fired()) return nullptr;
      if (opened) {
        base::Log("disk: space for the database again, starting the till");
        return opened;
      }
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("database: ") + e.what());
    }
  }
}

void SeedDemoData(db::Store& s) {
  try {
    setup::SeedDemo(s);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("demo data: ") + e.what());
  }
}

// Checks the whole database file in the background when it is due (after an unclean stop, then
// weekly), so start-up never waits for it; a damaged file found so is reported through found.
class FullCheckLoop {
 public:
  // How often the loop asks whether a check is due.
  static constexpr std::chrono::hours kWake{1};

  explicit FullCheckLoop(db::Store& store) : store_(store), thread_([this] { loop(); }) {}
  ~FullCheckLoop() {
    store_.StopFullCheck();
    stop_.Fire();
    thread_.join();
  }
  // True once a check found the file damaged.
  bool Found() const { return found_; }

 private:
  void loop() {
    for (;;) {
      bool due = store_.FullCheckDue();
      if (due && store_.FullCheck()) {
        found_ = true;
        return;
      }
      if (due) recountPaidDays();
      if (stop_.WaitFor(kWake)) return;
    }
  }

  // The kept day figures against a recount of the bills, after the file itself proved sound.
  void recountPaidDays() {
    try {
      reports::RecountPaidDays(store_);
    } catch (const std::exception& e) {
      base::Log("paid days recount: {}", e.what());
    }
  }

  db::Store& store_;
  StopSignal stop_;
  std::atomic<bool> found_{false};
  std::thread thread_;
};

// How soon the run notices damage found in the background.
constexpr std::chrono::milliseconds kDamageNotice{250};

}  // namespace

void run(StopSignal& stop, ConsoleWriter console, const Config& c, const base::Clock& clock) {
  MakeDataDir(c.dataDir);
  // A folder a server has run in before has its lock file; its database gone means a new empty one.
  bool usedBefore = std::filesystem::exists(c.dataDir + "/brimvex.lock");
  // Before the log and the database: a second server on this folder stops here.
  auto folderLock = platform::FolderLock::Take(c.dataDir);

  auto file = base::openRotating(c.dataDir + "/logs/brimvex.log", kLogMax, kLogKeep);
  auto sink = [console, f = file.get()](std::string_view line) {
    if (console) console(line);
    f->Write(line);
  };
  base::SetLogOutput(base::scrubWriter(sink));
  if (!folderLock->pidProblem().empty()) base::Log("data folder {}: {}", c.dataDir, folderLock->pidProblem());

  // Whatever happens below, loops and jobs end before the store and the log close.
  StopSignal runStop;
  std::unique_ptr<db::Store> db;
  std::unique_ptr<server::Server> srv;
  std::unique_ptr<FullCheckLoop> checks;
  std::thread healthWatch;
  auto cleanup = [&] {
    runStop.Fire();
    stop.Fire();
    if (srv) srv->Close(std::chrono::seconds(10));
    if (healthWatch.joinable()) healthWatch.join();
    checks.reset();
    srv.reset();
    db.reset();
    base::SetLogOutput(nullptr);
    file->Close();
  };

  try {
    bool updatesOff = c.updateURL == "off";
    auto upd = update::NewManager(c.dataDir, updatesOff ? "" : c.updateURL, Version());
    auto [outcome, pending] = upd->Boot();
    switch (outcome) {
      case update::BootOutcome::FirstStarts:
        base::Log("update: started version {} (from {}), start {} of {}", Version(), pending->from_version,
                  pending->boots, kHealthyStarts);
        break;
      case update::BootOutcome::RollBack:
        base::Log("update: version {} failed to become healthy after {} starts — rolling back to {}", Version(),
                  kHealthyStarts, pending->from_version);
        base::Log("update: rollback failed: {}", "the update helper is not part of this build");
        break;
      case update::BootOutcome::NotInstalled:
        base::Log("update: version {} was not installed, still running {}", pending->to_version, Version());
        break;
      case update::BootOutcome::Nothing:
        break;
    }
    bool firstStarts = outcome == update::BootOutcome::FirstStarts;

    if (usedBefore && !std::filesystem::exists(c.dataDir + "/brimvex.db"))
      base::Log("database: {}/brimvex.db is missing from a data folder used before — starting with an empty "
                "database; stop BrimVEX and put the file back (or restore a backup) if the shop's data should be there",
                c.dataDir);
    for (bool firstRound = true;; firstRound = false) {
      db = OpenDatabase(stop, c, c.dataDir + "/brimvex.db");
      if (!db) {
        cleanup();
        return;
      }

      if (firstRound && firstStarts) {
        int64_t schema = 0;
        try {
          schema = db->SchemaVersion();
        } catch (const std::exception& e) {
          // The update manager then reads the new version as not yet migrated.
          base::Log("update: schema version: {}", e.what());
        }
        upd->Opened(pending, schema);
      }
      db->SetClock(clock);
      if (c.demo) SeedDemoData(*db);

      srv = server::Server::New(*db, Version(), c.port);
      srv->BuildDate = BuildDate();
      srv->AllowPublic = c.allowPublic;
      srv->AllowedHosts = splitHosts(c.allowHosts);
      srv->InternetCheckURL = InternetCheckURL();

      try {
        srv->Listen(listenAddress(c.bind, c.port));
      } catch (const std::exception& e) {
        throw std::runtime_error("port " + std::to_string(c.port) + ": " + e.what());
      }

      srv->StartBackupScheduler();
      srv->StartNotifier();
      srv->StartUpdater();
      srv->StartWatchdogs();
      srv->onlineApply();
      srv->StartBankPoller();
      srv->StartEInvoice();
      if (firstRound && firstStarts) {
        healthWatch = std::thread([&, pending = pending] {
          upd->WatchHealthy(pending, [&](int seconds) { return runStop.WaitFor(std::chrono::seconds(seconds)); });
        });
      }

      base::Log("BrimVEX {} on port {}, data in {}", Version(), c.port, c.dataDir);
      for (const auto& url : platform::LANURLs(c.port)) base::Log("staff devices: {}", url);
      checks = std::make_unique<FullCheckLoop>(*db);

      std::promise<std::exception_ptr> served;
      auto result = served.get_future();
      std::atomic<bool> shuttingDown{false};
      std::thread serving([&] {
        try {
          srv->Serve();
          served.set_value(nullptr);
        } catch (...) {
          served.set_value(std::current_exception());
        }
        // Serving that ends by itself ends the run.
        if (!shuttingDown) stop.Fire();
      });
      while (!stop.WaitFor(kDamageNotice) && !checks->Found()) {
      }
      bool failed = result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      shuttingDown = true;
      if (!failed) srv->Shutdown(std::chrono::seconds(5));
      serving.join();
      if (auto err = result.get()) std::rethrow_exception(err);
      srv->WaitBackground();
      if (stop.Fired() || !checks->Found()) break;

      // Damage found while selling: no more sales go into the file; the recovery page takes over
      // as for a damaged file at start, and the till starts again after a restore.
      std::string problem = db->Damage();
      checks.reset();
      srv.reset();
      db.reset();
      ServeDamaged(stop, c, problem);
      if (stop.Fired()) {
        cleanup();
        return;
      }
    }
    base::Log("BrimVEX stopped");
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
}

}  // namespace brimvex::app
