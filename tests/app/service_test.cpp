/*
 * Checks the service command from its arguments to its effect on a service manager, and the
 * handler that runs the server as a service. Most command tests go through serviceCommand with a
 * ServiceEnv whose connect function hands out either an in-memory manager or the real
 * SystemdManager on temporary folders with a scripted systemctl. The fakes record calls and sleeps
 * in order, so the tests can compare whole sequences as well as the printed text. Time comes from
 * a fake clock that moves only when told to, which lets 20 s and 14 s limits pass at once. The
 * handler tests queue their requests before Execute, which then plays them through to the exit
 * code.
 */
#include "app/service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/service_handler.h"
#include "platform/systemd_manager.h"
#include "base/files.h"
#include "testkit/testkit.h"

namespace brimvex::app {
namespace {

using namespace std::chrono_literals;
using testkit::TempDir;

// --- fakes -----------------------------------------------------------------

// Moves only when the code under test sleeps; the handler's stop wait either waits for the run
// (timeOut false) or acts as if the limit had passed at once (timeOut true).
struct FakeClock : base::Clock {
  // These are mutable because the clock interface declares its methods const, while the fake has
  // to move its time and record calls inside them.
  mutable std::chrono::steady_clock::time_point now{};
  mutable std::vector<std::chrono::milliseconds> sleeps;
  mutable std::vector<std::chrono::milliseconds> waitLimits;
  bool timeOut = false;

  // Both clocks read the same counter, so wall time and monotonic time can never drift apart in a
  // test.
  base::TimePoint Now() const override { return base::TimePoint(now.time_since_epoch()); }
  base::Instant Monotonic() const override { return now; }
  void Sleep(std::chrono::milliseconds d) const override {
    sleeps.push_back(d);
    now += d;
  }
  // With timeOut set, ready is asked once, without releasing the lock, after the time has jumped
  // by the limit. Otherwise the wait is a real one on the condition variable and ignores the
  // limit, so a run that never ends would block the test instead of failing it.
  bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit,
               const std::function<bool()>& ready) const override {
    waitLimits.push_back(limit);
    if (timeOut) {
      now += limit;
      return ready();
    }
    cv.wait(lock, ready);
    return true;
  }
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - std::chrono::steady_clock::time_point{});
  }
};

// One service as the fake manager keeps it. A pending state turns into its target after
// `pendingQueries` more queries, unless `hang` is set.
struct FakeService {
  bool exists = false;
  platform::ServiceConfig config;
  platform::RecoveryActions recovery;
  bool recoveryOnExit = false;
  // Kept as a plain int so that a test can also set a number without a name, such as 7.
  int state = int(platform::ServiceState::Stopped);
  // A service is in transition exactly while state and target differ. Setting both to the same
  // value makes it stay put however often it is queried.
  int target = int(platform::ServiceState::Stopped);
  int pendingQueries = 0;
  bool hang = false;
  // Makes Stop throw ServiceNotActive, which the stop command must treat differently from other
  // errors.
  bool stopNotActive = false;
  std::string failVerb;  // this verb throws "boom"
  std::vector<std::string> calls;
  // Counted up and down by the handle's constructor and destructor; it must be back at 0 after
  // each command.
  int openHandles = 0;
  int creates = 0;
};

class FakeHandle : public platform::ServiceHandle {
 public:
  explicit FakeHandle(FakeService& s) : s_(s) { ++s_.openHandles; }
  ~FakeHandle() override { --s_.openHandles; }
  platform::ServiceConfig QueryConfig() override {
    Verb("queryConfig");
    return s_.config;
  }
  void UpdateConfig(const platform::ServiceConfig& c) override {
    Verb("update");
    s_.config = c;
  }
  void SetRecoveryActions(const platform::RecoveryActions& a) override {
    Verb("recovery");
    s_.recovery = a;
  }
  void SetRecoveryOnNonZeroExit(bool on) override {
    Verb("recoveryFlag");
    s_.recoveryOnExit = on;
  }
  int QueryState() override {
    Verb("query");
    // The order of the tests matters: pendingQueries is counted down only while a change is under
    // way and not hanging. Starting from 2, the first query sees 2 and the second sees 1, both
    // still answering the pending state; the third sees 0 and moves to the target.
    if (s_.state != s_.target && !s_.hang && s_.pendingQueries-- <= 0) s_.state = s_.target;
    return s_.state;
  }
  void Start() override {
    // The verb is recorded, and may throw, before any state changes, so a start that fails leaves
    // the service as it was.
    Verb("start");
    s_.state = int(platform::ServiceState::StartPending);
    s_.target = int(platform::ServiceState::Running);
    s_.pendingQueries = 2;
  }
  void Stop() override {
    Verb("stop");
    // Thrown after the call is recorded but before the state is touched; a transition set up by
    // the test goes on undisturbed.
    if (s_.stopNotActive) throw platform::ServiceNotActive("The service has not been started.");
    s_.state = int(platform::ServiceState::StopPending);
    s_.target = int(platform::ServiceState::Stopped);
    s_.pendingQueries = 2;
  }
  void Delete() override {
    Verb("delete");
    // Only the flag is cleared. The map entry stays, so the fixture's reference remains valid and
    // a test can still read the calls after the delete.
    s_.exists = false;
  }

 private:
  // Recording comes before the throw, so a failed verb still shows up in the list of calls.
  void Verb(const std::string& v) {
    s_.calls.push_back(v);
    if (s_.failVerb == v) throw std::runtime_error("boom");
  }
  FakeService& s_;
};

