#pragma once
// The fixed error vocabulary of the store, shared by every module.
// A sentinel is an `Error` value compared by identity; wrapping keeps the sentinel.
#include <stdexcept>
#include <string>

namespace brimvex::base {

// A sentinel kind: one instance per kind, compared by address.
struct ErrorKind {
  const char* text;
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

// A validation failure with a complete Vietnamese message for the user; kind is ErrInvalid or ErrInUse.
class UserError : public Error {
 public:
  UserError(const ErrorKind& kind, const std::string& msg) : Error(kind, msg) {}
  const char* Msg() const { return what(); }
};


// The sentinels, with their exact texts.
inline constexpr ErrorKind ErrNotFound{"not found"};
inline constexpr ErrorKind ErrInvalid{"invalid input"};
inline constexpr ErrorKind ErrInUse{"still in use"};
inline constexpr ErrorKind ErrWrongPIN{"wrong PIN"};
inline constexpr ErrorKind ErrOrderNotOpen{"order is not open"};
inline constexpr ErrorKind ErrOwnerPIN{"owner PIN required"};
inline constexpr ErrorKind ErrPreBillPIN{"pre-bill printed: owner PIN required to lower the total"};
inline constexpr ErrorKind ErrPriceUnderMin{"price under the minimum: owner PIN required"};
inline constexpr ErrorKind ErrSoldOut{"item is sold out"};
inline constexpr ErrorKind ErrBadOptions{"invalid options for this item"};
inline constexpr ErrorKind ErrPaymentShort{"payment does not cover the bill"};
inline constexpr ErrorKind ErrTableBusy{"table already has an open order"};
inline constexpr ErrorKind ErrBillHasPayments{"bill already has payments"};
inline constexpr ErrorKind ErrShiftOpen{"a shift is already open"};
inline constexpr ErrorKind ErrShiftClosed{"shift already closed"};
inline constexpr ErrorKind ErrCashCounted{"shift cash already counted"};
inline constexpr ErrorKind ErrPunchedRecently{"punched a moment ago"};
inline constexpr ErrorKind ErrQRBadCard{"qr: bad or old table card"};
inline constexpr ErrorKind ErrQRBlocked{"qr: session blocked by staff"};
inline constexpr ErrorKind ErrQRExpired{"qr: session expired"};
inline constexpr ErrorKind ErrQRTooMany{"qr: too many requests"};
inline constexpr ErrorKind ErrNotRemoteApproval{"not a remote approval token"};
inline constexpr ErrorKind ErrClockToken{"clock token invalid or expired"};
inline constexpr ErrorKind ErrBackupNewer{"backup is from a newer BrimVEX version"};
inline constexpr ErrorKind ErrNotOurDatabase{"not an BrimVEX database"};
inline constexpr ErrorKind ErrDamaged{"database is damaged"};

}  // namespace brimvex::base
