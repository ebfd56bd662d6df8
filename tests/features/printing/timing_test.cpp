// What printing reads from its clock: the whole-job limit of a print run and the time a station's
// failure is dated, on a fake clock moved by hand.
#include <gtest/gtest.h>

#include "features/printing/printers.h"
#include "features/printing/watch.h"
#include "platform/printer.h"
#include "testkit/clock.h"
#include "testkit/fake_printer.h"

namespace brimvex::printing {
namespace {

using namespace std::chrono_literals;

TEST(JobLimit, APrintPastTheLimitFailsAtOnceAndTheLimitEndsWithItsScope) {
  testkit::FakeClock clock;
  testkit::FakePrinter till;
  Printers printers(nullptr, clock);
  settings::Printer p;
  p.type = "network";
  p.address = till.address();
  {
    JobLimit outer(printers, 60s);
    clock.advance(30s);
    EXPECT_NO_THROW(printers.sendRaw("a", p));
    JobLimit inner(printers, 60s);  // a later, longer limit does not lift the earlier one
    clock.advance(31s);
    try {
      printers.sendRaw("b", p);
      ADD_FAILURE() << "printed past the job limit";
    } catch (const platform::PrintError& e) {
      EXPECT_EQ(e.cause(), "job limit reached");
    }
  }
  EXPECT_NO_THROW(printers.sendRaw("c", p));
  EXPECT_EQ(till.jobs(), (std::vector<std::string>{"a", "c"}));
}

TEST(PrinterWatch, DatesAFailureByItsClock) {
  testkit::FakeClock clock;
  PrinterWatch watch([](const std::string&) {}, clock);
  clock.advance(90s + 500ms);
  watch.printerFailed("bar", {}, 7, "offline", "Máy in BAR không phản hồi");
  EXPECT_EQ(watch.failures()["bar"].at, clock.get());
}

}  // namespace
}  // namespace brimvex::printing
