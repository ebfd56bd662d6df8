// The CUPS spooler against a real scheduler: the test starts its own cupsd on a loopback port,
// with its own configuration and raw queues whose device writes each job to a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "fake_printer.h"
#include "platform/cups_spooler.h"
#include "platform/netscan.h"
#include "platform/printer.h"
#include "testkit/testkit.h"

namespace brimvex::platform {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// Starts a private cupsd with its own directories, queues and loopback port, and prints through
// the spooler to check bytes, statuses and error texts. Scheduler writes the configuration, opens
// the listening socket and then forks cupsd, which inherits it. The Cups fixture gives each test a
// fresh scheduler and a spooler connected to it, or skips when cupsd is not installed. Jobs leave
// the queue through a backend script that writes a file, and the tests poll for that file. The two
// CupsSpooler tests need no cupsd: they use a silent peer and a closed port.
constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kServerBin = "/usr/lib/cups";  // Debian's; the queues' backend is the test's own

// The temporary stream closes at the end of its statement, so the text is on file before chmod.
// The explicit chmod makes the mode independent of the umask.
void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), mode);
}

// Reads in binary and gives an empty string when the file cannot be opened, so log() is usable
// even before a log exists.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A cupsd of the test's own, handed its listening socket on 127.0.0.1 (port 0) the way a service
// manager does, so no port is guessed. Queues: "Raw" (idle) and "Paused" (stopped), both raw,
// their device a small backend that copies the job to out/<queue>.prn.
class Scheduler {
 public:
  Scheduler() {
    const std::string d = dir_.path();
    // A parent has to come before its child, as mkdir creates one level only: /bin, then
    // /bin/backend.
    for (const char* sub : {"/conf", "/spool", "/cache", "/state", "/log", "/bin", "/bin/backend", "/out"})
      ::mkdir((d + sub).c_str(), 0755);
    ::chmod((d + "/out").c_str(), 0777);  // backends run as the scheduler's user
    // Borrows the installed helper programs by link. The backend directory is left out, so the
    // queues find only the test's own backend there.
    for (const char* sub : {"daemon", "filter", "cgi-bin", "notifier"})
      ::symlink((std::string(kServerBin) + "/" + sub).c_str(), (d + "/bin/" + sub).c_str());
    // CUPS writes nothing for a raw queue on a file: device, so the queues use this backend.
    writeFile(d + "/bin/backend/capture",
              "#!/bin/sh\n"
              "[ $# -eq 0 ] && exit 0\n"
              "out=\"${DEVICE_URI#capture:}\"\n"
              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
              "mv \"$out.part\" \"$out\"\n",
              0700);
    // No request needs a login, and IdleExitTimeout 0 keeps the on-demand scheduler from exiting
    // when it has nothing to do.
    writeFile(d + "/conf/cupsd.conf",
              "LogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\nIdleExitTimeout 0\n"
              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // Points the scheduler's directories and logs into the temporary directory, apart from any
    // system CUPS.
    writeFile(d + "/conf/cups-files.conf",
              "ServerRoot " + d + "/conf\nServerBin " + d + "/bin\nRequestRoot " + d + "/spool\nCacheDir " + d +
                  "/cache\nStateDir " + d + "/state\nTempDir " + d + "/spool\nErrorLog " + d +
                  "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d + "/log/page_log\nPrintcap " +
                  d + "/state/printcap\nSandboxing Relaxed\nFileDevice Yes\n");
    // Paused is stopped but still accepts jobs, so a refusal must come from its state. Neither
    // queue names a driver, which makes them raw.
    writeFile(d + "/conf/printers.conf",
              "<Printer Raw>\nDeviceURI capture:" + d + "/out/Raw.prn\nState Idle\nAccepting Yes\nShared No\n</Printer>\n"
              "<Printer Paused>\nDeviceURI capture:" + d + "/out/Paused.prn\nState Stopped\nStateMessage Paused by test\n"
              "Accepting Yes\nShared No\n</Printer>\n", 0600);
    // Comes last because cupsd reads the files above when it starts.
    start();
  }
  ~Scheduler() {
    // Guards the case where start() gave up before the fork: kill with a pid of -1 would signal
    // every process the user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      // Waiting reaps the child and makes sure cupsd is gone before dir_ is destroyed.
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (listener_ >= 0) ::close(listener_);
  }

  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  // Has to match the DeviceURI paths written to printers.conf.
  std::string output(const std::string& queue) const { return dir_.path() + "/out/" + queue + ".prn"; }
  std::string log() const { return readFile(dir_.path() + "/log/error_log"); }

 private:
  // A separate void function because ASSERT macros return from the function they are in, which a
  // constructor does not allow. A failed one leaves only start().
  void start() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);  // not close-on-exec: cupsd takes it over
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Listening starts before the fork, so clients that connect early wait in the backlog until
    // cupsd accepts them.
    ASSERT_EQ(::listen(listener_, 64), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);

