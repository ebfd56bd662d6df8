// The writes of stored bottles: registration from a sold line, the owner's edits and pours.
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/text.h"
#include "db/audit.h"
#include "features/bar/bottles.h"
#include "features/bar/tabs.h"
#include "features/bar/phone.h"
#include "features/bills/errors.h"
#include "features/bills/orders.h"
#include "features/bills/writes.h"
#include "features/catalogue/menu.h"

namespace brimvex::bar {

using nlohmann::json;

namespace {

// Stands in for an empty shelf or removal reason in audit summaries, so the sentence never shows a
// gap.
std::string orDash(const std::string& s) { return s.empty() ? "—" : s; }

// The columns an edit or a pour decides on, as they were before its write began.
struct StoredBottle {
  std::string phone, name, item, unit, status, expires_on;
  int64_t initial = 0, remaining = 0, order_id = 0;
};

// Reads in its own step, before the caller's write. Another device may change the bottle in
// between, so the updates below test the status again, and a pour tests the remaining amount too.
// An unknown id throws ErrNotFound.
StoredBottle readBottle(db::Store& s, int64_t id) {
  return s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(
        "SELECT phone, name, item_name, unit, status, expires_on, initial, remaining, COALESCE(order_id,0)"
        " FROM stored_bottles WHERE id = ?",
        id);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    return StoredBottle{q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Int(6), q.Int(7), q.Int(8)};
  });
}

}  // namespace

// PourBottle asks for the id inside its own write, so an item created here belongs to the same
// transaction as the line that uses it.
int64_t barItemTx(db::Tx& tx) { return catalogue::systemItemTx(tx, "bottle", "Rượu gửi", 9997); }

// The bottles then read back with item_id 0, since kBottleColumns turns the NULL into 0. Their
// updated_at stays as it was.
void unlinkBottleItemsTx(db::Tx& tx) { tx.Exec("UPDATE stored_bottles SET item_id = NULL WHERE item_id IS NOT NULL"); }

// Settles the phone, cleans the input, then checks the sold line and inserts within one write. The
// result is read again through GetBottle, which adds the bill code and staff name that the insert
// does not have.
Bottle RegisterBottle(db::Store& s, int64_t staff, BottleInput in) {
  std::string sent(base::TrimSpace(in.phone));
  // Staff who see only the masked tab phone send it back masked, or send nothing. The whole number
  // is then taken from the tab of the line's bill.
  if (sent.empty() || sent.find('*') != std::string::npos) {
    auto tabPhone = s.Read([&](db::Reader& r) {
      return r.QueryText(
          "SELECT t.phone FROM order_items oi JOIN bar_tabs t ON t.order_id = oi.order_id WHERE oi.id = ?",
          in.order_item_id);
    });
    // A masked phone is replaced only when it matches the tab's own mask: "***5678" stands for a
    // tab phone ending in 5678. Any other masked text goes on to clean() as it was sent.
    if (tabPhone && !tabPhone->empty() && (sent.empty() || sent == MaskTail(*tabPhone))) in.phone = *tabPhone;
  }
  in.clean(s.now());
  int64_t id = s.Write([&](db::Tx& tx) {
    db::Stmt q = tx.Query(
        "SELECT oi.order_id, COALESCE(oi.item_id,0), oi.name, oi.unit_price, oi.qty, oi.status,"
        " COALESCE(oi.time_session_id,0), COALESCE(oi.bottle_id,0), o.status, COALESCE(o.merged_into,0)"
        " FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE oi.id = ?",
        in.order_item_id);
    // Only a line sold at a price can leave a bottle behind. Lines of a time session and pour
    // lines, which carry a bottle_id, are refused, as is a missing line.
    if (!q.Next() || q.Int(6) != 0 || q.Int(7) != 0 || q.Int(3) <= 0)
      throw base::UserInvalid("Chọn chai đã bán trên hoá đơn");
    int64_t order = q.Int(0), item = q.Int(1), qty = q.Int(4);
    std::string itemName = q.Text(2);
    // A bill merged into another is refused with the same message as a cancelled line or bill.
    if (q.Text(5) == "cancelled" || q.Text(8) == "cancelled" || q.Int(9) != 0) throw base::UserInvalid("Món này đã huỷ");
    // Bottles of every status count, removed ones too. A line of quantity 2 takes two
    // registrations and refuses the third.
    int64_t taken = tx.QueryInt("SELECT COUNT(*) FROM stored_bottles WHERE order_item_id = ?", in.order_item_id).value_or(0);
    if (taken >= qty) throw base::UserInvalid("Đã gửi đủ " + std::to_string(qty) + " chai của dòng này");
    std::string now = base::ts(tx.store.now());
    tx.Exec(
        "INSERT INTO stored_bottles(phone, name, customer_id, item_id, item_name, order_id, order_item_id, unit, initial,"
        " remaining, shelf, note, expires_on, status, created_by, created_at, updated_at)"
        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,'active',?,?,?)",
        in.phone, in.name, customerByPhoneTx(tx, in.phone), item > 0 ? std::optional(item) : std::nullopt, itemName,
        order, in.order_item_id, in.unit, in.initial, in.remaining, in.shelf, in.note, in.expires_on, staff, now, now);
    // Taken straight after the insert, before the audit write can add a row of its own.
    int64_t bottle = tx.LastInsertId();
    db::auditTx(tx, staff, std::nullopt, "bottle_add", order,
                json{{"bottle_id", bottle},
                     {"item", itemName},
                     {"summary", "Gửi " + itemName + " (còn " + unitLabel(in.unit, in.remaining) + "), kệ " +
                                     orDash(in.shelf) + ", hạn " + in.expires_on + ", khách " +
                                     MaskTail(in.phone)}});
    return bottle;
  });
  return GetBottle(s, id);
}

