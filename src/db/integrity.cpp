/*
 * Judges whether a SQLite file is sound and keeps small mark files beside it that carry the
 * verdict from one run to the next. HeaderCheck replays the embedded scripts as plain words
 * through ExpectedTables and compares the result with the tables in the file, while WholeFileCheck
 * has SQLite read the whole file on a separate connection. Both report damage as text and throw
 * only for trouble that is not the file's own. The store takes the clean mark before it opens the
 * file and puts it back after its last connection has closed.
 */
#include "db/integrity.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/files.h"
#include "base/log.h"
#include "db/errors.h"

namespace brimvex::db {

namespace {

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The identifier words of a script, upper-cased, with comments left out.
std::vector<std::string> words(std::string_view sql) {
  std::vector<std::string> out;
  std::string word;
  auto flush = [&] {
    // The clear below matters because a moved-from string has no guaranteed content.
    if (!word.empty()) out.push_back(std::move(word));
    word.clear();
  };
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      flush();
      // Lands on the newline, which the loop's ++i then passes; a comment that runs to the end of
      // the script gives size() and ends the loop.
      i = std::min(sql.find('\n', i), sql.size());
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      flush();
      size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += char(std::toupper(static_cast<unsigned char>(c)));
    } else {
      flush();
    }
  }
  flush();
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Where an identity of the file is read from: the database and its write-ahead log.
std::optional<std::string> identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  struct stat wal {};
  // -1 means there is no log, which differs from an empty log of size 0.
  long long walSize = ::stat((path + "-wal").c_str(), &wal) == 0 ? (long long)wal.st_size : -1;
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
         std::to_string(walSize) + "\n";
}

// Reads a small mark file; nullopt when there is none or it cannot be read (logged).
std::optional<std::string> readMark(const std::string& file) {
  // Having no mark is ordinary, so it is told apart here and not logged as a failed read.
  if (!fileExists(file)) return std::nullopt;
  try {
    return base::ReadFile(file);
  } catch (const std::exception& e) {
    base::Log("database: reading {}: {}", file, e.what());
    return std::nullopt;
  }
}

bool writeMark(const std::string& file, const std::string& text) {
  try {
    base::WriteFileAtomic(file, text);
    return true;
  } catch (const std::exception& e) {
    base::Log("database: writing {}: {}", file, e.what());
    return false;
  }
}

void removeMark(const std::string& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (ec) base::Log("database: removing {}: {}", file, ec.message());
}

}  // namespace

std::string QuickCheck(Conn& db) {
  Stmt s = db.Query("PRAGMA quick_check");
  std::string first;
  bool have = false;
  // Damage can give many rows. The flag, not first.empty(), guards the first one, so a later row
  // cannot replace an empty text.
  while (s.Next()) {
    if (!have) first = s.Text(0);
    have = true;
  }
  return first;
}

int64_t ScriptVersion(const std::string& fileName) {
  std::string name = fileName;
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  // The digits must end at an underscore: "0012_a.sql" gives 12, while "12.sql" and "_a.sql"
  // throw.
  if (digits == 0 || digits >= name.size() || name[digits] != '_') throw std::runtime_error("bad migration name " + name);
  return std::stoll(name.substr(0, digits));
}

std::vector<std::string> ExpectedTables(const std::vector<base::EmbeddedFile>& scripts, int64_t version) {
  std::vector<const base::EmbeddedFile*> applied;
  for (const auto& f : scripts)
    if (ScriptVersion(std::string(f.name)) <= version) applied.push_back(&f);
  // Order decides the outcome, since a later script may drop or rename what an earlier one
  // created.
  std::sort(applied.begin(), applied.end(), [](auto* a, auto* b) { return a->name < b->name; });
  std::set<std::string> tables;
  for (const auto* f : applied) {
    std::vector<std::string> w = words(f->data);
    // Words are never empty, so an empty result means past the end and the lookaheads below need
    // no bounds checks.
    auto at = [&](size_t i) -> const std::string& {
      static const std::string none;
      return i < w.size() ? w[i] : none;
    };
    for (size_t i = 0; i + 1 < w.size(); ++i) {
      if ((w[i] != "CREATE" && w[i] != "DROP" && w[i] != "ALTER") || w[i + 1] != "TABLE") continue;
      size_t n = i + 2;
      if (w[i] == "CREATE" && at(n) == "IF" && at(n + 1) == "NOT" && at(n + 2) == "EXISTS") n += 3;
      if (w[i] == "DROP" && at(n) == "IF" && at(n + 1) == "EXISTS") n += 2;
      if (at(n).empty()) continue;
      std::string name = lower(at(n));
      if (w[i] == "CREATE") tables.insert(name);
      if (w[i] == "DROP") tables.erase(name);
      // "ALTER TABLE Orders RENAME TO sales" swaps orders for sales. RENAME COLUMN a TO b has
      // COLUMN where TO is expected, so the set stays as it is.
      if (w[i] == "ALTER" && at(n + 1) == "RENAME" && at(n + 2) == "TO" && !at(n + 3).empty()) {
        tables.erase(name);
        tables.insert(lower(at(n + 3)));
      }
    }
  }
  return {tables.begin(), tables.end()};
}