    // Everything the child needs is built before fork; it only fills in its own pid.
    std::string conf = dir_.path() + "/conf/cupsd.conf", files = dir_.path() + "/conf/cups-files.conf";
    // args owns the strings that argv points into, so it must not change once argv is filled. The
    // -l option makes cupsd take its sockets from its launcher.
    std::vector<std::string> args{kCupsd, "-l", "-c", conf, "-s", files};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    // The prefix is 11 characters long, which is where the child writes its pid; 32 bytes leave
    // room for the digits and the terminator.
    char pidVar[32] = "LISTEN_PID=";
    // By the systemd convention, one passed socket is descriptor 3, and LISTEN_PID must name the
    // process that receives it.
    char fdsVar[] = "LISTEN_FDS=1";
    char pathVar[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {pidVar, fdsVar, pathVar, nullptr};
    int fd = listener_;
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // The copy made by dup2 survives exec. When the socket already is descriptor 3, dup2 would
      // change nothing, so the flag is cleared explicitly.
      if (fd != 3) {
        ::dup2(fd, 3);
      } else {
        ::fcntl(3, F_SETFD, 0);
      }
      char digits[16];
      int n = 0;
      // Digits come out last first: pid 4071 is stored as 1, 7, 0, 4 and then copied backwards.
      // Doing it by hand avoids library calls that are not allowed between fork and exec in a
      // threaded process.
      for (pid_t p = ::getpid(); p > 0; p /= 10) digits[n++] = char('0' + p % 10);
      char* out = pidVar + 11;
      while (n > 0) *out++ = digits[--n];
      *out = '\0';
      ::execve(kCupsd, argv.data(), envp);
      ::_exit(127);
    }
  }

  testkit::TempDir dir_;
  int listener_ = -1;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Waits (bounded) for the scheduler to hand the job to its backend and the backend to finish.
std::string waitForFile(const std::string& path) {
  // The backend writes to a .part file and renames it, so a file that exists under this name is
  // complete. After 20 s the returned text cannot match a job, and the comparison shows it.
  for (auto until = steady_clock::now() + 20s; steady_clock::now() < until; std::this_thread::sleep_for(20ms))
    if (::access(path.c_str(), F_OK) == 0) return readFile(path);
  return "(no job arrived)";
}

// Turns the outcome into text to compare: the PrintError's message, or "(printed)" when Send
// succeeds. Other exceptions pass through and fail the test.
std::string failure(Transport& t, Deadline deadline) {
  try {
    t.Send("\x1B\x40", deadline);
  } catch (const PrintError& e) {
    return e.what();
  }
  return "(printed)";
}

class Cups : public ::testing::Test {
 protected:
  // The skip has to happen here, before anything is started, so the test body does not run without
  // a scheduler.
  void SetUp() override {
    if (::access(kCupsd, X_OK) != 0) GTEST_SKIP() << kCupsd << " is not installed (scripts/setup installs the cups package)";
    scheduler = std::make_unique<Scheduler>();
    spooler = NewCupsSpooler(scheduler->server());
  }
  std::unique_ptr<Scheduler> scheduler;
  // Declared after the scheduler and so released first, while cupsd is still running.
  std::shared_ptr<Spooler> spooler;
};

TEST_F(Cups, ARawQueueReceivesExactlyTheJobsBytes) {
  std::string job;
  // Includes zero and high bytes. Adding i / 251 shifts the pattern so that it does not repeat
  // every 256 bytes: a lost or doubled block would show.
  for (int i = 0; i < 200000; ++i) job.push_back(char(i * 7 + i / 251));
  SpoolerPrinter printer(spooler, "Raw");
  ASSERT_NO_THROW(printer.Send(job, steady_clock::now() + 20s)) << scheduler->log();
  EXPECT_EQ(waitForFile(scheduler->output("Raw")), job) << scheduler->log();
}

