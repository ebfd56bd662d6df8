#pragma once
// The supplier register kept from the cash book: editing suppliers and paying their debts. The
// debts themselves are computed by the stock side from stock-ins and payments.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"
#include "features/stock/suppliers.h"

namespace brimvex::cashbook {

// One supplier with its totals and history; throws not found.
stock::Supplier GetSupplier(db::Store& s, int64_t supplierID);
// What the supplier dialog sends; an update without `active` keeps the supplier's flag.
struct SupplierInput {
  std::string name, phone, note;
  std::optional<bool> active;
};
void from_json(const nlohmann::json& j, SupplierInput& in);
// 0 creates (always active), a positive id updates name, phone, note and active (and the name on
// its stock-ins). Returns the id. Throws a UserError or not found.
int64_t SaveSupplier(db::Store& s, int64_t supplierID, int64_t staffID, const SupplierInput& in);
// Pays part or all of the debt through the cash book; the balance is read in the same transaction
// as the payment, so payments at the same moment never exceed the debt. Returns the entry id.
int64_t PaySupplier(db::Store& s, int64_t supplierID, int64_t amount, const std::string& method, bool drawer,
                    const std::string& note, int64_t staffID);

}  // namespace brimvex::cashbook
