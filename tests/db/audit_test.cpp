/*
 * Checks that the audit log reveals changes made behind the program's back. Rows are hashed in a
 * chain, so an edited or deleted row breaks verification at a known id. The tampering tests write
 * rows, close the store, change the file with the sqlite3 tool, then reopen it and run
 * VerifyAudit.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "db/audit.h"
#include "testkit/testkit.h"

using namespace brimvex;
using db::Store;

namespace {

// On a fresh store the rows take ids 1 to n, which the expected row numbers below rely on.
void WriteRows(Store& s, int n) {
  for (int i = 0; i < n; ++i)
    db::AuditEvent(s, 0, std::nullopt, "settings", 0, nlohmann::json{{"summary", "dòng " + std::to_string(i)}});
}

// Runs SQL on the file with the sqlite3 tool, as someone editing the file behind the program.
void Tamper(const std::string& path, const std::string& sql) {
  // The shell sees the SQL inside double quotes, so double quotes within it must arrive escaped,
  // as in the changed detail case. A failed ASSERT leaves only this function, not the calling
  // test.
  ASSERT_EQ(testkit::Shell("sqlite3 '" + path + "' \"" + sql + "\""), 0) << sql;
}

// The triggers live in the file and bind the sqlite3 tool too, so updates and deletes must drop
// them first; a plain insert need not.
constexpr const char* kDropTriggers =
    "DROP TRIGGER audit_log_no_update; DROP TRIGGER audit_log_no_delete;";

}  // namespace

TEST(AuditHash, FirstRowStartsWithSeparatorAndNullsHashAsZero) {
  // The previous hash is empty, so the input opens with the separator, and one also follows the
  // last field. The literals are split after \x1f because a hex escape swallows the hex digits
  // that follow it.
  std::string expected = base::Sha256Hex(std::string("\x1f") + "1\x1f" + "2025-01-01T00:00:00Z\x1f" + "0\x1f" +
                                         "0\x1f" + "menu\x1f" + "0\x1f" + "{}\x1f");
  EXPECT_EQ(db::auditHash("", 1, "2025-01-01T00:00:00Z", 0, 0, "menu", 0, "{}"), expected);
}

TEST(Audit, EmptyLogVerifiesIntact) {
  testkit::TestStore s;
  auto c = db::VerifyAudit(*s);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.rows, 0);
  EXPECT_EQ(c.head_id, 0);
  EXPECT_EQ(c.head, "");
  EXPECT_EQ(c.message, "Nhật ký nguyên vẹn: 0 dòng, mã cuối ");
  // The JSON form leaves broken_id out when no row is broken.
  EXPECT_FALSE(nlohmann::json(c).contains("broken_id"));
}

TEST(Audit, ChainVerifiesAndHeadMatchesLastRow) {
  testkit::TestStore s;
  WriteRows(*s, 3);
  auto c = db::VerifyAudit(*s);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.rows, 3);
  EXPECT_EQ(c.head_id, 3);
  auto [id, head] = db::AuditHead(*s);
  EXPECT_EQ(id, 3);
  // The head is a short form: 12 characters, against 64 hex digits for a full SHA-256.
  EXPECT_EQ(head.size(), 12u);
  EXPECT_EQ(c.head, head);
  EXPECT_EQ(c.message, "Nhật ký nguyên vẹn: 3 dòng, mã cuối " + head);
}

TEST(Audit, TriggersRefuseUpdateAndDelete) {
  testkit::TestStore s;
  WriteRows(*s, 1);
  for (const char* sql : {"UPDATE audit_log SET detail='{}' WHERE id=1", "DELETE FROM audit_log WHERE id=1"}) {
    try {
      s->Write([&](db::Tx& r) { r.Exec(sql); });
      FAIL() << sql;
    } catch (const db::DbError& e) {
      EXPECT_NE(std::string(e.what()).find("audit_log is append-only"), std::string::npos) << e.what();
    }
  }
}

TEST(Audit, OutsideEditsAreFoundAtTheRightRow) {
  struct Case {
    const char* name;
    std::string sql;
    // First row that fails to verify. With row 2 deleted, that is row 3, whose hash was built on
    // the missing one; a row added after four gets id 5.
    int64_t broken;
  } cases[] = {
      {"changed detail", std::string(kDropTriggers) + " UPDATE audit_log SET detail='{\\\"x\\\":1}' WHERE id=2;", 2},
      {"deleted row", std::string(kDropTriggers) + " DELETE FROM audit_log WHERE id=2;", 3},
      {"row added without hash", "INSERT INTO audit_log(action, detail) VALUES('settings', '{}');", 5},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    std::string path = dir.file("brimvex.db");
    {
      // The inner scope closes the store before the file is edited from outside.
      auto s = Store::Open(path);
      WriteRows(*s, 4);
    }
    Tamper(path, c.sql);
    // A restart must not bless the tampered rows.
    auto s = Store::Open(path);
    auto check = db::VerifyAudit(*s);
    EXPECT_FALSE(check.ok) << c.name;
    EXPECT_EQ(check.broken_id, c.broken) << c.name;
    EXPECT_EQ(check.message, "NHẬT KÝ ĐÃ BỊ SỬA hoặc xoá từ dòng #" + std::to_string(c.broken) +
                                 " — có người can thiệp trực tiếp vào file dữ liệu")
        << c.name;
  }
}

TEST(Audit, RowsFromBeforeTheHashColumnAreChainedAtOpen) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  {
    auto s = Store::Open(path);
    WriteRows(*s, 3);
  }
  // With every hash NULL the open fills in the whole chain, whereas a single NULL after hashed
  // rows is reported as broken, as in the case above.
  Tamper(path, std::string(kDropTriggers) + " UPDATE audit_log SET hash=NULL;");
  auto s = Store::Open(path);
  auto check = db::VerifyAudit(*s);
  EXPECT_TRUE(check.ok) << check.message;
  EXPECT_EQ(check.rows, 3);
}

TEST(Audit, AuditTxWritesNullForZeroIdsAndAuditSystemChecksStaff) {
  testkit::TestStore s;
  s->Write([](db::Tx& tx) { db::auditTx(tx, 0, std::nullopt, "menu", 0, nlohmann::json::object()); });
  // No staff member 999 exists in the fresh store, so this row too gets a NULL staff_id, which
  // makes the count below 2.
  db::AuditSystem(*s, 999, "update", {{"summary", "x"}});
  auto nulls = s->Read([](db::Reader& r) {
    return r.QueryInt("SELECT COUNT(*) FROM audit_log WHERE staff_id IS NULL AND order_id IS NULL").value_or(0);
  });
  EXPECT_EQ(nulls, 2);
  EXPECT_TRUE(db::VerifyAudit(*s).ok);
}