class FakeManager : public platform::ServiceManager {
 public:
  explicit FakeManager(std::map<std::string, FakeService>& services) : services_(services) {}
  std::unique_ptr<platform::ServiceHandle> Open(const std::string& name) override {
    // The lookup adds an empty entry for an unknown name, whose exists flag is false, so an
    // unknown service and an uninstalled one give the same error. No handle is made in that case,
    // which is why a missing service leaves no recorded calls.
    auto& s = services_[name];
    if (!s.exists) throw std::runtime_error("The specified service does not exist as an installed service.");
    return std::make_unique<FakeHandle>(s);
  }
  std::unique_ptr<platform::ServiceHandle> Create(const std::string& name, const platform::ServiceConfig& c) override {
    auto& s = services_[name];
    if (s.exists) throw std::runtime_error("The specified service already exists.");
    s.exists = true;
    s.config = c;
    ++s.creates;
    return std::make_unique<FakeHandle>(s);
  }
  // A simple quoting of its own: an argument with a space gets double quotes and others stay bare,
  // so "p" and "a b" become p "a b". Nothing is escaped; the real systemd rules have their own
  // test further down.
  std::string CommandLine(const std::vector<std::string>& argv) override {
    std::string out;
    for (const auto& a : argv)
      out += (out.empty() ? "" : " ") + (a.find(' ') == std::string::npos ? a : "\"" + a + "\"");
    return out;
  }

 private:
  // A reference to the fixture's map, because each connect builds a new manager and the services
  // must outlive it.
  std::map<std::string, FakeService>& services_;
};

struct ServiceFixture : ::testing::Test {
  TempDir dir;
  std::map<std::string, FakeService> services;
  // Must be declared after the map it points into. The lookup creates the entry with exists false,
  // so each test begins with the service not installed, and std::map keeps the reference valid
  // when other entries are added.
  FakeService& svc = services["BrimVEX"];
  FakeClock clock;
  std::ostringstream out, err;
  std::string connectError;
  ServiceEnv env;

  ServiceFixture() {
    // The error text is read when the command connects, not when the fixture is built, so a test
    // can still set it in its body.
    env.connect = [this]() -> std::unique_ptr<platform::ServiceManager> {
      if (!connectError.empty()) throw std::runtime_error(connectError);
      return std::make_unique<FakeManager>(services);
    };
    env.programPath = [] { return std::string("/opt/brimvex/brimvex"); };
    env.clock = &clock;
    env.out = &out;
    env.err = &err;
  }

  // The command as typed after "brimvex service"; every handle is closed again afterwards.
  void Run(std::vector<std::string> args) {
    // The check is created before the command runs and destroyed after the command's own objects,
    // also when an exception passes through. Handle leaks on the error paths are therefore caught
    // as well.
    struct Check {
      FakeService& s;
      ~Check() { EXPECT_EQ(s.openHandles, 0) << "a service handle was left open"; }
    } check{svc};
    serviceCommand(args, env);
  }
  std::string RunError(std::vector<std::string> args) {
    try {
      Run(args);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }
  // Puts the service into a settled state by making state and target equal. It leaves calls,
  // failVerb, hang and stopNotActive alone, so a test that uses it more than once has to reset
  // those itself.
  void Installed(int state) {
    svc.exists = true;
    svc.state = svc.target = state;
    svc.config.commandLine = "/opt/brimvex/brimvex -data /srv/shop -port 8080";
  }
};

// --- arguments ---------------------------------------------------------------

TEST(ServiceArgs, UsageActionAndFlagErrors) {
  // The first argument is always taken as the action, so a leading flag is reported as an unknown
  // action. The serving flags are parsed for stop and status too, which is why a bad port is
  // refused there. The control character in "a<tab>b" comes back escaped as \t in the message.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "usage: brimvex service install|uninstall|start|stop|status [-data DIR] [-port N]"},
      {{"restart"}, "unknown service action \"restart\" (install, uninstall, start, stop, status)"},
      {{"-port", "9090"}, "unknown service action \"-port\" (install, uninstall, start, stop, status)"},
      {{"install", "-demo"}, "-demo is not allowed for the service"},
      {{"start", "-demo=true"}, "-demo is not allowed for the service"},
      {{"install", "-port", "70000"}, "bad port 70000"},
      {{"stop", "-port=0"}, "bad port 0"},
      {{"status", "now"}, "unexpected argument \"now\""},
      {{"install", "-data", "/x", "a\tb"}, "unexpected argument \"a\\tb\""},
      {{"install", "-nope"}, "flag provided but not defined: -nope"},
      {{"install", "-port", "x"}, "invalid value \"x\" for flag -port: parse error"},
  };
  for (const auto& c : cases) {
    // Stays in place when nothing is thrown, so a case that is wrongly accepted fails with a
    // readable difference.
    std::string got = "(no error)";
    try {
      parseServiceArgs(c.args);
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.error) << ::testing::PrintToString(c.args);
  }
}

TEST(ServiceArgs, AcceptsTheServingFlagsWithoutCheckingBind) {
  // 65535 is the highest port that passes; the table above has 70000 refused. The bind text is
  // taken over as it is, although it is no address.
  ServiceArgs a = parseServiceArgs({"install", "-data", "/srv/shop", "-port", "65535", "-bind", "not-an-ip",
                                    "-allow-host", "a.local", "-allow-public"});
  EXPECT_EQ(a.action, "install");
  EXPECT_EQ(a.config.dataDir, "/srv/shop");
  EXPECT_EQ(a.config.port, 65535);
  EXPECT_EQ(a.config.bind, "not-an-ip");
  EXPECT_EQ(a.config.allowHosts, "a.local");
  EXPECT_TRUE(a.config.allowPublic);
}