// Only an active bottle can be edited or removed. Removal keeps the row and changes just its
// status and updated_at; the reason goes into the audit summary.
Bottle EditBottle(db::Store& s, int64_t id, bool remove, int64_t staff, BottleInput in) {
  StoredBottle b = readBottle(s, id);
  if (b.status != "active") throw base::UserInvalid(std::string("Chai này đã ") + (b.status == "finished" ? "hết" : "huỷ"));
  std::string summary;
  // A removal is flagged in the audit; an edit is flagged only when it lowers what is left, so 60
  // to 40 is and 60 to 80 is not.
  bool flagged = true;
  if (remove) {
    summary = "Huỷ chai gửi " + b.item + " (còn " + unitLabel(b.unit, b.remaining) + "): " +
              orDash(base::CleanLine(in.note));
  } else {
    // Phone, unit and initial amount are fixed at registration. Whatever was sent for them is
    // overwritten before clean(), which then checks the new remaining amount against the stored
    // initial.
    in.phone = b.phone;
    in.unit = b.unit;
    in.initial = b.initial;
    if (std::string(base::TrimSpace(in.name)).empty()) in.name = b.name;
    // One day back: an expiry of today may stay on an edit.
    in.clean(s.now() - std::chrono::days(1));
    flagged = in.remaining < b.remaining;
    summary = "Sửa chai gửi " + b.item + ": còn " + unitLabel(b.unit, b.remaining) + " → " +
              unitLabel(b.unit, in.remaining) + ", kệ " + orDash(in.shelf) + ", hạn " + in.expires_on;
  }
  s.Write([&](db::Tx& tx) {
    std::string now = base::ts(tx.store.now());
    int64_t changed =
        remove ? tx.Exec("UPDATE stored_bottles SET status = 'removed', updated_at = ? WHERE id = ? AND status = 'active'",
                         now, id)
               : tx.Exec(
                     "UPDATE stored_bottles SET name = ?, remaining = ?, shelf = ?, note = ?, expires_on = ?,"
                     " updated_at = ?, alerted_on = '' WHERE id = ? AND status = 'active'",
                     in.name, in.remaining, in.shelf, in.note, in.expires_on, now, id);
    // A pour that emptied it in between: the owner edits what is there now.
    if (changed == 0) throw base::UserInvalid("Chai vừa được rót ở máy khác, thử lại");
    db::auditTx(tx, staff, std::nullopt, "bottle_edit", b.order_id,
                json{{"bottle_id", id}, {"summary", summary}, {"flagged", flagged}});
  });
  return GetBottle(s, id);
}

