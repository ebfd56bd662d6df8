#pragma once
// The supplier register as the stock-ins and the cash book see it. No balance is stored: what the
// shop owes a supplier is always its stock-in totals minus its valid payments in the cash book, so a
// voided payment brings the debt back at once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::stock {

// One line of a supplier's history: a stock-in or a payment.
struct SupTx {
  base::Time at{};
  std::string kind;  // "stock_in" or "payment"
  int64_t id = 0;    // the stock-in id or the cash-book entry id
  int64_t amount = 0;
  std::string method;  // the payment's, "" for stock-ins
  std::string note;
  std::string staff;  // who recorded it, "" when the staff row is gone
  bool voided = false;
};
void to_json(nlohmann::json& j, const SupTx& t);

struct Supplier {
  int64_t id = 0;
  std::string name;
  std::string phone;
  std::string note;
  bool active = true;
  int64_t purchased = 0;  // all its stock-ins
  int64_t paid = 0;       // its valid expense entries in the cash book
  int64_t balance = 0;    // purchased − paid
  std::optional<base::Time> last_at;  // its newest stock-in
  std::vector<SupTx> history;         // only for a single supplier
};
void to_json(nlohmann::json& j, const Supplier& s);

// Every supplier with its totals: active first, then the larger debt, then the name.
std::vector<Supplier> suppliersIn(db::Conn& c);
std::vector<Supplier> Suppliers(db::Store& s);
// What the shop owes the supplier now (inside the caller's transaction when given one).
int64_t supplierBalance(db::Conn& c, int64_t supplierID);
// Its stock-ins and all its expense entries (voided ones marked), newest first, at most 300.
std::vector<SupTx> supplierHistory(db::Conn& c, int64_t supplierID);
// The shop's whole supplier debt: stock-ins with a supplier minus the valid expense entries with one.
int64_t supplierDue(db::Conn& c);

// The stock-ins of a renamed supplier carry its new name.
void renameSupplierTx(db::Tx& tx, int64_t supplierID, const std::string& name);

// Resolves the supplier a stock-in names before its transaction opens. With an id above 0 the name
// becomes the stored one (an unknown id is the invalid input "Nhà cung cấp không tồn tại"); with
// only a name, the first supplier of the list whose name matches it ignoring case fills the id and
// the stored name. True when the name belongs to no supplier yet (the caller then creates one).
bool supplierFor(db::Store& s, std::string& name, int64_t& supplierID);

}  // namespace brimvex::stock