TEST(ServiceArgs, HelpPrintsTheUsageOfTheActionsFlagSet) {
  std::ostringstream err;
  EXPECT_THROW(parseServiceArgs({"install", "-h"}, &err), HelpRequested);
  // Searching backwards from position 0 can only match at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(err.str().rfind("Usage of brimvex service install:\n", 0), 0u) << err.str();
  EXPECT_NE(err.str().find("  -data string"), std::string::npos);
}

TEST(ServiceArgs, RunArgsKeepTheOrderAndLeaveOutDefaultsAndDemo) {
  Config c;
  c.dataDir = "/srv/shop";
  c.port = 8080;
  c.demo = true;
  c.updateURL = defaultUpdateURL();
  // The default update address is left out, and so is an empty one in the next step, while "off"
  // has to be written because it differs from the default. Data folder and port are written even
  // when the port is 8080, the value an install without -port gets.
  EXPECT_EQ(serviceRunArgs(c), (std::vector<std::string>{"-data", "/srv/shop", "-port", "8080"}));
  c.updateURL = "";
  EXPECT_EQ(serviceRunArgs(c), (std::vector<std::string>{"-data", "/srv/shop", "-port", "8080"}));
  c.updateURL = "off";
  c.bind = "::1";
  c.allowHosts = "a.local, b.local";
  c.allowPublic = true;
  EXPECT_EQ(serviceRunArgs(c),
            (std::vector<std::string>{"-data", "/srv/shop", "-port", "8080", "-update-url", "off", "-bind", "::1",
                                      "-allow-host", "a.local, b.local", "-allow-public"}));
}

TEST(ServiceState, Names) {
  EXPECT_EQ(platform::stateName(1), "stopped");
  EXPECT_EQ(platform::stateName(2), "starting");
  EXPECT_EQ(platform::stateName(3), "stopping");
  EXPECT_EQ(platform::stateName(4), "running");
  // Numbers outside 1 to 4 get a text with the number in it rather than an error.
  EXPECT_EQ(platform::stateName(0), "state 0");
  EXPECT_EQ(platform::stateName(7), "state 7");
}

// --- install -----------------------------------------------------------------

TEST_F(ServiceFixture, InstallCreatesTheServiceWithRecoveryAndTheDataFolder) {
  // Neither shop nor shop/data exists yet, so the install has to create two levels. The loop at
  // the end checks that both, not just the innermost, are closed to group and others.
  std::string data = dir.file("shop/data");
  Run({"install", "-data", data, "-port", "9090", "-update-url", defaultUpdateURL()});
  // The -update-url flag is missing here because the value passed above equals the default.
  std::string cmd = "/opt/brimvex/brimvex -data " + data + " -port 9090";
  EXPECT_EQ(out.str(), "service BrimVEX installed: " + cmd + "\n");
  EXPECT_EQ(svc.creates, 1);
  EXPECT_EQ(svc.config.displayName, "BrimVEX - máy chủ bán hàng");
  EXPECT_EQ(svc.config.description,
            "BrimVEX café/restaurant POS server for the shop network (database, cashier, waiter phones, kitchen "
            "screens).");
  EXPECT_EQ(svc.config.startType, platform::StartType::Automatic);
  EXPECT_EQ(svc.config.errorControl, platform::ErrorControl::Normal);
  EXPECT_EQ(svc.config.commandLine, cmd);
  EXPECT_EQ(svc.recovery.restartDelays, (std::vector<std::chrono::seconds>{5s, 10s, 30s}));
  // 86400 s is one day.
  EXPECT_EQ(svc.recovery.resetAfter, 86400s);
  EXPECT_TRUE(svc.recoveryOnExit);
  for (const std::string& d : {dir.file("shop"), data}) {
    struct stat st {};
    ASSERT_EQ(::stat(d.c_str(), &st), 0) << d;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }
}

TEST_F(ServiceFixture, InstallWritesARelativeDataFolderAsAnAbsolutePath) {
  auto old = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is put back before the result is
  // compared. The stored path must be absolute, as a service need not start in the folder where
  // the install was typed; "./shop/" also loses its dot and its trailing slash.
  std::filesystem::current_path(dir.path());
  Run({"install", "-data", "./shop/", "-port", "8080"});
  std::filesystem::current_path(old);
  EXPECT_EQ(svc.config.commandLine, "/opt/brimvex/brimvex -data " + dir.file("shop") + " -port 8080");
}

TEST_F(ServiceFixture, InstallRefusesDemoBeforeTouchingTheManager) {
  // Connecting would fail with this text, so getting the -demo message instead shows that the
  // arguments are checked first.
  connectError = "must not be reached";
  EXPECT_EQ(RunError({"install", "-demo"}), "-demo is not allowed for the service");
  EXPECT_TRUE(svc.calls.empty());
}

