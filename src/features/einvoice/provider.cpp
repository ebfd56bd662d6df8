/*
 * Checks invoices and configurations, builds the client for the configured provider and sorts
 * failures into those worth retrying and those that are not. Errors are handled as exception
 * pointers: the helpers rethrow one to learn its type and follow its causes outward to inward, and
 * IsKind and IsTemporary decide over that whole chain. httpStatusErr feeds the same scheme by
 * turning an HTTP status into a Temporary or a Rejected.
 */
#include "features/einvoice/provider.h"

#include "base/fold.h"
#include "features/einvoice/misa.h"
#include "features/einvoice/viettel.h"
#include "platform/http_client.h"

namespace brimvex::einvoice {

// These ids are the strings Ready and New compare with, so adding a provider means changing those
// two as well as both maps.
const std::map<std::string, std::string> ProviderNames = {
    {"misa", "MISA meInvoice"},
    {"viettel", "Viettel S-Invoice"},
};

const std::map<std::string, std::string> LookupPages = {
    {"misa", "https://www.meinvoice.vn/tra-cuu"},
    {"viettel", "https://vinvoice.viettel.vn/utilities/invoice-search"},
};

const char* const kTaxPortal = "https://hoadondientu.gdt.gov.vn";

// Joining before trimming means fields holding only spaces count as empty too.
bool Buyer::Empty() const { return base::TrimSpace(tax_code + name + address + email).empty(); }

int64_t Invoice::Subtotal() const {
  int64_t sum = 0;
  for (const Line& l : lines) sum += l.amount;
  return sum;
}

void Invoice::Validate() const {
  // size() counts bytes, not characters.
  if (ref_id.size() < 10 || ref_id.size() > 36) throw Rejected("ref", "Mã tham chiếu hoá đơn không hợp lệ");
  if (lines.empty()) throw Rejected("empty", "Hoá đơn không có món");
  // Lines of 30000 and 20000 with a discount of 5000 need a total of exactly 45000. A discount
  // above the subtotal is refused even when the sum agrees, because the total would be negative.
  if (discount < 0 || total != Subtotal() - discount || total < 0) {
    throw Rejected("total", "Tổng tiền không khớp các dòng");
  }
  if (!buyer.tax_code.empty() && (base::TrimSpace(buyer.name).empty() || base::TrimSpace(buyer.address).empty())) {
    throw Rejected("buyer", "Có MST người mua thì cần tên đơn vị và địa chỉ");
  }
}

std::string Config::Lookup() const {
  if (!lookup_url.empty()) return lookup_url;
  auto it = LookupPages.find(provider);
  return it != LookupPages.end() ? it->second : kTaxPortal;
}

bool Config::Ready() const {
  if (tax_code.empty() || series.empty() || username.empty() || password.empty()) return false;
  if (provider == "misa") return !client_id.empty() && !client_secret.empty();
  if (provider == "viettel") return !template_code.empty();
  return false;
}

// With a code, what() reads "msg (code)", while msg() keeps the bare text. The base is built
// before the members, so it reads both strings before they are moved.
Rejected::Rejected(std::string code, std::string msg)
    : std::runtime_error(code.empty() ? msg : msg + " (" + code + ")"), code_(std::move(code)), msg_(std::move(msg)) {}

// ErrorText runs before `cause` is moved into the member, since the base is initialized first.
Temporary::Temporary(std::exception_ptr cause)
    : std::runtime_error("tạm thời không gửi được: " + ErrorText(cause)), cause_(std::move(cause)) {}

Temporary Temporary::Because(const std::string& text) {
  return Temporary(std::make_exception_ptr(std::runtime_error(text)));
}

namespace {

// The cause the error wraps; none when it wraps nothing (the end of the chain).
std::exception_ptr causeOf(std::exception_ptr err) {
  try {
    std::rethrow_exception(err);
  } catch (const Temporary& t) {
    return t.cause();
  } catch (const std::nested_exception& n) {
    return n.nested_ptr();
  } catch (...) {
    return nullptr;
  }
}

// The error and every cause it wraps, outermost first.
std::vector<std::exception_ptr> chain(std::exception_ptr err) {
  // A null error gives an empty list. A Temporary around an HttpError gives two entries, the
  // Temporary first.
  std::vector<std::exception_ptr> out;
  for (; err; err = causeOf(err)) out.push_back(err);
  return out;
}

// Whether the error is a T that passes the test; an error of another type is not.
template <class T, class Test>
bool matches(std::exception_ptr err, Test test) {
  try {
    std::rethrow_exception(err);
  } catch (const T& e) {
    return test(e);
  } catch (...) {
    return false;
  }
}

template <class T>
bool holds(std::exception_ptr err) {
  return matches<T>(err, [](const T&) { return true; });
}

}  // namespace

bool IsKind(std::exception_ptr err, const base::ErrorKind& kind) {
  for (const auto& e : chain(err))
    if (matches<base::Error>(e, [&](const base::Error& b) { return b.Is(kind); })) return true;
  return false;
}

bool IsTemporary(std::exception_ptr err) {
  auto errs = chain(err);
  if (errs.empty()) return false;
  // A Temporary anywhere wins over a Rejected it wraps.
  for (const auto& e : errs) {
    if (holds<Temporary>(e)) return true;
  }
  // Tested before HttpError, so a refusal that wraps a transport error is still final.
  for (const auto& e : errs) {
    if (holds<Rejected>(e)) return false;
  }
  for (const auto& e : errs) {
    if (holds<platform::HttpError>(e)) return true;
  }
  // Of what remains only a passed deadline is retried; an error of unknown type counts as
  // permanent.
  return IsKind(err, ErrDeadline);
}

std::exception_ptr httpStatusErr(int status, std::string_view body) {
  // A 503 becomes a Temporary reading "HTTP 503", and the body is dropped.
  if (status == 429 || status >= 500) {
    return std::make_exception_ptr(Temporary::Because("HTTP " + std::to_string(status)));
  }
  if (status == 401 || status == 403) {
    return std::make_exception_ptr(Rejected("auth", "Nhà cung cấp từ chối đăng nhập (kiểm tra tài khoản/mật khẩu)"));
  }
  // The cut at 300 bytes can split a multi-byte character, so the excerpt passes through ValidUTF8
  // before it joins the message. A 404 gets the code "http_404".
  std::string excerpt(base::TrimSpace(body.substr(0, 300)));
  return std::make_exception_ptr(
      Rejected("http_" + std::to_string(status), "Nhà cung cấp từ chối: " + base::ValidUTF8(excerpt)));
}

std::string ErrorText(std::exception_ptr err) {
  if (!err) return "";
  try {
    std::rethrow_exception(err);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::unique_ptr<Provider> New(std::shared_ptr<platform::HttpClient> hc, const Config& cfg, const base::Clock& clock) {
  if (!hc) hc = platform::NewCurlClient();
  if (!cfg.Ready()) throw base::Error(ErrProviderNotConfigured);
  if (cfg.provider == "misa") return std::make_unique<Misa>(std::move(hc), cfg, clock);
  // Ready has already refused every id but the two known ones, so what is not "misa" here is
  // "viettel".
  return std::make_unique<Viettel>(std::move(hc), cfg, clock);
}

}  // namespace brimvex::einvoice
