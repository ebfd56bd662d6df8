/*
 * Keeps the shop's areas and tables: the lists for the floor and for its editor, and the changes
 * to both. The helpers that take a transaction do bare writes for callers that already hold one,
 * while the Save and Delete functions check their input and write through floorAudit, which puts
 * the audit row in the same transaction. Deleting has two strengths: a row that nothing refers to
 * is removed, and one that older records still name is only marked, so the lists filter on active
 * and deleted.
 */
#include "features/catalogue/floor.h"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/json_fields.h"
#include "db/audit.h"
#include "features/catalogue/menu_admin.h"

namespace brimvex::catalogue {

// The order_id and timed keys are left out when there is no open bill or the table is not timed,
// so a reader must treat a missing key as "none" or false.
void to_json(nlohmann::json& j, const Table& t) {
  j = nlohmann::json{{"id", t.id}, {"area_id", t.area_id}, {"area", t.area}, {"name", t.name}, {"seats", t.seats}};
  if (t.order_id) j["order_id"] = *t.order_id;
  if (t.timed) j["timed"] = true;
}

void to_json(nlohmann::json& j, const AdminTable& t) {
  j = nlohmann::json{{"id", t.id},     {"area_id", t.area_id}, {"name", t.name},
                     {"seats", t.seats}, {"sort", t.sort},     {"busy", t.busy}};
}

void to_json(nlohmann::json& j, const AdminArea& a) {
  // The tables key starts as an empty array, so an area without tables still sends a list rather
  // than null.
  j = nlohmann::json{{"id", a.id}, {"name", a.name}, {"sort", a.sort}, {"tables", nlohmann::json::array()}};
  for (const auto& t : a.tables) j["tables"].push_back(t);
}

void from_json(const nlohmann::json& j, TableInput& in) {
  in.id = base::IntField(j, "id", 0, base::kIntMax);
  in.area_id = base::IntField(j, "area_id", 0, base::kIntMax);
  // A missing name becomes "", which is left for CleanName to judge; a null or non-text name makes
  // value throw.
  in.name = j.value("name", std::string());
  // The range given to IntField is that of a 32-bit integer, so the cast to int loses nothing.
  in.seats = int(base::IntField(j, "seats", base::kInt32Min, base::kInt32Max));
}

std::vector<Table> Tables(db::Store& s) {
  return s.Read([](db::Reader& r) {
    std::vector<Table> out;
    // The subquery takes the open order with the lowest id, so a table with several open bills
    // still gives one row. Deleted areas need no filter, since DeleteArea refuses an area that has
    // active tables. The ids in the ordering keep equal sort values in a fixed order.
    db::Stmt q = r.Query(
        "SELECT t.id, t.area_id, a.name, t.name, t.seats, "
        "(SELECT o.id FROM orders o WHERE o.table_id = t.id AND o.status = 'open' ORDER BY o.id LIMIT 1), t.timed "
        "FROM tables t JOIN areas a ON a.id = t.area_id WHERE t.active = 1 "
        "ORDER BY a.sort, a.id, t.sort, t.id");
    while (q.Next()) {
      out.push_back(Table{q.Int(0), q.Int(1), q.Text(2), q.Text(3), int(q.Int(4)), q.OptInt(5), q.Int(6) != 0});
    }
    return out;
  });
}

int64_t createAreaTx(db::Tx& tx, const std::string& name, int sort) {
  tx.Exec("INSERT INTO areas(name, sort) VALUES(?,?)", name, sort);
  return tx.LastInsertId();
}

int64_t CreateArea(db::Store& s, const std::string& name, int sort) {
  return s.Write([&](db::Tx& tx) { return createAreaTx(tx, name, sort); });
}

// A bare insert without name check, seat default or audit row; SaveTable is the path that has
// them.
int64_t createTableTx(db::Tx& tx, int64_t areaID, const std::string& name, int seats, int sort) {
  tx.Exec("INSERT INTO tables(area_id, name, seats, sort) VALUES(?,?,?,?)", areaID, name, seats, sort);
  return tx.LastInsertId();
}

void setTableTimedTx(db::Tx& tx, int64_t tableID, bool timed) {
  tx.Exec("UPDATE tables SET timed=? WHERE id=?", timed, tableID);
}

// Acts only when no active table is timed yet. With 10 tables and one of them timed, that choice
// is kept and nothing changes; with none timed, all 10 become timed.
void timeAllTablesTx(db::Tx& tx) {
  if (tx.QueryInt("SELECT COUNT(*) FROM tables WHERE active=1 AND timed=1").value_or(0) == 0)
    tx.Exec("UPDATE tables SET timed=1 WHERE active=1");
}

// Removes the rows themselves, without marking or auditing, and does not look at orders: the
// caller must have made sure that there are no bills. Rows that refer to others go first, so
// tables are deleted before the areas they belong to.
void clearFloorTx(db::Tx& tx) {
  // Guest QR sessions name their table; with no bill in the shop they are only stale visits of
  // tables that are going away.
  tx.Exec("DELETE FROM qr_requests");
  tx.Exec("DELETE FROM qr_sessions");
  tx.Exec("DELETE FROM tables");
  tx.Exec("DELETE FROM areas");
}

int64_t CreateTable(db::Store& s, int64_t areaID, const std::string& name, int seats, int sort) {
  return s.Write([&](db::Tx& tx) { return createTableTx(tx, areaID, name, seats, sort); });
}

std::vector<AdminArea> AdminFloor(db::Store& s) {
  return s.Read([](db::Reader& r) {
    std::vector<AdminArea> out;
    // Maps an area id to its position in out. A position stays right while out grows, whereas a
    // pointer could be left dangling when the vector reallocates.
    std::map<int64_t, size_t> at;
    {
      db::Stmt q = r.Query("SELECT id, name, sort FROM areas WHERE deleted = 0 ORDER BY sort, id");
      while (q.Next()) {
        at[q.Int(0)] = out.size();
        out.push_back(AdminArea{q.Int(0), q.Text(1), int(q.Int(2)), {}});
      }
    }
    // Read in one query for the whole floor and handed out by area. The rows arrive in sort order,
    // so each area's list ends up sorted without further work.
    db::Stmt q = r.Query(
        "SELECT t.id, t.area_id, t.name, t.seats, t.sort, "
        "EXISTS (SELECT 1 FROM orders o WHERE o.table_id = t.id AND o.status = 'open') "
        "FROM tables t WHERE t.active = 1 ORDER BY t.sort, t.id");
    while (q.Next()) {
      auto a = at.find(q.Int(1));
      if (a == at.end()) continue;  // a deleted area
      out[a->second].tables.push_back(
          AdminTable{q.Int(0), q.Int(1), q.Text(2), int(q.Int(3)), int(q.Int(4)), q.Int(5) != 0});
    }
    return out;
  });
}

// Runs the step and then writes its audit row in the same transaction. A step that throws never
// reaches the audit, so steps must throw rather than return when they changed nothing.
int64_t floorAudit(db::Store& s, int64_t staff, const std::string& summary, const std::function<int64_t(db::Tx&)>& step) {
  return s.Write([&](db::Tx& tx) {
    int64_t id = step(tx);
    db::auditTx(tx, staff, std::nullopt, "floor", 0, {{"summary", summary}});
    return id;
  });
}

int64_t SaveArea(db::Store& s, int64_t id, const std::string& rawName, int64_t staff) {
  std::string name = base::CleanName(rawName, "khu vực");
  return floorAudit(s, staff, "Khu vực " + name, [&](db::Tx& tx) -> int64_t {
    if (id > 0) {
      // A deleted area matches no row here, so renaming it is answered as not found.
      if (tx.Exec("UPDATE areas SET name=? WHERE id=? AND deleted=0", name, id) == 0) throw base::Error(base::ErrNotFound);
      return id;
    }
    // New areas go last: sorts of 0, 1 and 5 give 6, and an empty table gives -1 + 1 = 0. Deleted
    // areas count towards the maximum too.
    tx.Exec("INSERT INTO areas(name, sort) VALUES(?, (SELECT COALESCE(MAX(sort), -1) + 1 FROM areas))", name);
    return tx.LastInsertId();
  });
}

// The first read supplies the name for the messages and the audit summary and refuses early; the
// count inside the transaction is the one that decides.
void DeleteArea(db::Store& s, int64_t id, int64_t staff) {
  struct Info {
    std::string name;
    int64_t active = 0;
  };
  auto info = s.Read([&](db::Reader& r) -> std::optional<Info> {
    db::Stmt q = r.Query(
        "SELECT name, (SELECT COUNT(*) FROM tables WHERE area_id = a.id AND active = 1) "
        "FROM areas a WHERE id=? AND deleted=0",
        id);
    if (!q.Next()) return std::nullopt;
    return Info{q.Text(0), q.Int(1)};
  });
  if (!info) throw base::Error(base::ErrNotFound);
  if (info->active > 0) throw base::UserInUse(fmt::format("Khu “{}” còn {} bàn — xoá bàn trước", info->name, info->active));
  floorAudit(s, staff, "Xoá khu vực " + info->name, [&](db::Tx& tx) -> int64_t {
    // Counted again inside the transaction: a table added from another device in between must not
    // end up in a deleted area.
    int64_t active = tx.QueryInt("SELECT COUNT(*) FROM tables WHERE area_id=? AND active=1", id).value_or(0);
    if (active > 0) throw base::UserInUse(fmt::format("Khu “{}” còn {} bàn — xoá bàn trước", info->name, active));
    // This count includes inactive tables. Their rows still carry the area's id, so the area is
    // then marked as deleted and its row stays for them to point to.
    if (tx.QueryInt("SELECT COUNT(*) FROM tables WHERE area_id=?", id).value_or(0) == 0)
      tx.Exec("DELETE FROM areas WHERE id=?", id);
    else
      tx.Exec("UPDATE areas SET deleted=1 WHERE id=?", id);
    return id;
  });
}

// Zero or negative seats become 4, and 100 is the highest number accepted. The area and the name
// are checked in a read before the write begins.
int64_t SaveTable(db::Store& s, int64_t id, int64_t areaID, const std::string& rawName, int seats, int64_t staff) {
  std::string name = base::CleanName(rawName, "bàn");
  if (seats <= 0) seats = 4;
  if (seats > 100) throw base::UserInvalid("Số ghế không hợp lệ");
  s.Read([&](db::Reader& r) {
    if (!r.QueryInt("SELECT 1 FROM areas WHERE id=? AND deleted=0", areaID)) throw base::UserInvalid("Chọn khu vực");
    // Names are compared in folded form across all areas, but only among active tables, so the
    // name of a removed table can be used again. Skipping the table's own id allows saving it
    // without a new name.
    std::string key = base::Fold(name);
    db::Stmt q = r.Query("SELECT id, name FROM tables WHERE active = 1");
    while (q.Next()) {
      if (q.Int(0) != id && base::Fold(q.Text(1)) == key) {
        throw base::UserInvalid(fmt::format("Đã có bàn “{}”", q.Text(1)));
      }
    }
  });
  return floorAudit(s, staff, "Bàn " + name, [&](db::Tx& tx) -> int64_t {
    if (id > 0) {
      // The sort value is left alone, so a table moved to another area keeps the number it had.
      if (tx.Exec("UPDATE tables SET area_id=?, name=?, seats=? WHERE id=? AND active=1", areaID, name, seats, id) ==
          0) {
        throw base::Error(base::ErrNotFound);
      }
      return id;
    }
    // The position is counted within the area, so the first table of a new area gets 0. Inactive
    // tables still hold their numbers.
    tx.Exec("INSERT INTO tables(area_id, name, seats, sort) "
            "VALUES(?,?,?,(SELECT COALESCE(MAX(sort), -1) + 1 FROM tables WHERE area_id=?))",
            areaID, name, seats, areaID);
    return tx.LastInsertId();
  });
}

// Counts open bills and bills of any status separately. An open bill refuses the deletion here,
// while the total tells deleteTableWrite whether removing the row is worth trying.
TableUse deleteTableCheck(db::Store& s, int64_t id) {
  auto use = s.Read([&](db::Reader& r) -> std::optional<TableUse> {
    db::Stmt q = r.Query(
        "SELECT name, (SELECT COUNT(*) FROM orders WHERE table_id = t.id AND status = 'open'), "
        "(SELECT COUNT(*) FROM orders WHERE table_id = t.id) FROM tables t WHERE id=? AND active=1",
        id);
    if (!q.Next()) return std::nullopt;
    return TableUse{q.Text(0), q.Int(1), q.Int(2)};
  });
  if (!use) throw base::Error(base::ErrNotFound);
  if (use->open > 0) throw base::UserInUse(use->name + " đang có khách — thanh toán hoặc chuyển bàn trước");
  return *use;
}

// Tries to remove the row when the check saw no bills, and otherwise, or when that fails, marks it
// inactive. Both statements test for bills again, because the check ran before this transaction.
void deleteTableWrite(db::Store& s, int64_t id, const TableUse& use, int64_t staff) {
  floorAudit(s, staff, "Xoá bàn " + use.name, [&](db::Tx& tx) -> int64_t {
    if (use.bills == 0) {
      try {
        // A bill opened since the check keeps the row: it falls through to the deactivation.
        if (tx.Exec("DELETE FROM tables WHERE id=? AND NOT EXISTS (SELECT 1 FROM orders WHERE table_id=?)", id, id) >
            0) {
          return id;
        }
      } catch (const db::DbError& e) {
        // Other records (table cards, timers, reservations) still name it: keep the row.
        if (!db::IsConstraint(e)) throw;
      }
    }
    // Closed bills do not stop this update, so a table with past bills leaves the floor while its
    // row remains for them. An open bill does stop it.
    int64_t n = tx.Exec(
        "UPDATE tables SET active=0 WHERE id=? AND active=1 "
        "AND NOT EXISTS (SELECT 1 FROM orders WHERE table_id=? AND status='open')",
        id, id);
    // Zero rows has two causes, told apart by the query: an open bill that appeared after the
    // check, or a table that is already inactive or gone.
    if (n == 0) {
      // Nothing changed: the audit row must not claim otherwise.
      if (tx.QueryInt("SELECT 1 FROM orders WHERE table_id=? AND status='open'", id)) {
        throw base::UserInUse("Bàn đang có hoá đơn mở, không xoá được");
      }
      throw base::Error(base::ErrNotFound);
    }
    return id;
  });
}

// The check is an argument, so it finishes before the write is entered, and a refusal thrown by it
// means that no write starts.
void DeleteTable(db::Store& s, int64_t id, int64_t staff) { deleteTableWrite(s, id, deleteTableCheck(s, id), staff); }

}  // namespace brimvex::catalogue
