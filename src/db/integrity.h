#pragma once
// How the store tells a sound file from a damaged one: a cheap look at the header and the schema
// at every open, the whole file on a connection of its own when it is due, and the marks beside
// the file that say when it is due.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "base/time.h"
#include "db/conn.h"

namespace brimvex::db {

// The header is SQLite's, the schema reads, and every table the applied scripts leave is there.
// Empty when sound, else what is wrong. Throws DbError for a failure that says nothing about the
// file (a full disk, a file that cannot be opened).
std::string HeaderCheck(const std::string& path, const std::vector<base::EmbeddedFile>& scripts);

// "PRAGMA quick_check" over the whole file on a connection of its own. Empty when sound, else the
// damage; nullopt when stop was set meanwhile. Throws DbError as HeaderCheck does.
std::optional<std::string> WholeFileCheck(const std::string& path, OpenMode mode, const std::atomic<bool>* stop);

// "PRAGMA quick_check" on the connection: the text of its first row.
std::string QuickCheck(Conn& db);

// The version of a migration script from its file name ("0012_notify_channels.sql" is 12);
// throws "bad migration name …" for a name without one.
int64_t ScriptVersion(const std::string& fileName);

// The tables the scripts up to the version leave behind (created, renamed, not dropped).
std::vector<std::string> ExpectedTables(const std::vector<base::EmbeddedFile>& scripts, int64_t version);

// Marks beside the database file. The clean-stop mark names the file as it was left (inode, size,
// time, write-ahead log), so a file changed, replaced or left with a log since does not count.
namespace marks {
// Writes the clean-stop mark for the file as it is now; false when it could not.
bool PutClean(const std::string& path);
// Removes the clean-stop mark; true when there was one and it names the file as it is now.
bool TakeClean(const std::string& path);
// When the whole file was last found sound; nullopt when never (or unreadable).
std::optional<base::Time> LastFullCheck(const std::string& path);
void PutFullCheck(const std::string& path, base::Time at);
// A full check found the file damaged; the next open checks the whole file before serving.
bool Damaged(const std::string& path);
void PutDamaged(const std::string& path, const std::string& problem);
void ClearDamaged(const std::string& path);
}  // namespace marks

}  // namespace brimvex::db
