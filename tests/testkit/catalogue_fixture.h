#pragma once
// A fresh store with the small helpers the catalogue and bill-mark tests share.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "base/errors.h"
#include "testkit/testkit.h"

namespace brimvex::cattest {

using base::Error;
using base::ErrInUse;
using base::ErrInvalid;
using base::ErrNotFound;
using base::UserError;

struct CatStore : testkit::TestStore {
  int64_t owner = 0;
  CatStore() {
    Sql("INSERT INTO staff(name, role, pin_hash) VALUES('Chủ quán', 'owner', 'x');");
    owner = Int("SELECT MAX(id) FROM staff");
  }
  int64_t AuditRows() { return Int("SELECT COUNT(*) FROM audit_log"); }
  nlohmann::json LastDetail() { return nlohmann::json::parse(Text("SELECT detail FROM audit_log ORDER BY id DESC LIMIT 1")); }
  std::string LastAction() { return Text("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1"); }
  // A bill on the table (0 = takeaway) in the given state; returns its id.
  int64_t Bill(int64_t table, const std::string& status = "open") {
    static int n = 0;
    store->Write([&](db::Tx& tx) {
      std::optional<int64_t> t;
      if (table > 0) t = table;
      tx.Exec("INSERT INTO orders(code, kind, table_id, status, opened_by, opened_at) VALUES(?,?,?,?,?,?)",
              "B-" + std::to_string(++n), table > 0 ? "dine_in" : "takeaway", t, status, owner,
              "2026-03-01T08:00:00Z");
    });
    return Int("SELECT MAX(id) FROM orders");
  }
  int64_t Line(int64_t order, int64_t item, const std::string& status = "new") {
    store->Write([&](db::Tx& tx) {
      tx.Exec("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by) "
              "VALUES(?,?,?,?,?,?,?,?)",
              order, item, "món", "bar", 10000, 1, status, owner);
    });
    return Int("SELECT MAX(id) FROM order_items");
  }
};

// The message of the UserError the call throws, prefixed by its kind ("invalid: …", "in use: …").
inline std::string Refusal(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const UserError& e) {
    return std::string(e.Is(ErrInUse) ? "in use: " : e.Is(ErrInvalid) ? "invalid: " : "other: ") + e.Msg();
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
  return "(accepted)";
}

// The fixed error value the call throws ("not found", "invalid input"), or "" when it passes.
inline std::string Fixed(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const UserError& e) {
    return std::string("user: ") + e.Msg();
  } catch (const Error& e) {
    return e.Is(ErrNotFound) ? "not found" : e.Is(ErrInvalid) ? "invalid" : e.what();
  }
  return "";
}

}  // namespace brimvex::cattest
