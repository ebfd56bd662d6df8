#pragma once
// A start that finds no database in a data folder a shop lived in must not open an empty shop
// there: the shop's sales would seem gone and new ones would pile up beside the lost ones.
#include <string>
#include <vector>

namespace brimvex::app {

// What in the folder shows a shop lived there (the database's marks and log, the lock file,
// backups, logs, the shop's key), as names relative to the folder; empty for a new folder.
std::vector<std::string> ShopTraces(const std::string& dataDir);

// True when the folder holds no database, or only an empty file.
bool NoDatabase(const std::string& dataDir);

// The refusal to start: what was found, and where the backups are.
std::string EmptyShopRefusal(const std::string& dataDir, const std::vector<std::string>& traces);

}  // namespace brimvex::app
