#pragma once
// Test helpers: a fresh temporary folder per test and a store opened in it.
#include <memory>
#include <string>

#include "db/store.h"

namespace brimvex::testkit {

// A new empty folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A store on a fresh database file in its own temporary folder, with plain SQL helpers for fixtures.
struct TestStore {
  TempDir dir;
  std::unique_ptr<db::Store> store = db::Store::Open(dir.file("brimvex.db"));
  db::Store& operator*() { return *store; }
  db::Store* operator->() { return store.get(); }

  // Runs one statement in a transaction and gives the new row id.
  int64_t Insert(const std::string& sql) {
    return store->Write([&](db::Tx& tx) {
      tx.Exec(sql);
      return tx.LastInsertId();
    });
  }
  // Runs a script in a transaction.
  void Sql(const std::string& sql) {
    store->Write([&](db::Tx& tx) { tx.ExecScript(sql); });
  }
  // First column of the first row; -1 when there is none.
  int64_t Int(const std::string& sql) {
    return store->Read([&](db::Reader& r) { return r.QueryInt(sql).value_or(-1); });
  }
  // First column of the first row; "" when there is none.
  std::string Text(const std::string& sql) {
    return store->Read([&](db::Reader& r) { return r.QueryText(sql).value_or(""); });
  }
};

// Runs a shell command and returns its exit status (for the sqlite3 tool in tamper tests).
int Shell(const std::string& command);

// Writes a table of filler rows last, so its pages end the file and nothing read at start-up
// touches them; DamageLastPage then damages a page only a whole-file check reads.
void WriteFiller(db::Store& s);
// Overwrites the last page of the (closed) database file with junk.
void DamageLastPage(const std::string& path);

}  // namespace brimvex::testkit
