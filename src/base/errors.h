#pragma once
// The error vocabulary shared by every module: a kind is a sentinel compared by identity that also
// carries the answer the API gives for it. Generic kinds live here; each feature declares its own
// kinds in its errors.h, which together form the one error-to-answer table.
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace brimvex::base {

// A sentinel kind: one instance per kind, compared by address. status 0 means no answer of its own
// (the API answers 500 "internal").
struct ErrorKind {
  const char* text;     // English text for the log ("not found")
  int status = 0;       // HTTP status of the answer
  const char* code = "";     // the answer's error code ("not_found")
  const char* message = "";  // the answer's Vietnamese message
};

// An error carrying a sentinel kind and its visible text ("not found", "invalid input: period").
class Error : public std::runtime_error {
 public:
  explicit Error(const ErrorKind& kind) : std::runtime_error(kind.text), kind_(&kind) {}
  Error(const ErrorKind& kind, const std::string& text) : std::runtime_error(text), kind_(&kind) {}
  // "%w: %s": the sentinel's text, a colon, a blank and the detail.
  static Error Wrap(const ErrorKind& kind, const std::string& detail) {
    return Error(kind, std::string(kind.text) + ": " + detail);
  }
  const ErrorKind& kind() const { return *kind_; }
  bool Is(const ErrorKind& k) const { return kind_ == &k; }
  // The part after "sentinel: " for a wrapped error, empty for a bare one.
  std::string Detail() const;

 private:
  const ErrorKind* kind_;
};

// A refusal with a complete Vietnamese message for the user, answered with its kind's status and code
// (400 "invalid" for a kind without an answer of its own), plus any extra fields the answer carries.
class UserError : public Error {
 public:
  UserError(const ErrorKind& kind, const std::string& msg) : Error(kind, msg) {}
  // fields: a JSON object whose keys the answer carries beside error and message (and win on a clash).
  UserError(const ErrorKind& kind, const std::string& msg, const nlohmann::json& fields);
  const char* Msg() const { return what(); }
  // The extra fields of the answer; null when there are none.
  const nlohmann::json* Fields() const { return fields_.get(); }

 private:
  std::shared_ptr<const nlohmann::json> fields_;
};

inline constexpr ErrorKind ErrNotFound{"not found", 404, "not_found", "Không tìm thấy"};
inline constexpr ErrorKind ErrInvalid{"invalid input", 400, "invalid", "Dữ liệu không hợp lệ"};
inline constexpr ErrorKind ErrForbidden{"forbidden", 403, "forbidden", "Bạn không có quyền làm việc này"};
inline constexpr ErrorKind ErrInUse{"still in use", 409, "in_use", "Dữ liệu đang được dùng, không xoá được"};
// The disk holding the data folder has no room left; what was being written was not kept.
inline constexpr ErrorKind ErrDiskFull{
    "disk full", 507, "disk_full",
    "Ổ đĩa máy bán hàng đã đầy nên chưa lưu được. Xoá bớt file trên máy (Thùng rác, thư mục Tải về; không xoá "
    "thư mục BrimVEX) rồi thử lại."};

// An uploaded file that cannot be taken; the message says why and what to send.
inline constexpr ErrorKind ErrBadFile{"unreadable upload", 400, "bad_file", "Không đọc được file gửi lên"};
// A date or range of dates that cannot be read.
inline constexpr ErrorKind ErrBadPeriod{"bad period", 400, "bad_period", "Khoảng ngày không hợp lệ"};
// Too many tries in a short time; the message says what was tried too often.
inline constexpr ErrorKind ErrRateLimited{"rate limited", 429, "rate_limited", "Quá nhiều lần, đợi một phút rồi thử lại"};

// Invalid input with an English detail ("invalid input: shop name required").
inline Error Invalid(const std::string& detail) { return Error::Wrap(ErrInvalid, detail); }
// A UserError of kind ErrInvalid with a Vietnamese message.
inline UserError UserInvalid(const std::string& msg) { return UserError(ErrInvalid, msg); }
// A UserError of kind ErrInUse with a Vietnamese message.
inline UserError UserInUse(const std::string& msg) { return UserError(ErrInUse, msg); }

}  // namespace brimvex::base