// Checks the bottle as read, then in one write adds the bill line, lowers the bottle, records the
// pour and writes the audit entry.
Pour PourBottle(db::Store& s, int64_t id, int64_t orderId, int64_t amount, int64_t staff) {
  StoredBottle b = readBottle(s, id);
  if (b.status != "active") throw base::UserInvalid("Chai này đã hết / đã huỷ");
  // On the expiry day itself daysLeft is 0 and the bottle still pours; a day later it is -1 and
  // the pour is refused.
  if (daysLeft(b.expires_on, s.now()) < 0)
    throw base::UserInvalid("Chai đã quá hạn gửi (" + b.expires_on + ") — chủ quán gia hạn trong Rượu gửi");
  if (amount < 1 || amount > b.remaining) throw base::UserInvalid("Rót 1–" + unitLabel(b.unit, b.remaining));
  return s.Write([&](db::Tx& tx) {
    // Tested inside the write, so the bill is open in the same transaction that adds the line.
    if (bills::orderStatus(tx, orderId) != "open") throw base::Error(bills::ErrOrderNotOpen);
    int64_t item = barItemTx(tx);
    int64_t after = b.remaining - amount;
    std::string now = base::ts(tx.store.now());
    // The line comes first because the pour record needs its id. With 7 shots left and 2 poured,
    // its name ends in "(2 shot, còn 5 shot)". The bottle_id marks it as a pour, which keeps
    // RegisterBottle from accepting it as a sold bottle.
    int64_t line = bills::insertLineTx(
        tx, {.order_id = orderId,
             .item_id = item,
             .name = "Rượu gửi: " + b.item + " (" + unitLabel(b.unit, amount) + ", còn " + unitLabel(b.unit, after) + ")",
             .station = "none",
             .staff = staff,
             .note = "",
             .bottle_id = id});
    // Only the pour that read this amount may lower it: two devices at once never go below zero.
    int64_t changed = tx.Exec(
        "UPDATE stored_bottles SET remaining = ?, status = CASE WHEN ? = 0 THEN 'finished' ELSE status END,"
        " updated_at = ? WHERE id = ? AND remaining = ? AND status = 'active'",
        after, after, now, id, b.remaining);
    // If two devices both read 7 shots and pour 5, the first leaves 2 and the second finds no row
    // still at 7. The bill line is already inserted by then, so this relies on Write dropping its
    // work when the callback throws.
    if (changed == 0) throw base::UserInvalid("Chai vừa được rót ở máy khác, thử lại");
    // UndoPourTx finds this record by order_item_id to give the amount back when the line is
    // cancelled.
    tx.Exec(
        "INSERT INTO bottle_pours(bottle_id, order_id, order_item_id, amount, before_qty, after_qty, staff_id, created_at)"
        " VALUES(?,?,?,?,?,?,?,?)",
        id, orderId, line, amount, b.remaining, after, staff, now);
    int64_t pour = tx.LastInsertId();
    db::auditTx(tx, staff, std::nullopt, "bottle_pour", orderId,
                json{{"bottle_id", id},
                     {"item", b.item},
                     {"summary", "Rót " + unitLabel(b.unit, amount) + " " + b.item + " cho khách " +
                                     MaskTail(b.phone) + " (còn " + unitLabel(b.unit, after) + ")"}});
    return Pour{pour, id, orderId, "", amount, b.remaining, after, "", now};
  });
}

}  // namespace brimvex::bar
