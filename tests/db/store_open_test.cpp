/*
 * Opens stores on new, empty, damaged and already migrated files and checks what each open leaves
 * on disk, then checks the clock record and the rollback of a failed write. Most cases work on a
 * path in a temporary folder and close one store before opening the next, because the second open
 * must see only what reached the file. The last two cases start from a ready store instead.
 * Failures are recognised by the start of their message or by their error kind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/errors.h"
#include "db/migrations.h"
#include "db/store.h"
#include "testkit/testkit.h"

using namespace brimvex;
using db::Store;

namespace {

int64_t Count(Store& s, const char* sql) {
  return s.Read([&](db::Reader& r) { return r.QueryInt(sql).value_or(-1); });
}

// Overwrites bytes in the middle of the file so that pages no longer read back.
void CorruptFile(const std::string& path) {
  auto size = std::filesystem::file_size(path);
  // Opening for both reading and writing keeps the contents; writing alone would empty the file
  // first.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string junk(4096, '\xA5');
  // Leaves the first 8,192 bytes alone, so the file still starts with a proper SQLite header, then
  // spoils 4,096 bytes out of every 12,288. In a file of 40,960 bytes that hits offsets 8,192,
  // 20,480 and 32,768. A file of 12,288 bytes or less is not changed.
  for (uint64_t off = 4096 * 2; off + junk.size() < size; off += 4096 * 3) {
    f.seekp(std::streamoff(off));
    f.write(junk.data(), std::streamsize(junk.size()));
  }
}

}  // namespace

TEST(StoreOpen, NewFolderMigratesToLatestAndSecondOpenRunsNothing) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  std::string firstApplied;
  {
    auto s = Store::Open(path);
    EXPECT_EQ(s->SchemaVersion(), int64_t(db::migrations::files().size()));
    EXPECT_EQ(s->SchemaVersion(), 39);
    // Pairs each version with its time stamp, so a script run again at the second open would show
    // as a difference.
    firstApplied = s->Read([](db::Reader& r) {
      return *r.QueryText("SELECT group_concat(version || applied_at) FROM schema_migrations");
    });
  }
  auto again = Store::OpenChecked(path);
  EXPECT_EQ(again->SchemaVersion(), 39);
  EXPECT_EQ(again->Read([](db::Reader& r) {
    return *r.QueryText("SELECT group_concat(version || applied_at) FROM schema_migrations");
  }),
            firstApplied);
  EXPECT_EQ(again->Read([](db::Reader& r) { return *r.QueryText("PRAGMA journal_mode"); }), "wal");
  // Unlike the journal mode, which is stored in the file, this setting has to be made on every
  // connection. The query runs on a reading one.
  EXPECT_EQ(Count(*again, "PRAGMA foreign_keys"), 1);
}

TEST(StoreOpen, TheDatabaseAndItsSideFilesAreForThisAccountOnly) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  // Keeps only the nine permission bits, without the file type that st_mode also holds.
  auto mode = [](const std::string& f) {
    struct stat st {};
    EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
    return st.st_mode & 0777;
  };
  {
    auto s = Store::Open(path);
    s->Write([](db::Tx& tx) { tx.Exec("INSERT INTO settings(key, value) VALUES('probe', '1')"); });
    // Checked while the store is open, because SQLite removes the two side files when the last
    // connection closes. The write before it makes sure the log is in use.
    for (const std::string& f : {path, path + "-wal", path + "-shm"}) EXPECT_EQ(mode(f), 0600u) << f;
  }
  // A file left readable by others by an older version is closed up at the next open.
  ::chmod(path.c_str(), 0644);
  auto again = Store::Open(path);
  EXPECT_EQ(mode(path), 0600u);
}

TEST(StoreOpen, ZeroByteFileIsNew) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  // Creates the file and writes nothing. SQLite takes an empty file for an empty database, so the
  // checked open must migrate it and not call it damaged.
  std::ofstream(path).close();
  auto s = Store::OpenChecked(path);
  EXPECT_EQ(s->SchemaVersion(), 39);
}

TEST(StoreOpen, DamagedFileIsErrDamaged) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  {
    auto s = Store::Open(path);
    // About 120,000 bytes of values, so the file is long enough for CorruptFile to hit it in
    // several places.
    s->Write([](db::Tx& tx) {
      for (int i = 0; i < 400; ++i)
        tx.Exec("INSERT INTO settings(key, value) VALUES(?, ?)", "filler_" + std::to_string(i),
                std::string(300, 'x'));
    });
  }
  // The writer closes after the readers, so its close folds the log into the file being damaged.
  ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
  CorruptFile(path);
  try {
    Store::OpenChecked(path);
    FAIL() << "a damaged file opened";
  } catch (const base::Error& e) {
    EXPECT_TRUE(e.Is(db::ErrDamaged));
    // rfind with position 0 looks only at the start, so the message must begin with this text;
    // what follows is left open.
    EXPECT_EQ(std::string(e.what()).rfind("database is damaged: ", 0), 0u) << e.what();
  }
}

TEST(StoreOpen, FailingScriptLeavesNoTrace) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  // The second script creates a table and then fails on its next statement, so there is something
  // to undo.
  std::vector<base::EmbeddedFile> scripts = {
      {"0001_init.sql",
       "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
       "CREATE TABLE audit_log(id INTEGER PRIMARY KEY, hash TEXT);"},
      {"0002_core.sql", "CREATE TABLE half(id INTEGER); INSERT INTO nowhere VALUES(1);"},
  };
  try {
    Store::Open(path, scripts);
    FAIL() << "a failing script was accepted";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("migration 0002_core.sql: ", 0), 0u) << e.what();
  }
  // Opens the same file with the good script alone. Version 1 and no table named half show that
  // the failed script took its first statement back with it.
  auto s = Store::Open(path, {scripts[0]});
  EXPECT_EQ(s->SchemaVersion(), 1);
  EXPECT_EQ(Count(*s, "SELECT COUNT(*) FROM sqlite_master WHERE name='half'"), 0);
}

TEST(StoreOpen, BadScriptNameIsRefused) {
  testkit::TempDir dir;
  try {
    Store::Open(dir.file("brimvex.db"), {{"init.sql", "SELECT 1;"}});
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "bad migration name init.sql");
  }
}

TEST(StoreClock, RecordClockOnlyRisesAndNewestRecordSeesIt) {
  testkit::TestStore s;
  EXPECT_EQ(s->NewestRecord(), base::Time{});
  auto later = *base::ParseRFC3339("2026-05-01T10:00:00Z");
  auto earlier = *base::ParseRFC3339("2026-04-01T10:00:00Z");
  // The earlier time comes second on purpose: a clock set back must not lower the stored maximum.
  s->RecordClock(later);
  s->RecordClock(earlier);
  EXPECT_EQ(s->Read([](db::Reader& r) {
    return *r.QueryText("SELECT value FROM settings WHERE key='clock_max_seen'");
  }),
            "2026-05-01T10:00:00Z");
  EXPECT_EQ(s->NewestRecord(), later);
}

TEST(StoreTx, ExceptionRollsBackTheWholeWrite) {
  testkit::TestStore s;
  // The insert succeeds before the throw, so there is a change to roll back. The exception is not
  // a database error, and it still has to reach the caller with its type unchanged.
  EXPECT_THROW(s->Write([](db::Tx& tx) {
    tx.Exec("INSERT INTO settings(key, value) VALUES('a', '1')");
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  EXPECT_EQ(Count(*s, "SELECT COUNT(*) FROM settings WHERE key='a'"), 0);
}
