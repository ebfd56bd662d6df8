#pragma once
// The bill writes other features make inside their own transaction: a line that does not come from
// the menu screen, the kitchen's done marks, the guest a bill is named for and a bill paid in cash
// as it stands.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/store.h"

namespace brimvex::bills {

// A line written as it is given, already sent: no price rules, options or stock.
struct LineRow {
  int64_t order_id = 0;
  int64_t item_id = 0;
  std::string name;
  std::string station;
  int64_t unit_price = 0;
  int64_t staff = 0;
  std::optional<std::string> note;   // NULL when not given
  std::optional<int64_t> bottle_id;  // the stored bottle a pour line was poured from
};
// Adds the line (quantity 1, no options) to the bill; returns its id.
int64_t insertLineTx(db::Tx& tx, const LineRow& line);

// Marks a sent line of the station done by the member at `at`; false when it is no longer sent
// there (another screen took it).
bool markLineDoneTx(db::Tx& tx, int64_t lineId, const std::string& station, int64_t staff, const std::string& at);
// Marks every sent line of the station on the bill done; returns the ids it changed.
std::vector<int64_t> markStationDoneTx(db::Tx& tx, int64_t orderId, const std::string& station, int64_t staff,
                                       const std::string& at);
// Puts a line marked done at or after `since` back to sent; its bill and station, or nothing when
// the line was not done then.
std::optional<std::pair<int64_t, std::string>> undoLineDoneTx(db::Tx& tx, int64_t lineId, const std::string& since);

// The guest's name on the bill, and the guest record when the bill names one.
void nameBillTx(db::Tx& tx, int64_t orderId, const std::string& name);
void setBillGuestTx(db::Tx& tx, int64_t orderId, std::optional<int64_t> customerId, const std::string& name);

// Closes the bill paid with one cash payment of amount into the shift, with no receipt or hooks: for
// bills written as history (the demo shop).
void closePaidInCashTx(db::Tx& tx, int64_t orderId, int64_t amount, int64_t staff, int64_t shift);

}  // namespace brimvex::bills
