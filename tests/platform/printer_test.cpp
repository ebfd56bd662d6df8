// Raw TCP printing against fake printers on 127.0.0.1, and the choice of transport.
#include <gtest/gtest.h>

#include "fake_printer.h"
#include "platform/printer.h"
#include "platform/spooler.h"

namespace brimvex::platform {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using test::FakePrinter;

// Makes a pattern in which lost or swapped blocks show up. As 131 is odd, each run of 256 bytes
// holds all 256 values, and i / 256 shifts every following run by one: byte 0 is 0, byte 1 is 131,
// byte 256 is 1.
std::string jobBytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + i / 256) & 0xFF);
  return s;
}

// The send's error text, and that it came by the deadline (plus scheduling slack).
std::string failureWithin(Transport& t, const std::string& data, std::chrono::milliseconds limit) {
  auto start = steady_clock::now();
  try {
    // The deadline is a point in time, counted from the same start as the check below. Only
    // PrintError is caught, so another exception type fails the test by itself.
    t.Send(data, start + limit);
  } catch (const PrintError& e) {
    EXPECT_LT(steady_clock::now() - start, limit + 1s);
    EXPECT_FALSE(e.cause().empty());
    return e.what();
  }
  ADD_FAILURE() << "the send succeeded";
  return "";
}

TEST(NetworkPrinter, DeliversTheExactBytes) {
  FakePrinter printer(FakePrinter::Mode::ReadAll);
  std::string job = jobBytes(300000);
  NetworkPrinter(printer.address()).Send(job, steady_clock::now() + 5s);
  // Blocks until the printer's thread has seen the connection end, so Send must not leave it open.
  // The future behind it can be read only once per printer.
  EXPECT_EQ(printer.received(), job);
}

TEST(NetworkPrinter, FailuresGiveTheStaffTextByTheDeadline) {
  const std::string big = jobBytes(16 << 20);  // far more than the socket buffers hold
  {
    std::string addr = "127.0.0.1:" + std::to_string(test::closedPort());
    NetworkPrinter refused(addr);
    EXPECT_EQ(failureWithin(refused, "x", 2s),
              "không kết nối được máy in " + addr + " (kiểm tra máy in đã bật và cùng mạng Wi-Fi/LAN)");
  }
  {
    FakePrinter stuck(FakePrinter::Mode::NeverRead);
    // Nobody reads, so the buffers fill, the write stalls and the 700 ms run out. Staff see the
    // same text as for a broken connection.
    NetworkPrinter p(stuck.address());
    EXPECT_EQ(failureWithin(p, big, 700ms), "máy in " + stuck.address() + " ngắt kết nối khi đang in");
  }
  {
    FakePrinter closing(FakePrinter::Mode::CloseAfter, 1000);
    NetworkPrinter p(closing.address());
    EXPECT_EQ(failureWithin(p, big, 5s), "máy in " + closing.address() + " ngắt kết nối khi đang in");
    // The printer never asks recv for more than what is left of its limit, so exactly 1,000 bytes
    // are taken however TCP splits the stream.
    EXPECT_EQ(closing.received(), big.substr(0, 1000));
  }
  {
    // An address without a port is used as it is, so it cannot connect.
    NetworkPrinter noPort("127.0.0.1");
    EXPECT_EQ(failureWithin(noPort, "x", 1s),
              "không kết nối được máy in 127.0.0.1 (kiểm tra máy in đã bật và cùng mạng Wi-Fi/LAN)");
  }
}

TEST(NetworkPrinter, WriteDeadlineGrowsWithTheJob) {
  auto t0 = steady_clock::now();
  EXPECT_EQ(writeDeadline(t0, 0ms, 45000, kNoDeadline), t0 + 5s);  // 3 s + 2 whole 20,000-byte steps
  EXPECT_EQ(writeDeadline(t0, 0ms, 19999, kNoDeadline), t0 + 3s);
  // A given timeout replaces the 3 s base: 1,500 ms plus one second for each of the two whole
  // 20,000-byte steps makes 3,500 ms.
  EXPECT_EQ(writeDeadline(t0, 1500ms, 40000, kNoDeadline), t0 + 3500ms);
  EXPECT_EQ(writeDeadline(t0, 0ms, 45000, t0 + 2s), t0 + 2s);  // the caller's deadline comes first
}

TEST(OpenPrinter, PicksTheTransportByType) {
  FakePrinter printer(FakePrinter::Mode::ReadAll);
  auto net = OpenPrinter("network", printer.address(), nullptr);
  net->Send("\x1B\x40", steady_clock::now() + 5s);
  EXPECT_EQ(printer.received(), "\x1B\x40");

  try {
    OpenPrinter("usb", "/dev/usb/lp0", nullptr);
    ADD_FAILURE() << "an unknown type was accepted";
  } catch (const PrintError& e) {
    EXPECT_STREQ(e.what(), "loại máy in không hỗ trợ: \"usb\"");
  }
  // This type prints through a spooler, so a null one is refused when the printer is opened, not
  // at the first send.
  EXPECT_THROW(OpenPrinter("windows", "Quầy", nullptr), PrintError);
}

}  // namespace
}  // namespace brimvex::platform
