#pragma once
// The floor: areas and their tables, as the till lists them and as the owner edits them.
// Every edit runs in one transaction with one "floor" audit row.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"

namespace brimvex::catalogue {

// One active table as the till lists it.
struct Table {
  int64_t id = 0;
  int64_t area_id = 0;
  std::string area;
  std::string name;
  int seats = 4;
  std::optional<int64_t> order_id;  // the open bill; omitted from JSON when none
  bool timed = false;               // omitted from JSON when false
};
void to_json(nlohmann::json& j, const Table& t);

// Active tables by area order, area id, table order, table id.
std::vector<Table> Tables(db::Store& s);
int64_t CreateArea(db::Store& s, const std::string& name, int sort);
int64_t createAreaTx(db::Tx& tx, const std::string& name, int sort);
int64_t CreateTable(db::Store& s, int64_t areaID, const std::string& name, int seats, int sort);
int64_t createTableTx(db::Tx& tx, int64_t areaID, const std::string& name, int seats, int sort);
// Marks the table sold by the hour (timed) or not.
void setTableTimedTx(db::Tx& tx, int64_t tableID, bool timed);
// Every active table timed, unless one already is (a shop that chose its timed tables keeps them).
void timeAllTablesTx(db::Tx& tx);
// Removes every area and table with the guests' QR visits of them: for a shop without a bill, whose
// floor is laid anew.
void clearFloorTx(db::Tx& tx);

struct AdminTable {
  int64_t id = 0;
  int64_t area_id = 0;
  std::string name;
  int seats = 4;
  int sort = 0;
  bool busy = false;  // an open bill is on it
};
void to_json(nlohmann::json& j, const AdminTable& t);

struct AdminArea {
  int64_t id = 0;
  std::string name;
  int sort = 0;
  std::vector<AdminTable> tables;
};
void to_json(nlohmann::json& j, const AdminArea& a);

struct TableInput {
  int64_t id = 0;
  int64_t area_id = 0;
  std::string name;
  int seats = 0;
};
void from_json(const nlohmann::json& j, TableInput& in);

std::vector<AdminArea> AdminFloor(db::Store& s);
int64_t SaveArea(db::Store& s, int64_t id, const std::string& name, int64_t staff);
void DeleteArea(db::Store& s, int64_t id, int64_t staff);
int64_t SaveTable(db::Store& s, int64_t id, int64_t areaID, const std::string& name, int seats, int64_t staff);
void DeleteTable(db::Store& s, int64_t id, int64_t staff);

// The shared frame of every floor change: the write step and its audit row in one transaction.
int64_t floorAudit(db::Store& s, int64_t staff, const std::string& summary, const std::function<int64_t(db::Tx&)>& step);

// The two halves of DeleteTable, apart so that a bill opened between them can be shown.
struct TableUse {
  std::string name;
  int64_t open = 0;
  int64_t bills = 0;
};
// Name and bill counts of the active table; throws not found or the in-use refusal.
TableUse deleteTableCheck(db::Store& s, int64_t id);
// Removes (no bill ever) or deactivates the table; a bill found on it now refuses the change.
void deleteTableWrite(db::Store& s, int64_t id, const TableUse& use, int64_t staff);

}  // namespace brimvex::catalogue
