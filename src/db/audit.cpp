/*
 * Keeps an audit log in which a row's hash covers its own fields and the hash of the row before,
 * so later changes break the chain. New rows go through auditInsert, which inserts the row and has
 * chainAuditRow read it back and store its hash. chainAudit fills in hashes for old rows, and
 * VerifyAudit recomputes the chain from the first row. Writing and checking share kRowColumns,
 * ReadRow and auditHash, so a change to these must still reproduce the hashes already stored.
 */
#include "db/audit.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/crypto.h"
#include "base/log.h"
#include "base/time.h"

namespace brimvex::db {

namespace {

// One audit row in the form that is hashed: 0 stands for no staff, approver or order, and an
// absent hash for a row not chained yet.
struct Row {
  int64_t id = 0;
  std::string at, action, detail;
  int64_t staff = 0, approver = 0, order = 0;
  std::optional<std::string> hash;
};

// ReadRow reads these columns by position. Null ids come out as 0, so they always enter the hash
// as "0".
constexpr const char* kRowColumns =
    "id, at, action, COALESCE(staff_id,0), COALESCE(approved_by,0), COALESCE(order_id,0), detail, hash";

Row ReadRow(const Stmt& s) {
  // The values follow the member order of Row, not the column order: detail is column 6 but the
  // fourth member. Adding or moving a column means changing both places.
  return Row{s.Int(0), s.Text(1), s.Text(2), s.Text(6), s.Int(3), s.Int(4), s.Int(5), s.OptText(7)};
}

std::string RowHash(const std::string& prev, const Row& r) {
  return auditHash(prev, r.id, r.at, r.staff, r.approver, r.action, r.order, r.detail);
}

std::string DetailText(const nlohmann::json& detail) {
  // Invalid UTF-8 is replaced instead of making dump throw, so odd bytes in a detail cannot stop
  // the audit row from being written.
  return detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Hashes the row as the table holds it, because `at` is not among the values auditInsert supplies
// and is known only after the insert.
void chainAuditRow(Conn& q, int64_t id) {
  // Looks for the nearest lower id, not id - 1, so gaps in the ids do no harm. The first row is
  // chained to an empty text.
  std::string prev = q.QueryText("SELECT hash FROM audit_log WHERE id<? ORDER BY id DESC LIMIT 1", id).value_or("");
  Stmt s = q.Query(std::string("SELECT ") + kRowColumns + " FROM audit_log WHERE id=?", id);
  if (!s.Next()) throw base::Error(base::ErrNotFound);
  Row r = ReadRow(s);
  // The hash IS NULL condition keeps a stored hash from being replaced; chaining a row a second
  // time changes nothing.
  q.Exec("UPDATE audit_log SET hash=? WHERE id=? AND hash IS NULL", RowHash(prev, r), id);
}

void auditInsert(Conn& q, std::optional<int64_t> staff, std::optional<int64_t> approver, const std::string& action,
                 std::optional<int64_t> order, const std::string& detail) {
  q.Exec("INSERT INTO audit_log(staff_id, approved_by, action, order_id, detail) VALUES(?,?,?,?,?)", staff, approver,
         action, order, detail);
  // The id has to be taken right after the insert, before another insert on this connection
  // changes it.
  chainAuditRow(q, q.LastInsertId());
}

}  // namespace

// The field order and the decimal form of the numbers are part of every stored hash; changing
// either makes existing rows fail VerifyAudit.
std::string auditHash(const std::string& prev, int64_t id, const std::string& at, int64_t staff, int64_t approver,
                      const std::string& action, int64_t order, const std::string& detail) {
  std::string input;
  for (const std::string& field : {prev, std::to_string(id), at, std::to_string(staff), std::to_string(approver),
                                   action, std::to_string(order), detail}) {
    input += field;
    // A separator after each field keeps the borders in the hash: without it, id 1 with a text
    // "23" and id 12 with "3" would give the same input.
    input += '\x1f';
  }
  return base::Sha256Hex(input);
}

// Stores staff as given, even 0, and leaves it to the caller to pass no order; auditTx instead
// turns ids of 0 or less into null.
void audit(Tx& tx, int64_t staff, std::optional<int64_t> approver, const std::string& action,
           std::optional<int64_t> order, const nlohmann::json& detail) {
  auditInsert(tx, staff, approver, action, order, DetailText(detail));
}

void auditTx(Tx& tx, int64_t staff, std::optional<int64_t> approver, const std::string& action, int64_t order,
             const nlohmann::json& detail) {
  // Only staff and order are treated this way; the approver is passed on unchanged.
  auditInsert(tx, staff > 0 ? std::optional(staff) : std::nullopt, approver, action,
              order > 0 ? std::optional(order) : std::nullopt, DetailText(detail));
}

void AuditEvent(Store& s, int64_t staff, std::optional<int64_t> approver, const std::string& action, int64_t order,
                const nlohmann::json& detail) {
  s.Write([&](Tx& tx) { auditTx(tx, staff, approver, action, order, detail); });
}

void AuditSystem(Store& s, int64_t staff, const std::string& action, const nlohmann::json& detail) {
  s.Write([&](Tx& tx) {
    std::optional<int64_t> who;
    // An id with no staff row is recorded as null, so the event is kept without naming an unknown
    // person. The lookup runs in the same transaction as the insert.
    if (staff > 0 && tx.QueryInt("SELECT id FROM staff WHERE id=?", staff)) who = staff;
    auditInsert(tx, who, std::nullopt, action, std::nullopt, DetailText(detail));
  });
}

// Has to run before new rows join a log that still holds old ones without a hash: if row 5 was
// hashed while row 4 had none, hashing row 4 later changes the value that row 5 is checked
// against.
void chainAudit(Store& s) {
  // Rows without a hash are history from before the hash column only when they come before the
  // first hashed row; a hash-less row after a hashed one was inserted behind the program's back
  // and must stay visible to VerifyAudit.
  std::vector<int64_t> ids = s.Read([](Reader& r) {
    std::vector<int64_t> out;
    auto first = r.QueryInt("SELECT MIN(id) FROM audit_log WHERE hash IS NOT NULL");
    // With hashes from row 5 on, rows 1 to 4 are picked, while a row 9 without a hash is left as
    // it is.
    Stmt q = first ? r.Query("SELECT id FROM audit_log WHERE hash IS NULL AND id<? ORDER BY id", *first)
                   : r.Query("SELECT id FROM audit_log WHERE hash IS NULL ORDER BY id");
    while (q.Next()) out.push_back(q.Int(0));
    return out;
  });
  if (ids.empty()) return;
  s.Write([&](Tx& tx) {
    // The ids are in ascending order, which matters: each row takes in the hash of the row before,
    // so that one must be stored already.
    for (int64_t id : ids) chainAuditRow(tx, id);
  });
}

// Recomputes each hash from the row's fields and the stored hash of the row before. A row removed
// from the middle shows at its successor: with row 7 gone, row 8 is checked against the hash of
// row 6 and fails.
AuditCheck VerifyAudit(Store& s) {
  AuditCheck c;
  c.checked = s.now();
  std::string prev, lastHash;
  s.Read([&](Reader& r) {
    Stmt q = r.Query(std::string("SELECT ") + kRowColumns + " FROM audit_log ORDER BY id");
    while (q.Next()) {
      Row row = ReadRow(q);
      ++c.rows;
      // Only the first failing row is kept as broken_id, but the loop runs on, so that rows and
      // head_id cover the whole table.
      if (c.ok && (!row.hash || RowHash(prev, row) != *row.hash)) {
        c.ok = false;
        c.broken_id = row.id;
      }
      prev = row.hash.value_or("");
      lastHash = prev;
      c.head_id = row.id;
    }
  });
  // The head is the first 12 characters of the last hash, cut the same way as in AuditHead so that
  // the two can be compared. It is empty for an empty log or a last row without a hash.
  c.head = lastHash.size() >= 12 ? lastHash.substr(0, 12) : "";
  c.message = c.ok ? "Nhật ký nguyên vẹn: " + std::to_string(c.rows) + " dòng, mã cuối " + c.head
                   : "NHẬT KÝ ĐÃ BỊ SỬA hoặc xoá từ dòng #" + std::to_string(c.broken_id) +
                         " — có người can thiệp trực tiếp vào file dữ liệu";
  return c;
}

// A failed read is logged and gives the same {0, ""} as an empty log, so a caller cannot tell the
// two apart and needs no handler of its own.
std::pair<int64_t, std::string> AuditHead(Store& s) {
  try {
    return s.Read([](Reader& r) -> std::pair<int64_t, std::string> {
      Stmt q = r.Query("SELECT id, hash FROM audit_log ORDER BY id DESC LIMIT 1");
      if (!q.Next()) return {0, ""};
      std::string h = q.Text(1);
      return {q.Int(0), h.size() >= 12 ? h.substr(0, 12) : ""};
    });
  } catch (const std::exception& e) {
    base::Log("audit: head of the log: {}", e.what());
    return {0, ""};
  }
}

void to_json(nlohmann::json& j, const AuditCheck& c) {
  j = nlohmann::json{{"ok", c.ok},     {"rows", c.rows},       {"head", c.head},
                     {"head_id", c.head_id}, {"checked", base::ts(c.checked)}, {"message", c.message}};
  // The key is left out when it is 0, so readers of the JSON must treat it as optional.
  if (c.broken_id) j["broken_id"] = c.broken_id;
}

// An action without an entry gives an empty text, not an error, so a new action needs its label
// added here to be shown by name.
std::string AuditLabel(const std::string& action) {
  static const std::map<std::string, std::string> labels = {
      {"cancel_item", "Huỷ món"},
      {"discount", "Giảm giá"},
      {"void_order", "Huỷ hoá đơn"},
      {"settings", "Sửa cài đặt"},
      {"shift_close", "Chốt ca"},
      {"shift_open", "Mở ca"},
      {"shift_opening_cash", "Sửa tiền đầu ca"},
      {"move_order", "Chuyển bàn"},
      {"merge_order", "Gộp bàn"},
      {"split_order", "Tách hoá đơn"},
      {"menu", "Sửa thực đơn"},
      {"menu_import", "Nhập thực đơn"},
      {"floor", "Sửa bàn/khu vực"},
      {"backup_restore", "Khôi phục dữ liệu"},
      {"shift_count", "Đếm tiền ca"},
      {"shift_count_fix", "Sửa số đếm ca"},
      {"prebill", "In tạm tính"},
      {"prebill_edit", "Sửa sau tạm tính"},
      {"prebill_short", "Thu ít hơn tạm tính"},
      {"drawer_open", "Mở két"},
      {"telegram", "Sửa báo cáo Telegram"},
      {"notify", "Sửa thông báo chủ quán"},
      {"staff", "Nhân viên"},
      {"security", "Bảo mật"},
      {"update", "Cập nhật phần mềm"},
      {"setup", "Cài đặt ban đầu"},
      {"bank_change", "Đổi tài khoản nhận tiền"},
      {"transfer_match", "Đối soát chuyển khoản"},
      {"transfer_pending", "Chờ tiền về"},
      {"owner_approval", "Duyệt bằng PIN chủ"},
      {"clock", "Giờ máy tính sai"},
      {"customer", "Khách hàng"},
      {"loyalty", "Sửa quy tắc tích điểm"},
      {"loyalty_redeem", "Đổi điểm"},
      {"loyalty_points", "Chỉnh điểm khách"},
      {"timesheet", "Chấm công"},
      {"buffet", "Buffet / lẩu"},
      {"stock", "Kho: nguyên liệu, công thức"},
      {"stock_in", "Nhập kho"},
      {"stock_waste", "Huỷ hàng (kho)"},
      {"stock_adjust", "Điều chỉnh kho"},
      {"stocktake", "Kiểm kho"},
      {"cashbook", "Sổ thu chi"},
      {"supplier", "Nhà cung cấp"},
      {"tax", "Thuế"},
      {"online", "Kết nối online"},
      {"qr_order", "Khách gọi món (QR)"},
      {"remote", "Chủ quán từ xa"},
      {"bank_auto", "Tiền về tự động"},
      {"einvoice", "Hoá đơn điện tử"},
      {"ai", "Trợ lý AI"},
      {"backup_print", "In dự phòng (máy in thu ngân)"},
      {"kiosk_exit", "Thoát chế độ kiosk (PIN chủ)"},
      {"fraud_review", "Thám tử: chủ quán đánh giá"},
      {"assistant", "Trợ lý Zalo/Telegram"},
      {"rate_plan", "Tính giờ: bảng giá, phòng/bàn"},
      {"time_start", "Bắt đầu tính giờ"},
      {"time_pause", "Tạm dừng giờ"},
      {"time_resume", "Tính giờ tiếp"},
      {"time_stop", "Dừng giờ"},
      {"time_edit", "Sửa giờ (PIN chủ)"},
      {"wallet", "Ví điện tử (mã QR)"},
      {"feedback_reply", "Phản hồi khách: ghi chú"},
  };
  auto it = labels.find(action);
  return it == labels.end() ? "" : it->second;
}

// Matches the exact action key and is separate from the labels above: adding an action to one list
// does not add it to the other.
bool AlwaysFlagged(const std::string& action) {
  static const std::set<std::string> flagged = {"prebill_edit", "prebill_short", "drawer_open", "shift_count_fix",
                                                "bank_change",  "clock",         "time_edit",   "wallet"};
  return flagged.count(action) > 0;
}

}  // namespace brimvex::db