TEST_F(Cups, ListsTheQueuesWithTheirStatus) {
  std::vector<PrinterInfo> list = InstalledPrinters(spooler, steady_clock::now() + 20s);
  ASSERT_EQ(list.size(), 2u) << scheduler->log();
  // printers.conf lists Raw first, but the list is expected in name order.
  EXPECT_EQ(list[0].name, "Paused");
  EXPECT_EQ(list[0].status, "error");
  EXPECT_EQ(list[1].name, "Raw");
  EXPECT_EQ(list[1].status, "ready");
  EXPECT_EQ(list[1].port, "capture:" + scheduler->output("Raw"));
  // The driver text is taken from the result, as the test does not fix it; the comparison still
  // pins the four keys and the other values.
  EXPECT_EQ(nlohmann::json(list[0]),
            (nlohmann::json{{"name", "Paused"}, {"port", "capture:" + scheduler->output("Paused")},
                            {"driver", list[0].driver}, {"status", "error"}}));
  // The setup wizard's list.
  PrinterList wizard = ListPrinters(spooler, steady_clock::now() + 20s);
  EXPECT_TRUE(wizard.note.empty()) << wizard.note;
  ASSERT_EQ(wizard.printers.size(), 2u);
  EXPECT_EQ(wizard.printers[1].name, "Raw");
  // The details text begins with the status, and "ready" is 5 characters.
  EXPECT_EQ(wizard.printers[1].details.substr(0, 5), "ready");
}

TEST_F(Cups, StoppedQueuesAndMissingPrintersAreRefused) {
  SpoolerPrinter paused(spooler, "Paused");
  // CUPS would accept this job and hold it, so the spooler has to report the stopped queue itself.
  // A missing printer fails earlier, with the message for one that cannot be opened.
  EXPECT_EQ(failure(paused, steady_clock::now() + 20s),
            "máy in \"Paused\" từ chối lệnh in: hàng đợi in đang dừng");
  SpoolerPrinter missing(spooler, "Bep");
  EXPECT_EQ(failure(missing, steady_clock::now() + 20s),
            "không mở được máy in \"Bep\": không có máy in này trong dịch vụ in CUPS");
}

TEST(CupsSpooler, ASchedulerThatNeverAnswersTimesOut) {
  // Accepts the connection and reads nothing: every request hangs.
  test::FakePrinter silent(test::FakePrinter::Mode::NeverRead);
  auto spooler = NewCupsSpooler(silent.address());
  SpoolerPrinter printer(spooler, "Raw");
  auto start = steady_clock::now();
  EXPECT_EQ(failure(printer, start + 500ms), "máy in \"Raw\": dịch vụ in không trả lời kịp (quá thời gian chờ)");
  // Leaves a second of slack over the 500 ms deadline, while still catching a call that ignores
  // it.
  EXPECT_LT(steady_clock::now() - start, 1500ms);
  start = steady_clock::now();
  PrinterList list = ListPrinters(spooler, start + 500ms);
  // Listing does not throw as printing does; the failure comes back in the note.
  EXPECT_EQ(list.note, "CUPS: dịch vụ in không trả lời kịp (quá thời gian chờ)");
  EXPECT_LT(steady_clock::now() - start, 1500ms);
}

TEST(CupsSpooler, ASchedulerThatIsNotRunningIsSaidSo) {
  std::string addr = "127.0.0.1:" + std::to_string(test::closedPort());
  auto spooler = NewCupsSpooler(addr);
  EXPECT_EQ(ListPrinters(spooler, steady_clock::now() + 5s).note, "CUPS is not running");
  SpoolerPrinter printer(spooler, "Raw");
  std::string text = failure(printer, steady_clock::now() + 5s);
  // Only the beginning is compared, because what follows the address is the reason for the failed
  // connection, which the test leaves open.
  std::string want = "không mở được máy in \"Raw\": không kết nối được dịch vụ in CUPS (" + addr + ": ";
  EXPECT_EQ(text.substr(0, want.size()), want) << text;
}

}  // namespace
}  // namespace brimvex::platform
