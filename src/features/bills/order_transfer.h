#pragma once
// Moving a bill to another place, merging one bill into another and splitting lines off to another
// bill. Each runs in one transaction with its audit row and tells the stations what moved.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"
#include "features/bills/orders.h"

namespace brimvex::bills {

// The outcome of a move, merge or split.
struct TransferResult {
  int64_t order_id = 0;  // the bill the answer shows: the moved bill, the merge target, the receiving bill
  std::string from;
  std::string to;
  std::vector<OrderItem> lines;  // what moved, for the transfer notice; never serialised
  std::vector<std::string> warnings;
};
void to_json(nlohmann::json& j, const TransferResult& t);

// One line of a split and how many of it to move.
struct SplitLine {
  int64_t id = 0;
  int64_t qty = 0;
};
void from_json(const nlohmann::json& j, SplitLine& l);

// Moves the open bill to the table (0 = takeaway); a table with an open bill throws ErrTableBusy.
TransferResult MoveOrder(db::Store& s, int64_t orderId, int64_t tableId, int64_t staff);
// Merges the open source bill into the open target; a pre-billed source needs the owner's PIN.
TransferResult MergeOrderPIN(db::Store& s, int64_t source, int64_t target, int64_t staff, const std::string& ownerPin);
TransferResult MergeOrder(db::Store& s, int64_t source, int64_t target, int64_t staff);
// Moves the quantities to the open bill of the table, or to a new bill there (0 = a new takeaway
// bill); lowering a pre-billed bill needs the owner's PIN.
TransferResult SplitOrderPIN(db::Store& s, int64_t orderId, const std::vector<SplitLine>& lines, int64_t tableId,
                             int64_t staff, const std::string& ownerPin);
TransferResult SplitOrder(db::Store& s, int64_t orderId, const std::vector<SplitLine>& lines, int64_t tableId,
                          int64_t staff);

// A unique-index violation of the database.
bool isUnique(const std::exception& e);
// The table's name, "Mang về" for none, "Bàn ?" when it cannot be read.
std::string tableName(db::Store& s, std::optional<int64_t> tableId);
// The name of an active table; ErrNotFound for any other id.
std::string activeTable(db::Reader& r, int64_t tableId);
// The bill's place as merges and split sources name it: its table, or "Mang về số 007".
std::string numberedPlace(db::Store& s, const Order& o);

// Gives the combo instances of the lines (now on the bill) numbers after the bill's highest among
// its other lines, so that two instances of one combo never share a number there.
void renumberCombosTx(db::Tx& tx, int64_t orderId, const std::vector<int64_t>& movedLines);

}  // namespace brimvex::bills