TEST_F(ServiceFixture, ReinstallUpdatesTheCommandLineAndKeepsTypeAndAccount) {
  Installed(int(platform::ServiceState::Running));
  // Account and type are not set by the install command. They survive only if it reads the present
  // configuration, changes its own fields and writes the whole back, since UpdateConfig in the
  // fake replaces everything.
  svc.config.account = "NT AUTHORITY\\LocalService";
  svc.config.serviceType = "own process";
  svc.config.displayName = "old";
  svc.config.startType = platform::StartType::Manual;
  Run({"install", "-data", dir.path(), "-port", "9090", "-bind", "192.168.1.10", "-allow-public"});
  EXPECT_EQ(svc.creates, 0);
  EXPECT_EQ(svc.config.account, "NT AUTHORITY\\LocalService");
  EXPECT_EQ(svc.config.serviceType, "own process");
  EXPECT_EQ(svc.config.displayName, "BrimVEX - máy chủ bán hàng");
  EXPECT_EQ(svc.config.startType, platform::StartType::Automatic);
  EXPECT_EQ(svc.config.commandLine,
            "/opt/brimvex/brimvex -data " + dir.path() + " -port 9090 -bind 192.168.1.10 -allow-public");
  EXPECT_TRUE(svc.recoveryOnExit);
}

TEST_F(ServiceFixture, InstallErrors) {
  // The service is already installed, so each case takes the update path. Failures in reading or
  // updating the configuration pass through unchanged, while the two recovery steps add a prefix
  // that tells them apart. The empty output shows that the success line is printed only after the
  // last of these steps.
  struct Case {
    std::string failVerb;
    std::string error;
  } cases[] = {
      {"queryConfig", "boom"},
      {"update", "boom"},
      {"recovery", "recovery actions: boom"},
      {"recoveryFlag", "recovery on failure: boom"},
  };
  for (const auto& c : cases) {
    Installed(int(platform::ServiceState::Stopped));
    svc.failVerb = c.failVerb;
    out.str("");
    EXPECT_EQ(RunError({"install", "-data", dir.path()}), c.error) << c.failVerb;
    EXPECT_EQ(out.str(), "") << "nothing is reported as installed";
  }
}

TEST_F(ServiceFixture, ARefusedConnectionEndsEveryActionBeforeItStarts) {
  connectError = "Access is denied.";
  // The five actions share one way to connect, so the hint about administrator rights has to
  // appear for each, even for the read-only status.
  for (const std::string a : {"install", "uninstall", "start", "stop", "status"}) {
    EXPECT_EQ(RunError({a, "-data", dir.path()}), "service manager (run as administrator): Access is denied.") << a;
  }
  EXPECT_TRUE(svc.calls.empty());
  EXPECT_EQ(out.str(), "");
}

// --- start and stop ------------------------------------------------------------

TEST_F(ServiceFixture, StartWaitsForRunningPollingEvery300ms) {
  Installed(int(platform::ServiceState::Stopped));
  Run({"start"});
  EXPECT_EQ(svc.state, int(platform::ServiceState::Running));
  // The first query finds the service stopped, so a start is sent. The next two see the pending
  // state and are each followed by a 300 ms sleep, and the last one sees running and ends the wait
  // without sleeping.
  EXPECT_EQ(svc.calls, (std::vector<std::string>{"query", "start", "query", "query", "query"}));
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{300ms, 300ms}));
  EXPECT_EQ(out.str(), "");
}

TEST_F(ServiceFixture, StartOfARunningServiceDoesNothing) {
  Installed(int(platform::ServiceState::Running));
  Run({"start"});
  EXPECT_EQ(svc.calls, (std::vector<std::string>{"query"}));
}

TEST_F(ServiceFixture, StartThatNeverGetsThereTimesOutAfter20s) {
  Installed(int(platform::ServiceState::Stopped));
  svc.hang = true;
  EXPECT_EQ(RunError({"start"}), "service did not reach state running in 20s");
  // With sleeps of 300 ms each, only 67 of them fit these bounds: 66 make 19.8 s, which is too
  // early, 67 make 20.1 s and 68 make 20.4 s.
  EXPECT_GE(clock.elapsed(), 20s);
  EXPECT_LT(clock.elapsed(), 20s + 300ms);
  for (auto d : clock.sleeps) EXPECT_EQ(d, 300ms);
}

TEST_F(ServiceFixture, StartOfAMissingServiceSaysNotInstalled) {
  EXPECT_EQ(RunError({"start"}),
            "service not installed: The specified service does not exist as an installed service.");
}

TEST_F(ServiceFixture, StopSendsTheRequestAndWaitsForStopped) {
  Installed(int(platform::ServiceState::Running));
  Run({"stop"});
  EXPECT_EQ(svc.state, int(platform::ServiceState::Stopped));
  EXPECT_EQ(svc.calls, (std::vector<std::string>{"query", "stop", "query", "query", "query"}));
  EXPECT_EQ(out.str(), "");
}

TEST_F(ServiceFixture, StopCases) {
  // Missing or already stopped: nothing sent, nothing printed.
  Run({"stop"});
  Installed(int(platform::ServiceState::Stopped));
  Run({"stop"});
  // The single query belongs to the second run. The first one failed to open the service, so it
  // had no handle to record anything with.
  EXPECT_EQ(svc.calls, (std::vector<std::string>{"query"}));
  EXPECT_EQ(out.str(), "");

  // "Not active" from the manager still waits for the stopped state.
  Installed(int(platform::ServiceState::StopPending));
  // Installed has made state and target equal, so the target must be moved afterwards to get a
  // real transition. With pendingQueries at 1, the query before the stop uses up the count and the
  // one after it reaches stopped.
  svc.target = int(platform::ServiceState::Stopped);
  svc.pendingQueries = 1;
  svc.stopNotActive = true;
  svc.calls.clear();
  Run({"stop"});
  EXPECT_EQ(svc.state, int(platform::ServiceState::Stopped));
  EXPECT_EQ(svc.calls, (std::vector<std::string>{"query", "stop", "query"}));

  // Any error from Stop other than ServiceNotActive must reach the caller, and so must a failing
  // query, which is not taken for a missing service.
  Installed(int(platform::ServiceState::Running));
  svc.stopNotActive = false;
  svc.failVerb = "stop";
  EXPECT_EQ(RunError({"stop"}), "boom");

  svc.failVerb = "query";
  EXPECT_EQ(RunError({"stop"}), "boom");
}

