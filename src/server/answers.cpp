/*
 * Builds the HTTP replies that handlers send: JSON, plain text, and errors as an object with a
 * code and a Vietnamese message. Store exceptions become such errors in storeError, which searches
 * the exception and whatever it nests for a user-facing message first and a known kind second, and
 * falls back to a logged 500. The two request readers, for the body and the path id, write a 400
 * into the caller's response when they refuse.
 */
#include "server/answers.h"

#include <charconv>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/log.h"

namespace brimvex::server {

using nlohmann::json;

// Leaves the status alone, so a caller can set it before or after. The replace handler turns
// invalid UTF-8 in a string into U+FFFD; with the default one, dump would throw on such text.
void writeJSON(Response& w, const json& v) {
  w.set("Content-Type", std::string(kJSONType));
  w.body = v.dump(-1, ' ', false, json::error_handler_t::replace);
  w.body += '\n';
}

Response writeJSON(const json& v) {
  Response w;
  writeJSON(w, v);
  return w;
}

void created(Response& w) {
  w.set("Content-Type", std::string(kJSONType));
  w.status = 201;
}

void apiError(Response& w, int status, std::string_view code, std::string_view message) {
  w.status = status;
  writeJSON(w, json{{"error", code}, {"message", message}});
}

Response apiError(int status, std::string_view code, std::string_view message) {
  Response w;
  apiError(w, status, code, message);
  return w;
}

namespace {

struct Answer {
  const base::ErrorKind* kind;
  int status;
  const char* code;
  const char* message;
};

// Checked in this order; the first kind that matches answers.
const Answer kAnswers[] = {
    {&base::ErrNotFound, 404, "not_found", "Không tìm thấy"},
    {&base::ErrWrongPIN, 401, "bad_pin", "Sai mã PIN"},
    {&base::ErrPreBillPIN, 403, "prebill_pin", "Hoá đơn đã in tạm tính — muốn giảm tiền cần PIN chủ quán"},
    {&base::ErrPriceUnderMin, 403, "min_price_pin", "Giá thấp hơn giá tối thiểu — cần PIN chủ quán"},
    {&base::ErrCashCounted, 409, "already_counted",
     "Đã xác nhận số đếm, không đếm lại được — chủ quán có thể sửa bằng PIN"},
    {&base::ErrOwnerPIN, 403, "need_owner", "Cần mã PIN của chủ quán"},
    {&base::ErrOrderNotOpen, 409, "order_closed", "Hoá đơn đã đóng"},
    {&base::ErrSoldOut, 409, "sold_out", "Món này đã hết"},
    {&base::ErrTableBusy, 409, "table_busy", "Bàn này đang có hoá đơn"},
    {&base::ErrBadOptions, 400, "bad_options", "Tuỳ chọn không hợp lệ (kiểm tra size, đường, đá…)"},
    {&base::ErrPaymentShort, 400, "underpaid", "Số tiền chưa đủ"},
    {&base::ErrBillHasPayments, 409, "has_payments", "Hoá đơn đã thanh toán một phần, không gộp/tách được"},
    {&base::ErrInvalid, 400, "invalid", "Dữ liệu không hợp lệ"},
    {&base::ErrInUse, 409, "in_use", "Dữ liệu đang được dùng, không xoá được"},
    {&base::ErrShiftOpen, 409, "shift_open", "Đã có ca đang mở"},
    {&base::ErrShiftClosed, 409, "shift_closed", "Ca này đã đóng"},
    {&base::ErrPunchedRecently, 409, "punched_recently", "Vừa chấm công xong, vui lòng đợi một chút"},
    {&base::ErrQRBadCard, 400, "bad_card", "Mã QR trên bàn không hợp lệ hoặc đã cũ, vui lòng quét lại"},
    {&base::ErrQRBlocked, 403, "blocked", "Phiên gọi món này đã bị nhân viên chặn"},
    {&base::ErrQRExpired, 410, "session_expired", "Phiên gọi món đã hết hạn, vui lòng quét lại mã trên bàn"},
    {&base::ErrQRTooMany, 429, "too_many_requests", "Bạn gửi quá nhiều yêu cầu, vui lòng đợi một chút"},
    {&base::ErrNotRemoteApproval, 403, "need_owner", "Cần mã PIN của chủ quán"},
    {&base::ErrClockToken, 400, "bad_clock_token", "Mã chấm công không hợp lệ hoặc đã hết hạn"},
    {&base::ErrBackupNewer, 409, "backup_newer",
     "Bản sao lưu này từ phiên bản BrimVEX mới hơn — hãy cập nhật trước khi khôi phục"},
    {&base::ErrNotOurDatabase, 400, "not_brimvex", "Tệp này không phải dữ liệu BrimVEX"},
    {&base::ErrDamaged, 400, "damaged", "Tệp dữ liệu bị hỏng"},
};

// The innermost-first chain of an error: the error itself, then what it nests.
template <typename F>
bool walk(const std::exception& e, F&& visit) {
  // Visits the outer exception before the nested one and stops at the first visit that returns
  // true. The recursion runs inside the catch block because inner is only sure to live until that
  // handler ends. A nested object that is not a std::exception ends the search with false.
  if (visit(e)) return true;
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    return walk(inner, visit);
  } catch (...) {
  }
  return false;
}

}  // namespace

