#pragma once
// The provider-neutral invoice, what a provider answers, the configuration, the two failure kinds
// the worker decides by (try later, or give up and show the owner), and the client picked by name.
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "base/time.h"

namespace brimvex::platform {
class HttpClient;
}

namespace brimvex::einvoice {

struct Line {
  std::string name;
  std::string unit;  // may be empty
  int64_t qty = 0;
  int64_t unit_price = 0;  // đồng
  int64_t amount = 0;      // đồng, the line's total
};

// Never sent: the seller's tax code that reaches a provider is Config::tax_code.
struct Seller {
  std::string tax_code;
  std::string name;
  std::string address;
  std::string phone;
};

// Every field may be empty (a walk-in guest); with a tax code the buyer is a business.
struct Buyer {
  std::string tax_code;
  std::string name;
  std::string address;
  std::string email;
  // True when the four fields together are blank.
  bool Empty() const;
};

struct Invoice {
  std::string ref_id;  // the provider's transaction key, 10 to 36 bytes
  base::Time issued_at{};
  Seller seller;
  Buyer buyer;
  std::vector<Line> lines;
  int64_t discount = 0;  // on the whole invoice, not negative
  int64_t total = 0;     // Subtotal() - discount
  std::string payment_method;  // "TM", "CK" or "TM/CK"
  std::string note;            // not sent

  // Sum of the line amounts.
  int64_t Subtotal() const;
  // Throws Rejected "ref", "empty", "total" or "buyer" (the first rule that fails).
  void Validate() const;
};

// What a provider says of an invoice; number is empty until the provider numbered it.
struct Result {
  std::string number;
  std::string lookup_code;
  std::string tax_code;  // the tax authority's code, may come later
  std::string transaction_id;
  std::string series;
  std::string template_code;
};

struct Caps {
  bool cancel = false;
  bool adjust = false;
};

struct Config {
  std::string provider;  // "misa" or "viettel", compared exactly
  std::string base_url;  // empty: the client's built-in address
  std::string auth_url;  // Viettel login address; empty: derived from base_url
  std::string username;
  std::string password;  // secret
  std::string client_id;
  std::string client_secret;  // secret
  std::string tax_code;       // the shop's, as seller
  std::string template_code;
  std::string series;
  int sign_type = 0;  // MISA; 0 means 5
  std::string lookup_url;

  // The buyers' lookup page: lookup_url, else the provider's page, else the tax authority's portal.
  std::string Lookup() const;
  // True when everything the configured provider needs is filled in.
  bool Ready() const;
  bool operator==(const Config&) const = default;
};

// Provider id -> display name ("misa" -> "MISA meInvoice").
extern const std::map<std::string, std::string> ProviderNames;
// Provider id -> its public invoice lookup page.
extern const std::map<std::string, std::string> LookupPages;
// The tax authority's public e-invoice lookup portal.
extern const char* const kTaxPortal;

// A permanent refusal (by Validate or the provider): waiting does not cure it.
class Rejected : public std::runtime_error {
 public:
  Rejected(std::string code, std::string msg);
  const std::string& code() const { return code_; }
  const std::string& msg() const { return msg_; }

 private:
  std::string code_;
  std::string msg_;
};

// A transient failure wrapping its cause; the same invoice may succeed later.
class Temporary : public std::runtime_error {
 public:
  explicit Temporary(std::exception_ptr cause);
  // A Temporary whose cause is a plain error with this text.
  static Temporary Because(const std::string& text);
  std::exception_ptr cause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

inline constexpr base::ErrorKind ErrProviderNotConfigured{"einvoice: provider not configured"};
inline constexpr base::ErrorKind ErrInvoiceNotFound{"einvoice: invoice not found at the provider"};
inline constexpr base::ErrorKind ErrCancelNotSupported{"einvoice: not supported by this provider's API"};
// The call's deadline passed before or while the provider was asked.
inline constexpr base::ErrorKind ErrDeadline{"einvoice: call deadline exceeded"};

// True when the error, or one of the causes it wraps, is the given kind.
bool IsKind(std::exception_ptr err, const base::ErrorKind& kind);
// True when the failure is worth another try later (see the .cpp for the order of the rules).
bool IsTemporary(std::exception_ptr err);
// The error for an HTTP answer other than 200: Temporary for 429 and 5xx, Rejected otherwise.
std::exception_ptr httpStatusErr(int status, std::string_view body);
// The text of an error as the owner sees it ("" for none).
std::string ErrorText(std::exception_ptr err);

// The caller's limit for one provider operation, on the monotonic clock of the client's clock.
struct Ctx {
  base::Instant deadline = base::Instant::max();
  static Ctx Within(const base::Clock& clock, std::chrono::milliseconds limit) {
    return {clock.Monotonic() + limit};
  }
};

class Provider {
 public:
  virtual ~Provider() = default;
  // Cancels an issued invoice; throws ErrCancelNotSupported when the API cannot.
  virtual void Cancel(const Ctx& ctx, const Result& stored, base::Time issued_at, const std::string& reason) = 0;
  virtual Caps caps() const = 0;
  // Logs in afresh whatever token is cached; throws when the account does not work.
  virtual void Check(const Ctx& ctx) = 0;
  // Validates and sends the invoice.
  virtual Result Issue(const Ctx& ctx, const Invoice& inv) = 0;
  // "misa" or "viettel".
  virtual std::string Name() const = 0;
  // The provider's current state of the invoice with this transaction key; throws
  // ErrInvoiceNotFound when it has none (on any error the caller keeps `previous`).
  virtual Result Status(const Ctx& ctx, const std::string& ref, const Result& previous) = 0;
};

// The client of cfg.provider, never contacting it; no http client: one with a 30 s limit. Throws
// ErrProviderNotConfigured when the configuration is not Ready.
std::unique_ptr<Provider> New(std::shared_ptr<platform::HttpClient> hc, const Config& cfg, const base::Clock& clock);

}  // namespace brimvex::einvoice
