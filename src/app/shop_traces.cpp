/*
 * Tells a new data folder from one that has lost its database. ShopTraces collects the leftovers
 * found in the folder, NoDatabase checks the database file itself, and EmptyShopRefusal turns the
 * traces into the message shown to the operator. The functions only read the disk and keep no
 * state.
 */
#include "app/shop_traces.h"

#include <filesystem>
#include <system_error>

#include "features/backup/config.h"

namespace brimvex::app {

namespace {

namespace fs = std::filesystem;

// An empty directory does not count, so a bare "logs" folder is no trace; an empty file does
// count.
bool present(const fs::path& p) {
  std::error_code ec;
  if (!fs::exists(p, ec)) return false;
  return !fs::is_directory(p, ec) || !fs::is_empty(p, ec);
}

}  // namespace

std::vector<std::string> ShopTraces(const std::string& dataDir) {
  std::vector<std::string> found;
  for (const char* name : {"brimvex.db.clean", "brimvex.db.checked", "brimvex.db.damaged", "brimvex.db-wal",
                           "brimvex.lock", "backups", "logs", backup::kConfigFile, "secrets.key"})
    if (present(fs::path(dataDir) / name)) found.push_back(name);
  return found;
}

bool NoDatabase(const std::string& dataDir) {
  std::error_code ec;
  fs::path db = fs::path(dataDir) / "brimvex.db";
  // On an error file_size returns the largest value, not 0, so a file whose size cannot be read
  // counts as a database.
  return !fs::exists(db, ec) || fs::file_size(db, ec) == 0;
}

std::string EmptyShopRefusal(const std::string& dataDir, const std::vector<std::string>& traces) {
  std::string list;
  for (const auto& t : traces) list += (list.empty() ? "" : ", ") + t;
  std::string where = (fs::path(dataDir) / "backups").string();
  std::string extra = backup::LoadConfig(dataDir).extra_dir;
  if (!extra.empty()) where += " and " + extra;
  return "database: " + (fs::path(dataDir) / "brimvex.db").string() +
         " is missing, but this data folder shows a shop lived here (" + list +
         "), so BrimVEX will not start an empty shop over it. Put brimvex.db back (its -wal file too, if any), "
         "or restore the newest backup from " + where +
         ". To start a new shop, give BrimVEX an empty data folder.";
}

}  // namespace brimvex::app
