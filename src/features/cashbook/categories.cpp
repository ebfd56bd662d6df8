// The expense and income categories.
#include <map>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "db/audit.h"
#include "features/cashbook/cashbook.h"

namespace brimvex::cashbook {

namespace {

// Takes a plain connection so that it works for a reader and inside the saving transaction alike.
// Sorting by kind puts expense first simply because it comes before income alphabetically.
std::vector<CashCategory> categoriesIn(db::Conn& c, bool activeOnly) {
  std::vector<CashCategory> out;
  db::Stmt q = c.Query(std::string("SELECT id, name, kind, system, sort, active FROM cash_categories") +
                       (activeOnly ? " WHERE active = 1" : "") + " ORDER BY kind, sort, id");
  while (q.Next()) out.push_back({q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Int(4), q.Int(5) != 0});
  return out;
}

}  // namespace

std::vector<CashCategory> CashCategories(db::Store& s, bool activeOnly) {
  return s.Read([&](db::Reader& r) { return categoriesIn(r, activeOnly); });
}

int64_t systemCategoryTx(db::Conn& c, const std::string& tag) {
  auto id = c.QueryInt("SELECT MIN(id) FROM cash_categories WHERE system = ?", tag);
  // MIN returns one row even when nothing matches, with NULL as its value, so a missing tag shows
  // up as an empty result here.
  if (!id) throw base::Error::Wrap(db::ErrDatabase, "no cash category tagged " + tag);
  return *id;
}

// Works in two passes: the first cleans and checks the whole list, the second writes it, so a bad
// item is refused before any row has been touched.
void SaveCashCategories(db::Store& s, const std::vector<CashCategory>& in, int64_t staffID) {
  if (in.size() > 60) throw base::UserInvalid("Tối đa 60 danh mục");
  s.Write([&](db::Tx& tx) {
    std::map<int64_t, CashCategory> stored;
    // Read in the same transaction that updates the rows, so the system tags checked below belong
    // to the rows being changed.
    for (auto& c : categoriesIn(tx, false)) stored[c.id] = c;
    std::vector<CashCategory> list;
    for (const auto& c : in) {
      CashCategory v = c;
      v.name = base::CleanLine(v.name);
      // Counted after cleaning and in characters, not bytes, since accented Vietnamese letters
      // take more than one byte in UTF-8.
      size_t n = base::RuneCount(v.name);
      if (n == 0 || n > 40 || (v.kind != "expense" && v.kind != "income"))
        throw base::UserInvalid("Tên danh mục 1–40 ký tự, loại thu hoặc chi");
      if (v.id > 0) {
        auto it = stored.find(v.id);
        if (it == stored.end()) throw base::Error(base::ErrNotFound);
        // The sent kind and active flag are silently replaced for a system category, while its new
        // name and position are still saved.
        if (!it->second.system.empty()) {
          v.kind = it->second.kind;
          v.active = true;
        }
      }
      list.push_back(std::move(v));
    }
    // The index becomes the sort value, so the third item gets sort 2. A category left out of the
    // list keeps its old sort and may tie with a listed one; the id then decides their order.
    for (size_t j = 0; j < list.size(); ++j) {
      const auto& v = list[j];
      if (v.id <= 0)
        tx.Exec("INSERT INTO cash_categories(name, kind, sort, active) VALUES(?,?,?,1)", v.name, v.kind, int64_t(j));
      else
        tx.Exec("UPDATE cash_categories SET name = ?, kind = ?, sort = ?, active = ? WHERE id = ?", v.name, v.kind,
                int64_t(j), v.active, v.id);
    }
    db::auditTx(tx, staffID, std::nullopt, "cashbook", 0,
                nlohmann::json{{"what", "categories"},
                               {"count", list.size()},
                               {"summary", "Sửa danh mục thu chi (" + std::to_string(list.size()) + ")"}});
  });
}

}  // namespace brimvex::cashbook