std::string HeaderCheck(const std::string& path, const std::vector<base::EmbeddedFile>& scripts) {
  {
    // The literal's 15 characters and its terminating zero make up the 16 bytes compared. A
    // shorter or unreadable file fails the read and gets the same answer.
    char head[16] = {};
    std::ifstream f(path, std::ios::binary);
    if (!f.read(head, sizeof head) || std::memcmp(head, "SQLite format 3", 16) != 0) return "file is not a database";
  }
  // Opened outside the try, so a failure to open reaches the caller as an exception and is not
  // reported as damage.
  auto db = Database::Open(path, OpenMode::Existing);
  try {
    db->ExecScript("PRAGMA busy_timeout=5000;");
    std::set<std::string> tables;
    Stmt q = db->Query("SELECT lower(name) FROM sqlite_schema WHERE type='table'");
    while (q.Next()) tables.insert(q.Text(0));
    // A file without the record of its scripts is left to the migrations, as before.
    if (!tables.count("schema_migrations")) return "";
    // Only scripts recorded as applied count, so a file older than the program is not blamed for
    // tables its pending migrations will create.
    int64_t version = db->QueryInt("SELECT COALESCE(MAX(version),0) FROM schema_migrations").value_or(0);
    for (const std::string& t : ExpectedTables(scripts, version))
      if (!tables.count(t)) return "table " + t + " is missing";
    return "";
  } catch (const DbError& e) {
    // OpenChecked turns any returned text into a damage error, so a full disk has to leave as an
    // exception.
    if (e.Is(ErrDiskFull)) throw;
    return e.what();
  }
}

std::optional<std::string> WholeFileCheck(const std::string& path, OpenMode mode, const std::atomic<bool>* stop) {
  auto db = Database::Open(path, mode);
  db->ExecScript("PRAGMA busy_timeout=5000;");
  if (stop) {
    // SQLite calls this about every 1000 virtual machine steps, and a nonzero return ends the
    // query with SQLITE_INTERRUPT. The flag must outlive the check; the const_cast only fits the
    // void* parameter, as the handler just loads it.
    sqlite3_progress_handler(
        db->raw(), 1000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        const_cast<std::atomic<bool>*>(stop));
  }
  try {
    std::string result = QuickCheck(*db);
    return result == "ok" ? "" : result;
  } catch (const DbError& e) {
    // The low byte is the primary result code, whatever extended code came with it.
    if ((e.code & 0xff) == SQLITE_INTERRUPT) return std::nullopt;
    if (e.Is(ErrDiskFull)) throw;
    return std::string(e.what());
  }
}

namespace marks {

// Call it only once every connection is closed, because folding the log back changes the size and
// time recorded here.
bool PutClean(const std::string& path) {
  auto id = identity(path);
  return id && writeMark(path + ".clean", *id);
}

bool TakeClean(const std::string& path) {
  std::string file = path + ".clean";
  auto mark = readMark(file);
  if (!mark) return false;
  // Removed before the comparison, so the mark serves one open at most and a crash afterwards
  // counts as an unclean stop.
  removeMark(file);
  return mark == identity(path);
}

std::optional<base::Time> LastFullCheck(const std::string& path) {
  auto mark = readMark(path + ".checked");
  if (!mark) return std::nullopt;
  return base::ParseRFC3339(mark->substr(0, mark->find('\n')));
}

void PutFullCheck(const std::string& path, base::Time at) { writeMark(path + ".checked", base::ts(at) + "\n"); }

// Existence alone counts; the text inside is never read back here.
bool Damaged(const std::string& path) { return fileExists(path + ".damaged"); }

void PutDamaged(const std::string& path, const std::string& problem) { writeMark(path + ".damaged", problem + "\n"); }

void ClearDamaged(const std::string& path) {
  if (Damaged(path)) removeMark(path + ".damaged");
}

}  // namespace marks

}  // namespace brimvex::db