TEST_F(ServiceFixture, StopThatHangsTimesOutAfter20s) {
  Installed(int(platform::ServiceState::Running));
  svc.hang = true;
  EXPECT_EQ(RunError({"stop"}), "service did not reach state stopped in 20s");
  EXPECT_GE(clock.elapsed(), 20s);
  EXPECT_LT(clock.elapsed(), 20s + 300ms);
}

// --- status and uninstall --------------------------------------------------------

TEST_F(ServiceFixture, StatusTexts) {
  // A missing service is a normal answer for status, while start treats it as an error.
  Run({"status"});
  EXPECT_EQ(out.str(), "not installed\n");

  struct Case {
    int state;
    std::string line;
  } cases[] = {{1, "BrimVEX: stopped"},
               {2, "BrimVEX: starting"},
               {3, "BrimVEX: stopping"},
               {4, "BrimVEX: running"},
               {7, "BrimVEX: state 7"}};
  for (const auto& c : cases) {
    Installed(c.state);
    // The stream collects across runs, so it is emptied before each case to compare one answer
    // alone.
    out.str("");
    Run({"status"});
    EXPECT_EQ(out.str(), c.line + "\n/opt/brimvex/brimvex -data /srv/shop -port 8080\n");
  }

  svc.failVerb = "query";
  out.str("");
  EXPECT_EQ(RunError({"status"}), "boom");
  // A failing query must leave no half answer behind, not even the service name.
  EXPECT_EQ(out.str(), "");
}

TEST_F(ServiceFixture, UninstallStopsARunningServiceThenDeletesIt) {
  Installed(int(platform::ServiceState::Running));
  Run({"uninstall"});
  EXPECT_FALSE(svc.exists);
  // These are the calls of a normal stop with the delete at the end, so the deletion waits until
  // stopped has been seen.
  EXPECT_EQ(svc.calls, (std::vector<std::string>{"query", "stop", "query", "query", "query", "delete"}));
  EXPECT_EQ(out.str(), "");
}

TEST_F(ServiceFixture, UninstallCases) {
  Run({"uninstall"});  // not installed: fine, nothing done
  EXPECT_TRUE(svc.calls.empty());

  Installed(int(platform::ServiceState::Running));  // will not stop: still deleted
  // The stop runs into its time limit, and uninstall goes on regardless; otherwise a stuck service
  // could not be removed. An error from the delete itself, tested below, is still passed on.
  svc.hang = true;
  Run({"uninstall"});
  EXPECT_FALSE(svc.exists);
  EXPECT_EQ(svc.calls.back(), "delete");

  Installed(int(platform::ServiceState::Stopped));
  svc.hang = false;
  svc.failVerb = "delete";
  EXPECT_EQ(RunError({"uninstall"}), "boom");
}

// --- the service handler -----------------------------------------------------------

struct RecordingSession : ServiceSession {
  // Kept in order, because the tests compare the whole sequence of states and not just the last
  // one.
  std::vector<ServiceStatus> reports;
  void Report(const ServiceStatus& s) override { reports.push_back(s); }
};

const ServiceStatus kStartPending{platform::ServiceState::StartPending, false, 0ms};
const ServiceStatus kRunning{platform::ServiceState::Running, true, 0ms};
// The 15000 ms given to the manager are one second more than the 14000 ms the handler waits for
// the run, so the handler can give up before the announced time is over. Raising one of them means
// looking at the other.
const ServiceStatus kStopPending{platform::ServiceState::StopPending, false, 15000ms};

TEST(ServiceHandler, StopOrShutdownFiresTheStopSignalAndWaitsForTheRun) {
  for (ServiceRequest req : {ServiceRequest::Stop, ServiceRequest::Shutdown}) {
    FakeClock clock;
    RecordingSession session;
    // Shared and atomic because the run sets it from another thread than the one that reads it
    // after Execute.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::string> logs;
    ServiceHandler h(
        [ended](StopSignal& stop) {
          stop.Wait();
          *ended = true;
        },
        [&](const std::string& l) { logs.push_back(l); }, clock);
    // Requests made before Execute are kept and handled in order. Interrogate repeats the current
    // status, which gives the second kRunning below, Other gives no report, and the stop or
    // shutdown gives kStopPending.
    h.Request(ServiceRequest::Interrogate);
    h.Request(ServiceRequest::Other);
    h.Request(req);
    EXPECT_EQ(h.Execute(session), 0);
    EXPECT_TRUE(*ended) << "the handler returned before the run ended";
    EXPECT_EQ(session.reports, (std::vector<ServiceStatus>{kStartPending, kRunning, kRunning, kStopPending}));
    EXPECT_EQ(clock.waitLimits, (std::vector<std::chrono::milliseconds>{14000ms}));
    EXPECT_TRUE(logs.empty());
  }
}

