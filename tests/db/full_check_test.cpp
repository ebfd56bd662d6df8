// The checks that keep a damaged file from the till: the cheap header and schema check at every
// open, and the whole-file check that runs when due (after an unclean stop, daily) beside the till.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/integrity.h"
#include "db/migrations.h"
#include "db/store.h"
#include "testkit/testkit.h"

namespace brimvex::db {
namespace {

// The store is a temporary that closes at the end of its statement, so the returned path names a
// filled file after a clean stop.
std::string Filled(const testkit::TempDir& dir) {
  std::string path = dir.file("brimvex.db");
  testkit::WriteFiller(*Store::OpenChecked(path));
  return path;
}

TEST(FullCheck, IsDueAfterAnUncleanStopAChangedFileOrADayNeverAfterACleanStop) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> between;  // after a clean stop, before the next open
    bool due;
  } cases[] = {
      {"clean stop", [](const std::string&) {}, false},
      {"unclean stop", [](const std::string& p) { std::filesystem::remove(p + ".clean"); }, true},
      {"file changed after the stop", [](const std::string& p) { std::ofstream(p, std::ios::app) << "x"; }, true},
      {"last full check a day ago",
       [](const std::string& p) {
         // Moves the recorded check to one second past the allowed interval, so the test need not
         // wait. A new file already has a recorded time to count back from.
         marks::PutFullCheck(p, *marks::LastFullCheck(p) - Store::kFullCheckEvery - std::chrono::seconds(1));
       },
       true},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    std::string path = dir.file("brimvex.db");
    // The temporary store closes at the end of this statement, which leaves the .clean mark
    // asserted next.
    EXPECT_FALSE(Store::OpenChecked(path)->FullCheckDue()) << c.name << ": a new file";
    ASSERT_TRUE(std::filesystem::exists(path + ".clean")) << c.name;
    c.between(path);
    // Kept in a variable so that the store is still open when the mark is looked for; closing it
    // could write the mark again.
    auto again = Store::OpenChecked(path);
    EXPECT_EQ(again->FullCheckDue(), c.due) << c.name;
    // Opening uses the mark up, so a run that ends without a proper close leaves none and the next
    // open finds the check due.
    EXPECT_FALSE(std::filesystem::exists(path + ".clean")) << c.name << ": the mark outlived the open";
  }
}

TEST(FullCheck, DamageTheOpenDoesNotReadStopsWritesAndKeepsTheNextOpenFromTheTill) {
  testkit::TempDir dir;
  std::string path = Filled(dir);
  // The open does not read this page, so OpenChecked below still succeeds and only the full check
  // can find the damage.
  testkit::DamageLastPage(path);
  {
    auto s = Store::OpenChecked(path);
    ASSERT_TRUE(s->FullCheckDue());
    std::optional<std::string> problem = s->FullCheck();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->rfind("database is damaged: ", 0), 0u) << *problem;
    EXPECT_EQ(s->Damage(), *problem);
    // A check that finds damage has still finished, so it is no longer due; Damage() is what keeps
    // refusing writes.
    EXPECT_FALSE(s->FullCheckDue());
    try {
      s->Write([](Tx& tx) { tx.Exec("INSERT INTO settings(key, value) VALUES('late', '1')"); });
      FAIL() << "a write went into a damaged file";
    } catch (const base::Error& e) {
      EXPECT_TRUE(e.Is(ErrDamaged)) << e.what();
    }
    EXPECT_NO_THROW(s->SchemaVersion()) << "reads go on";
  }
  // The store has closed with the scope above, so this looks at what its shutdown left behind.
  EXPECT_FALSE(std::filesystem::exists(path + ".clean")) << "a damaged file is never marked clean";
  try {
    // The same damage got past the first open. Once a full check has found it, the next open must
    // refuse the file.
    Store::OpenChecked(path);
    FAIL() << "a file found damaged opened again";
  } catch (const base::Error& e) {
    EXPECT_TRUE(e.Is(ErrDamaged)) << e.what();
  }
}

TEST(FullCheck, ASoundFileIsKeptAsCheckedAndAStoppedCheckSaysNothing) {
  testkit::TempDir dir;
  std::string path = Filled(dir);
  // Without the mark the next open counts as following an unclean stop, which makes the check due.
  std::filesystem::remove(path + ".clean");
  {
    auto s = Store::OpenChecked(path);
    s->StopFullCheck();
    // A stopped check returns nullopt just as a sound file does, so only FullCheckDue() tells the
    // two apart.
    EXPECT_EQ(s->FullCheck(), std::nullopt);
    EXPECT_TRUE(s->FullCheckDue()) << "a stopped check counts for nothing";
  }
  // Removed again so that the reopened store owes a check whatever the close above left.
  std::filesystem::remove(path + ".clean");
  auto s = Store::OpenChecked(path);
  EXPECT_EQ(s->FullCheck(), std::nullopt);
  EXPECT_FALSE(s->FullCheckDue());
  EXPECT_EQ(s->Damage(), "");
  EXPECT_TRUE(marks::LastFullCheck(path));
}

TEST(HeaderCheck, AMissingTableOrAForeignHeaderIsDamageAtOpen) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> harm;
    const char* text;
  } cases[] = {
      {"a table dropped",
       [](const std::string& p) { Store::Open(p)->Write([](Tx& tx) { tx.Exec("DROP TABLE idempotency_keys"); }); },
       "database is damaged: table idempotency_keys is missing"},
      {"not a database", [](const std::string& p) { std::ofstream(p, std::ios::trunc) << std::string(8192, 'Z'); },
       "database is damaged: file is not a database"},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    std::string path = dir.file("brimvex.db");
    // Creates a valid file and closes it at once, ready for harm to spoil.
    Store::Open(path);
    c.harm(path);
    try {
      Store::OpenChecked(path);
      FAIL() << c.name;
    } catch (const base::Error& e) {
      EXPECT_TRUE(e.Is(ErrDamaged)) << c.name;
      EXPECT_EQ(std::string(e.what()), c.text) << c.name;
    }
  }
}

TEST(HeaderCheck, TheExpectedTablesAreThoseTheScriptsLeave) {
  testkit::TestStore s;
  std::vector<std::string> actual = s->Read([](Reader& r) {
    std::vector<std::string> out;
    // Leaves out the migration record and SQLite's own sqlite_sequence, which ExpectedTables does
    // not list. The order matters because the vectors are compared element by element.
    Stmt q = r.Query(
        "SELECT name FROM sqlite_schema WHERE type='table' AND name NOT IN ('schema_migrations', 'sqlite_sequence') "
        "ORDER BY name");
    while (q.Next()) out.push_back(q.Text(0));
    return out;
  });
  EXPECT_EQ(ExpectedTables(migrations::files(), s->SchemaVersion()), actual);
  // Earlier versions leave fewer tables: renamed and dropped ones are followed.
  std::vector<std::string> first = ExpectedTables(migrations::files(), 1);
  // At version 1 only the count is compared, so this holds as long as later scripts add more
  // tables than they drop.
  EXPECT_LT(first.size(), actual.size());
}

}  // namespace
}  // namespace brimvex::db