Response storeError(const std::exception& error) {
  Response w;
  // The whole chain is searched for a UserError before the table is tried, so a specific message
  // nested deep still wins over the general text for an outer error.
  bool done = walk(error, [&](const std::exception& e) {
    if (auto* u = dynamic_cast<const base::UserError*>(&e)) {
      if (u->Is(base::ErrInUse)) apiError(w, 409, "in_use", u->Msg());
      else apiError(w, 400, "invalid", u->Msg());
      return true;
    }
    return false;
  });
  if (done) return w;
  done = walk(error, [&](const std::exception& e) {
    auto* err = dynamic_cast<const base::Error*>(&e);
    if (!err) return false;
    for (const auto& a : kAnswers) {
      if (err->Is(*a.kind)) {
        apiError(w, a.status, a.code, a.message);
        return true;
      }
    }
    // An Error of a kind not in the table does not end the search; the walk goes on to what it
    // nests.
    return false;
  });
  if (done) return w;
  base::Log("api error: {}", error.what());
  return apiError(500, "internal", "Lỗi hệ thống, vui lòng thử lại");
}

// Rethrowing is the way to look inside an exception_ptr, which must not be null here. Callers pass
// std::current_exception() from a catch (...), so a thrown object that is not a std::exception
// also ends as a 500.
Response storeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return storeError(e);
  } catch (...) {
    base::Log("api error: {}", "unknown exception");
    return apiError(500, "internal", "Lỗi hệ thống, vui lòng thử lại");
  }
}

Response forbidden() { return apiError(403, "forbidden", "Bạn không có quyền làm việc này"); }
void forbidden(Response& w) { apiError(w, 403, "forbidden", "Bạn không có quyền làm việc này"); }

Response plainText(int status, std::string_view text) {
  Response w;
  w.status = status;
  w.set("Content-Type", std::string(kTextType));
  w.body = std::string(text);
  // The empty test comes first because back() on an empty string is undefined.
  if (w.body.empty() || w.body.back() != '\n') w.body += '\n';
  return w;
}

// On false the 400 is already in w, so the caller must return w at once.
bool readJSON(Response& w, const Request& r, json& target) {
  if (r.body.empty() || r.body.size() > kMaxJSONBody) {
    apiError(w, 400, "bad_json", "Dữ liệu gửi lên không hợp lệ");
    return false;
  }
  try {
    // Reads the first value only; whatever follows it is left unread.
    std::istringstream in(r.body);
    in >> target;
  } catch (const std::exception&) {
    apiError(w, 400, "bad_json", "Dữ liệu gửi lên không hợp lệ");
    return false;
  }
  return true;
}

std::optional<int64_t> pathID(Response& w, const Request& r) {
  std::string text = r.param("id");
  int64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // from_chars skips no blanks and stops at the first character that does not fit, so the end test
  // catches trailing text: "12" gives 12, "12x" stops early, "0" and "-3" fail the last test, and
  // a number beyond int64 sets ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || id <= 0) {
    apiError(w, 400, "bad_id", "Mã không hợp lệ");
    return std::nullopt;
  }
  return id;
}

}  // namespace brimvex::server
