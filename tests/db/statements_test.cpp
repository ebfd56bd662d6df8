// Cached statements: each use gets a statement that is reset and unbound, nested uses of one text
// get statements of their own, a failed statement works again, and the cache stays bounded.
#include <gtest/gtest.h>

#include "db/conn.h"
#include "testkit/testkit.h"

namespace brimvex::db {
namespace {

// Three known rows with ids 1 to 3. The file lies in the caller's folder, so that folder has to
// outlive the database.
std::unique_ptr<Database> Numbers(const testkit::TempDir& dir) {
  auto db = Database::Open(dir.file("t.db"));
  db->ExecScript("CREATE TABLE t(id INTEGER PRIMARY KEY); INSERT INTO t VALUES(1),(2),(3);");
  return db;
}

TEST(Statements, EachUseStartsResetAndUnboundAndNestedUsesDoNotShare) {
  testkit::TempDir dir;
  auto db = Numbers(dir);
  EXPECT_EQ(db->QueryInt("SELECT ?", int64_t(5)), 5);
  // A parameter without a value reads as NULL, hence no result. A binding left over from the line
  // before would give 5.
  EXPECT_EQ(db->QueryInt("SELECT ?"), std::nullopt) << "a binding of the last use stayed";
  {
    // Reads one row of three, then gives the statement back at the end of the block. Without a
    // reset the next use would go on with id 2.
    Stmt first = db->Query("SELECT id FROM t ORDER BY id");
    ASSERT_TRUE(first.Next());
    EXPECT_EQ(first.Int(0), 1);
  }
  Stmt again = db->Query("SELECT id FROM t ORDER BY id");
  ASSERT_TRUE(again.Next());
  EXPECT_EQ(again.Int(0), 1) << "a statement given back half read was not reset";

  std::vector<std::pair<int64_t, int64_t>> pairs;
  Stmt outer = db->Query("SELECT id FROM t WHERE id < ? ORDER BY id", int64_t(3));
  while (outer.Next()) {
    // Same text while the outer one is still in use. A shared statement would restart or exhaust
    // the outer loop; separate ones give 2 times 2 pairs.
    Stmt inner = db->Query("SELECT id FROM t WHERE id < ? ORDER BY id", int64_t(3));
    while (inner.Next()) pairs.emplace_back(outer.Int(0), inner.Int(0));
  }
  EXPECT_EQ(pairs, (std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
}

TEST(Statements, AFailedStatementWorksAgainWithItsErrorAsBefore) {
  testkit::TempDir dir;
  auto db = Numbers(dir);
  try {
    db->Exec("INSERT INTO t(id) VALUES(?)", int64_t(1));
    FAIL() << "a duplicate key went in";
  } catch (const DbError& e) {
    EXPECT_TRUE(IsConstraint(e)) << e.what();
    EXPECT_EQ(e.code, 1555) << "SQLITE_CONSTRAINT_PRIMARYKEY";
    EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: t.id"), std::string::npos) << e.what();
  }
  // The same text as the failed insert, so the cached statement must have recovered. One row is
  // changed.
  EXPECT_EQ(db->Exec("INSERT INTO t(id) VALUES(?)", int64_t(4)), 1);
  EXPECT_THROW(db->Query("SELECT nope FROM t"), DbError);
}

TEST(Statements, GeneratedTextsCannotGrowTheCacheWithoutEnd) {
  testkit::TempDir dir;
  auto db = Numbers(dir);
  // Each number makes a new text, 50 more than the cache holds, so older entries have to give way.
  for (size_t i = 0; i < Database::kCachedStatements + 50; ++i)
    EXPECT_EQ(db->QueryInt("SELECT " + std::to_string(i)), int64_t(i));
  EXPECT_EQ(db->cache()->Size(), Database::kCachedStatements);
}

}  // namespace
}  // namespace brimvex::db