TEST(ServiceHandler, ARunThatIgnoresTheStopIsLeftAfter14s) {
  FakeClock clock;
  // The handler's wait returns at once as if 14 s had passed, with the run still held at the gate.
  clock.timeOut = true;
  RecordingSession session;
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false, ended = false;
  };
  // The run holds its own share of the gate, so the mutex and condition variable stay alive as
  // long as it needs them, even though the handler has stopped waiting for it.
  auto gate = std::make_shared<Gate>();
  {
    ServiceHandler h(
        [gate](StopSignal&) {
          std::unique_lock l(gate->mu);
          gate->cv.wait(l, [&] { return gate->open; });
          gate->ended = true;
        },
        [](const std::string&) {}, clock);
    h.Request(ServiceRequest::Stop);
    // Giving up on a run that will not stop still counts as a requested stop, so the exit code is
    // 0.
    EXPECT_EQ(h.Execute(session), 0);
    EXPECT_EQ(clock.waitLimits, (std::vector<std::chrono::milliseconds>{14000ms}));
    EXPECT_EQ(clock.elapsed(), 14s);
    // Declared after the handler, so the mutex is released before the handler is destroyed. The
    // run, which needs that mutex to wake up, can then finish.
    std::lock_guard l(gate->mu);
    EXPECT_FALSE(gate->ended);
    gate->open = true;
    gate->cv.notify_all();
  }
  EXPECT_EQ(session.reports.back(), kStopPending);
}

TEST(ServiceHandler, ARunEndingByItselfGivesExitCode1OnErrorAnd0Otherwise) {
  struct Case {
    bool fail;
    int code;
    std::vector<std::string> logs;
  } cases[] = {{true, 1, {"service stopped with error: port 8080: address already in use"}}, {false, 0, {}}};
  for (const auto& c : cases) {
    FakeClock clock;
    RecordingSession session;
    std::vector<std::string> logs;
    // Lets the test look at the signal after Execute has returned; it is read while the handler
    // still exists.
    StopSignal* seen = nullptr;
    ServiceHandler h(
        [&, fail = c.fail](StopSignal& stop) {
          seen = &stop;
          if (fail) throw std::runtime_error("port 8080: address already in use");
        },
        [&](const std::string& l) { logs.push_back(l); }, clock);
    EXPECT_EQ(h.Execute(session), c.code);
    EXPECT_EQ(logs, c.logs);
    // Without a stop request there is no kStopPending, and the limited wait is never used. An
    // exception from the run turns into one log line and exit code 1 instead of leaving Execute.
    EXPECT_EQ(session.reports, (std::vector<ServiceStatus>{kStartPending, kRunning}));
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen->Fired()) << "the stop signal is fired on every way out";
    EXPECT_TRUE(clock.waitLimits.empty());
  }
}

TEST(ServiceHandler, NotUnderAServiceManagerOnLinux) { EXPECT_FALSE(runningUnderServiceManager()); }

// --- systemd ---------------------------------------------------------------------

// systemctl as the tests see it: every call recorded, "show" answered from a script of states.
struct FakeSystemctl {
  std::vector<std::vector<std::string>> calls;
  // Must not be empty, since the lookup takes the last index as size minus one. A test that sets a
  // new script also has to put shown back to 0, or the answers start in the middle.
  std::vector<std::string> states = {"inactive"};  // answers to show, the last one repeating
  size_t shown = 0;
  std::map<std::string, platform::ServiceCommandResult> failures;  // by verb

  platform::ServiceCommandRunner runner() {
    // The function keeps a pointer to this object, so the fake has to outlive each manager that
    // was given it.
    return [this](const std::vector<std::string>& argv) {
      calls.push_back(argv);
      // Failures are looked up first, so a failing show would not use up a step of the script.
      if (argv.size() >= 2 && failures.count(argv[1])) return failures[argv[1]];
      if (argv.size() >= 2 && argv[1] == "show") {
        // With inactive, activating and active the answers are entries 0, 1 and 2, and then 2
        // again for each further question.
        std::string s = states[std::min(shown++, states.size() - 1)];
        return platform::ServiceCommandResult{0, s + "\n"};
      }
      return platform::ServiceCommandResult{0, ""};
    };
  }
  // Leaves out the program name and joins the rest with spaces, so expected calls can be written
  // as they would be typed.
  std::vector<std::string> verbs() const {
    std::vector<std::string> v;
    for (const auto& c : calls) {
      std::string s;
      for (size_t i = 1; i < c.size(); ++i) s += (i > 1 ? " " : "") + c[i];
      v.push_back(s);
    }
    return v;
  }
};

struct SystemdFixture : ::testing::Test {
  TempDir dir;
  std::string unitDir = dir.file("units");
  std::string runtimeDir = dir.file("run-systemd");
  // Worked out once when the fixture is built; changing unitDir later does not change it.
  std::string unitPath = unitDir + "/brimvex.service";
  std::string data = dir.file("shop");
  FakeSystemctl systemctl;
  FakeClock clock;
  std::ostringstream out;
  ServiceEnv env;

