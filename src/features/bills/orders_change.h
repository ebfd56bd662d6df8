#pragma once
// The rest of a bill's life after its lines are added: cancelling lines, quantities, the manual
// discount, payment, the open-bills list and voiding an empty bill.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/bills/einvoice_seam.h"
#include "features/bills/orders.h"
#include "db/store.h"

namespace brimvex::bills {

// Largest amount or cash received one payment may carry (10 billion đồng): far above any real bill,
// far below where a sum of them could overflow.
inline constexpr int64_t kMaxPaymentAmount = 10'000'000'000;

// Cancels a line; a line already cancelled is left as it is. A line sent or made, or one shown on a
// printed pre-bill, needs the owner's PIN.
void CancelItem(db::Store& s, int64_t lineId, int64_t staff, const std::string& ownerPin, const std::string& reason);
// Sets the quantity (1 … 99) of a plain line not yet sent; lowering it below a printed pre-bill
// needs the owner's PIN.
void SetNewItemQty(db::Store& s, int64_t lineId, int64_t qty, int64_t staff, const std::string& ownerPin);
// Sets the note of a line not yet sent (it reaches the station's ticket when the bill is sent).
void SetNewItemNote(db::Store& s, int64_t lineId, const std::string& note);
// Sets ("percent" 0…100 or "amount") or removes ("") the manual discount; always the owner's PIN.
void SetDiscount(db::Store& s, int64_t orderId, const std::string& kind, int64_t value, int64_t staff,
                 const std::string& ownerPin);

// Runs inside the payment's transaction once the payments are written and the bill is closed; a
// throw rolls the whole payment back.
using PayTxHook = std::function<void(db::Tx&)>;

// Pays the bill with payments that add up exactly to what is due; returns the change from cash
// received. A bill that changed after it was read throws OrderConflict "order_changed". The buyer is
// the one the guest gave for the bill's e-invoice, none when not asked for.
int64_t Pay(db::Store& s, int64_t orderId, const std::vector<Payment>& payments, int64_t staff,
            const std::optional<EInvoiceBuyer>& buyer = std::nullopt, const PayTxHook& inTx = {});
// As Pay; bank is set only by the automatic bank confirmation (verified_via "bank").
int64_t pay(db::Store& s, int64_t orderId, const std::vector<Payment>& payments, int64_t staff, bool bank,
            const PayTxHook& inTx = {}, const std::optional<EInvoiceBuyer>& buyer = std::nullopt);
// The second half of pay: pays the bill as the caller read it (GetOrder). The transaction reads
// the bill again and throws OrderConflict "order_changed" when anything that makes up its due moved.
// Every road to a paid bill ends here: the payment hooks run inside its transaction (paidTx) and
// after its commit (paid).
int64_t payWith(db::Store& s, const Order& read, const std::vector<Payment>& payments, int64_t staff, bool bank,
                const PayTxHook& inTx = {}, const std::optional<EInvoiceBuyer>& buyer = std::nullopt);

// The change the bill's cash payments gave back (cash received above the amount).
int64_t ChangeGiven(db::Store& s, int64_t orderId);

// Every open bill, oldest first.
std::vector<OrderSummary> OpenOrders(db::Store& s);
// Cancels an open bill with no live line and no payment.
void VoidOrder(db::Store& s, int64_t orderId, int64_t staff);

// The bill of a line; throws ErrNotFound.
int64_t orderOfLine(db::Store& s, int64_t lineId);


}  // namespace brimvex::bills
