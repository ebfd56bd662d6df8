/*
 * Gives tests throwaway folders, shell commands and database files damaged on purpose. WriteFiller
 * needs the open store, DamageLastPage the file after the store is closed.
 */
#include "testkit/testkit.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace brimvex::testkit {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "brimvex-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl then holds the real folder name.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

int Shell(const std::string& command) {
  int rc = std::system(command.c_str());
  // A command ended by a signal gives -1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void WriteFiller(db::Store& s) {
  s.Write([](db::Tx& tx) {
    tx.Exec("CREATE TABLE filler(id INTEGER PRIMARY KEY, pad TEXT)");
    for (int i = 0; i < 400; ++i) tx.Exec("INSERT INTO filler(pad) VALUES(?)", std::string(300, 'x'));
  });
}

void DamageLastPage(const std::string& path) {
  auto size = std::filesystem::file_size(path);
  // Opening with in as well as out keeps the existing content; out alone would empty the file.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(std::streamoff(size - 4096));
  std::string junk(4096, '\xA5');
  f.write(junk.data(), std::streamsize(junk.size()));
}

}  // namespace brimvex::testkit