  SystemdFixture() {
    std::filesystem::create_directories(unitDir);
    std::filesystem::create_directories(runtimeDir);
    // The folders are read anew at each connect, which lets a test point unitDir elsewhere or
    // remove runtimeDir between commands.
    env.connect = [this]() -> std::unique_ptr<platform::ServiceManager> {
      return platform::SystemdManager::Connect({unitDir, runtimeDir, systemctl.runner()});
    };
    env.programPath = [] { return std::string("/usr/local/bin/brimvex"); };
    env.clock = &clock;
    env.out = &out;
  }
  std::string RunError(std::vector<std::string> args) {
    try {
      serviceCommand(args, env);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }
};

TEST_F(SystemdFixture, InstallWritesAndEnablesTheUnit) {
  serviceCommand({"install", "-data", data, "-port", "8080", "-allow-host", "quan cafe.local"}, env);
  std::string cmd = "/usr/local/bin/brimvex -data " + data + " -port 8080 -allow-host \"quan cafe.local\"";
  EXPECT_EQ(out.str(), "service BrimVEX installed: " + cmd + "\n");
  // The whole file is compared, so a change to any line of the unit has to be made here too. The
  // restart delays of 5, 10 and 30 s appear as a first delay of 5 s that grows in 2 steps to at
  // most 30 s. StartLimitIntervalSec=0 turns off systemd's limit on start attempts, so it does not
  // give up after a few quick failures.
  EXPECT_EQ(base::ReadFile(unitPath),
            "# BrimVEX café/restaurant POS server for the shop network (database, cashier, waiter phones, kitchen "
            "screens).\n"
            "# Written by \"brimvex service install\"; a reinstall keeps User=, Group= and added lines.\n"
            "\n"
            "[Unit]\n"
            "Description=BrimVEX - máy chủ bán hàng\n"
            "After=network-online.target\n"
            "Wants=network-online.target\n"
            "StartLimitIntervalSec=0\n"
            "\n"
            "[Service]\n"
            "Type=simple\n"
            "ExecStart=" +
                cmd +
                "\n"
                "KillSignal=SIGTERM\n"
                "TimeoutStopSec=15s\n"
                "Restart=on-failure\n"
                "RestartSec=5s\n"
                "RestartSteps=2\n"
                "RestartMaxDelaySec=30s\n"
                "\n"
                "[Install]\n"
                "WantedBy=multi-user.target\n");
  struct stat st {};
  ASSERT_EQ(::stat(unitPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The reload before enable makes systemd know the new file. In all, one fresh install causes
  // three reloads.
  EXPECT_EQ(systemctl.verbs(),
            (std::vector<std::string>{"daemon-reload", "enable brimvex.service", "daemon-reload", "daemon-reload"}));
}

// systemd's own checker reads the generated unit without a running systemd.
TEST_F(SystemdFixture, GeneratedUnitPassesSystemdAnalyzeVerify) {
  platform::ServiceCommandResult probe;
  try {
    // RunServiceCommand throws std::system_error when the program cannot be started, which here
    // means the checker is absent and the test is skipped rather than failed.
    probe = platform::RunServiceCommand({"systemd-analyze", "--version"});
  } catch (const std::system_error&) {
    GTEST_SKIP() << "systemd-analyze is not installed";
  }
  // The checker wants the program in ExecStart to exist and be executable, so a real one stands in
  // for the server.
  env.programPath = [] { return std::string("/bin/true"); };
  // A space, a dollar sign and a percent sign have a meaning of their own in a unit file, so this
  // value passes only if it is quoted and escaped.
  serviceCommand({"install", "-data", data, "-allow-host", "quán $x %n"}, env);
  platform::ServiceCommandResult r = platform::RunServiceCommand({"systemd-analyze", "verify", unitPath});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    // systemd before 254 does not know the restart step keys and says so; nothing else may show.
    bool stepKey =
        line.find("Unknown key") != std::string::npos &&
        (line.find("'RestartSteps'") != std::string::npos || line.find("'RestartMaxDelaySec'") != std::string::npos);
    EXPECT_TRUE(stepKey) << line;
  }
}

TEST_F(SystemdFixture, ReinstallKeepsUserAndAddedLinesAndReplacesTheCommand) {
  serviceCommand({"install", "-data", data}, env);
  std::string text = base::ReadFile(unitPath);
  // 12 is the length of "Type=simple" with its line end, so the old line is replaced as a whole by
  // itself and the added lines.
  text.replace(text.find("Type=simple\n"), 12,
               "Type=simple\nUser=brimvex\nGroup=brimvex\nEnvironment=TZ=Asia/Ho_Chi_Minh\n");
  base::WriteFileAtomic(unitPath, text);

  serviceCommand({"install", "-data", data, "-port", "9090"}, env);
  std::string now = base::ReadFile(unitPath);
  EXPECT_NE(now.find("User=brimvex\nGroup=brimvex\nEnvironment=TZ=Asia/Ho_Chi_Minh\n"), std::string::npos) << now;
  EXPECT_NE(now.find("\nExecStart=/usr/local/bin/brimvex -data " + data + " -port 9090\n"), std::string::npos) << now;
  EXPECT_EQ(now.find("-port 8080"), std::string::npos) << now;
  // The first and the last match being the same means there is exactly one. The search for
  // "Restart=" below does not match RestartSec= or RestartSteps=, because the equals sign must
  // follow directly.
  EXPECT_EQ(now.find("ExecStart="), now.rfind("ExecStart=")) << "one ExecStart line";
  EXPECT_EQ(now.find("Restart="), now.rfind("Restart=")) << "one Restart line";
}

TEST_F(SystemdFixture, StatusStartStopAndUninstallGoThroughSystemctl) {
  EXPECT_EQ(RunError({"start"}), "service not installed: no unit file " + unitPath);
  serviceCommand({"status"}, env);
  EXPECT_EQ(out.str(), "not installed\n");

  serviceCommand({"install", "-data", data}, env);
  // Drops the calls made by the install, so only those of the start are compared.
  systemctl.calls.clear();
  out.str("");
  systemctl.states = {"inactive", "activating", "active"};
  systemctl.shown = 0;
  serviceCommand({"start"}, env);
  EXPECT_EQ(systemctl.verbs(),
            (std::vector<std::string>{"show --property=ActiveState --value brimvex.service", "start brimvex.service",
                                      "show --property=ActiveState --value brimvex.service",
                                      "show --property=ActiveState --value brimvex.service"}));

  // The script has reached its end, so show goes on answering active and status reports running.
  serviceCommand({"status"}, env);
  EXPECT_EQ(out.str(), "BrimVEX: running\n/usr/local/bin/brimvex -data " + data + " -port 8080\n");

  systemctl.calls.clear();
  // The unit ends as failed, which counts as stopped and so ends the wait. The stop is sent with
  // --no-block because the command does its own waiting by asking for the state.
  systemctl.states = {"active", "deactivating", "failed"};
  systemctl.shown = 0;
  serviceCommand({"uninstall"}, env);
  EXPECT_EQ(
      systemctl.verbs(),
      (std::vector<std::string>{
          "show --property=ActiveState --value brimvex.service", "stop --no-block brimvex.service",
          "show --property=ActiveState --value brimvex.service", "show --property=ActiveState --value brimvex.service",
          "disable brimvex.service", "daemon-reload", "reset-failed brimvex.service"}));
  EXPECT_FALSE(std::filesystem::exists(unitPath));
}

TEST_F(SystemdFixture, StatesAndSystemctlErrors) {
  serviceCommand({"install", "-data", data}, env);
  struct Case {
    std::string active;
    std::string line;
  } cases[] = {{"active", "BrimVEX: running"},      {"reloading", "BrimVEX: running"},
               {"inactive", "BrimVEX: stopped"},    {"failed", "BrimVEX: stopped"},
               {"activating", "BrimVEX: starting"}, {"deactivating", "BrimVEX: stopping"}};
  for (const auto& c : cases) {
    systemctl.states = {c.active};
    systemctl.shown = 0;
    out.str("");
    serviceCommand({"status"}, env);
    // Only the first line is compared; the second holds the command line, which does not depend on
    // the state.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), c.line) << c.active;
  }
  // Unlike a numeric state such as 7, a word systemd is not expected to say is an error and not a
  // state to print.
  systemctl.states = {"maintenance"};
  systemctl.shown = 0;
  EXPECT_EQ(RunError({"status"}), "systemd reports an unknown state \"maintenance\" for brimvex.service");

  systemctl.states = {"inactive"};
  // The message has two lines and a final line end. The error joins them with a space, drops the
  // end and adds the exit status, so it fits on one line.
  systemctl.failures["start"] = platform::ServiceCommandResult{
      1, "Job for brimvex.service failed because the control process exited with error code.\nSee details.\n"};
  EXPECT_EQ(RunError({"start"}),
            "systemctl start brimvex.service: Job for brimvex.service failed because the control process exited with "
            "error code. See details. (exit status 1)");
}

TEST_F(SystemdFixture, ConnectNamesWhySystemdCannotBeUsed) {
  std::filesystem::remove(runtimeDir);
  std::string err = RunError({"status"});
  // Only the beginning is compared, so the message may go on after the missing folder is named.
  // The empty call list shows that this check needs no systemctl.
  EXPECT_EQ(
      err.rfind("service manager (run as administrator): systemd is not running (" + runtimeDir + " is missing)", 0),
      0u)
      << err;
  EXPECT_TRUE(systemctl.calls.empty());

  std::filesystem::create_directories(runtimeDir);
  // This time the runtime folder is there and the unit folder is not. The connection itself
  // already fails, so the error carries the same prefix.
  unitDir = dir.file("no-such-folder");
  EXPECT_EQ(
      RunError({"install", "-data", data}),
      "service manager (run as administrator): cannot write unit files in " + unitDir + ": No such file or directory");
}

TEST(Systemd, CommandLineQuotingKeepsEveryArgumentLiteral) {
  auto m = platform::SystemdManager::Connect(
      {std::filesystem::temp_directory_path().string(), std::filesystem::temp_directory_path().string(), nullptr});
  // A percent sign and a dollar sign are doubled so that systemd does not expand them, quotes and
  // backslashes get a backslash, and an empty argument becomes a pair of quotes so that it is not
  // lost. Commas and colons alone need no quotes.
  EXPECT_EQ(m->CommandLine({"/usr/local/bin/brimvex", "-data", "/srv/quán 1", "-allow-host", "a.local,b.local", "-bind",
                            "::1", "-update-url", "http://x/%n?a=$HOME", "say \"hi\"\\", ""}),
            "/usr/local/bin/brimvex -data \"/srv/quán 1\" -allow-host a.local,b.local -bind ::1 -update-url "
            "\"http://x/%%n?a=$$HOME\" \"say \\\"hi\\\"\\\\\" \"\"");
}

TEST(Systemd, RunCommandPassesArgumentsWithoutAShell) {
  // printf repeats its format for each argument, so the bars show where one ends. A shell would
  // have expanded $HOME and the star and ended the command at the semicolon.
  platform::ServiceCommandResult r = platform::RunServiceCommand({"printf", "%s|", "a b", "$HOME", ";", "*"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "a b|$HOME|;|*|");
  // A program that runs and fails is reported through its exit code; only one that cannot be
  // started throws.
  EXPECT_EQ(platform::RunServiceCommand({"false"}).exitCode, 1);
  EXPECT_THROW(platform::RunServiceCommand({"/nonexistent/systemctl"}), std::system_error);
}

}  // namespace
}  // namespace brimvex::app
