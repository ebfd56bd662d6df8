/*
 * Issues, looks up and cancels invoices through Viettel's web API. Each of the three operations
 * builds a body, sends it through post and reads the answer with Reply, which separates an
 * unreadable answer (Temporary) from a refusal (Rejected). post takes its token from login and, on
 * a 401, logs in again and repeats the call once. The token and its time are the state shared
 * between calls, guarded by a mutex; the addresses are settled in the constructor.
 */
#include "features/einvoice/viettel.h"

#include <nlohmann/json.hpp>

#include "base/fold.h"
#include "features/einvoice/client.h"
#include "features/einvoice/words.h"
#include "platform/http_client.h"

namespace brimvex::einvoice {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr const char* kDefaultHost = "https://api-vinvoice.viettel.vn";
constexpr const char* kDefaultPath = "/services/einvoiceapplication/api";
// How long login reuses a token. One that the server drops sooner is caught by the 401 retry in
// post.
constexpr auto kTokenLife = std::chrono::minutes(50);
// In bytes: letters of three bytes each fit 85 times.
constexpr size_t kReasonMax = 255;
constexpr const char* kForm = "application/x-www-form-urlencoded";

int64_t unixMillis(base::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The reply envelope of the invoice calls; throws Temporary when the answer is not one.
struct Reply {
  // Empty means the call was accepted; ThrowIfRefused looks at nothing else to decide.
  std::string error_code;
  std::string description;
  json result;

  static Reply Parse(const std::string& body) {
    Reply r;
    try {
      json j = json::parse(body);
      // A JSON null is let through and leaves the result null, which Issue and Status treat as no
      // invoice. The exception thrown here is caught just below and becomes a Temporary like any
      // parse error.
      if (!j.is_object() && !j.is_null()) throw std::runtime_error("the answer is not a JSON object");
      r.error_code = textOf(j, "errorCode");
      r.description = textOf(j, "description");
      if (j.is_object()) r.result = j.value("result", json());
    } catch (const std::exception& e) {
      throw Temporary::Because(std::string("Viettel trả dữ liệu lạ: ") + e.what());
    }
    return r;
  }

  void ThrowIfRefused() const {
    if (!error_code.empty()) throw Rejected(error_code, description.empty() ? "Viettel từ chối hoá đơn" : description);
  }
};

}  // namespace

// Uses ordered_json, so the fields are written in the order they are set here.
std::string ViettelPayload(const Config& cfg, const Invoice& inv) {
  ordered_json general;
  general["transactionUuid"] = inv.ref_id;
  // The type is the first digit of the template code: "1/001" gives "1". An empty code, or one
  // starting with 0 or a letter, gives "2".
  char first = cfg.template_code.empty() ? 0 : cfg.template_code[0];
  general["invoiceType"] = (first >= '1' && first <= '9') ? std::string(1, first) : "2";
  general["templateCode"] = cfg.template_code;
  general["invoiceSeries"] = cfg.series;
  general["invoiceIssuedDate"] = unixMillis(inv.issued_at);
  general["currencyCode"] = "VND";
  general["adjustmentType"] = "1";
  general["paymentStatus"] = true;
  general["cusGetInvoiceRight"] = true;

  ordered_json buyer;
  const Buyer& b = inv.buyer;
  // Without buyer data the flag is sent alone, with no empty name fields.
  if (b.Empty()) {
    buyer["buyerNotGetInvoice"] = 1;
  } else {
    // A tax code decides where the name goes: with one it is the legal name, without one it is the
    // buyer's own name.
    if (!b.tax_code.empty()) {
      buyer["buyerLegalName"] = b.name;
      buyer["buyerTaxCode"] = b.tax_code;
    } else {
      buyer["buyerName"] = b.name;
    }
    if (!b.address.empty()) buyer["buyerAddressLine"] = b.address;
    if (!b.email.empty()) buyer["buyerEmail"] = b.email;
  }

  ordered_json items = ordered_json::array();
  int64_t pos = 0;
  for (const Line& l : inv.lines) {
    ordered_json it;
    it["lineNumber"] = ++pos;
    it["selection"] = 1;
    it["itemName"] = l.name;
    it["unitName"] = l.unit.empty() ? "Phần" : l.unit;
    it["quantity"] = l.qty;
    it["unitPrice"] = l.unit_price;
    it["itemTotalAmountWithoutTax"] = l.amount;
    it["taxPercentage"] = -2;
    it["taxAmount"] = 0;
    items.push_back(std::move(it));
  }
  // The discount is a line of its own after the goods, so with three goods lines it is number 4.
  // Its amount is positive; isIncreaseItem set to false marks it as a reduction.
  if (inv.discount > 0) {
    ordered_json it;
    it["lineNumber"] = pos + 1;
    it["selection"] = 3;
    it["itemName"] = "Chiết khấu, khuyến mãi";
    it["itemTotalAmountWithoutTax"] = inv.discount;
    it["taxPercentage"] = -2;
    it["taxAmount"] = 0;
    it["isIncreaseItem"] = false;
    items.push_back(std::move(it));
  }

  ordered_json sum;
  sum["sumOfTotalLineAmountWithoutTax"] = inv.Subtotal();
  sum["discountAmount"] = inv.discount;
  sum["totalAmountWithoutTax"] = inv.total;
  sum["totalTaxAmount"] = 0;
  // The same figure as without tax, since every line above carries a tax amount of zero.
  sum["totalAmountWithTax"] = inv.total;
  sum["totalAmountWithTaxInWords"] = AmountInWords(inv.total);

  ordered_json tax;
  tax["taxPercentage"] = -2;
  tax["taxableAmount"] = inv.total;
  tax["taxAmount"] = 0;

  ordered_json body;
  body["generalInvoiceInfo"] = std::move(general);
  body["buyerInfo"] = std::move(buyer);
  body["payments"] = ordered_json::array({ordered_json{{"paymentMethodName", inv.payment_method}}});
  body["itemInfo"] = std::move(items);
  body["summarizeInfo"] = std::move(sum);
  body["taxBreakdowns"] = ordered_json::array({std::move(tax)});
  return dumpBody(body);
}

// The default is filled in and slashes are trimmed before the comparison, so the built-in address
// is recognised even when typed with a slash at the end. Its login lies directly under the host,
// without the API path; for another address the login path is added to the whole base.
Viettel::Viettel(std::shared_ptr<platform::HttpClient> hc, Config cfg, const base::Clock& clock)
    : cfg_(std::move(cfg)), hc_(std::move(hc)), clock_(clock) {
  const std::string builtin = std::string(kDefaultHost) + kDefaultPath;
  if (cfg_.base_url.empty()) cfg_.base_url = builtin;
  cfg_.base_url = trimSlashes(cfg_.base_url);
  if (cfg_.auth_url.empty()) {
    cfg_.auth_url = (cfg_.base_url == builtin ? std::string(kDefaultHost) : cfg_.base_url) + "/auth/login";
  }
}

// Gives the cached token while it is young enough, unless force is set. The lock is held during
// the request too, so callers arriving together wait and can reuse the new token instead of each
// logging in.
std::string Viettel::login(const Ctx& ctx, bool force) {
  std::lock_guard lock(mu_);
  if (!force && !token_.empty() && clock_.Now() - token_at_ < kTokenLife) return token_;
  ordered_json body;
  body["username"] = cfg_.username;
  body["password"] = cfg_.password;
  auto res = postTo(*hc_, clock_, ctx, cfg_.auth_url, {{"Content-Type", "application/json"}}, dumpBody(body));
  if (res.status == 200) {
    std::string token;
    try {
      token = textOf(json::parse(res.body), "access_token");
    } catch (const json::exception&) {
      token.clear();  // an unreadable answer is an answer without a token
    }
    if (token.empty()) throw Rejected("auth", "Viettel không trả mã đăng nhập");
    // Stored only once a token has really arrived, together with its time, so the pair always
    // belongs to one login.
    token_ = token;
    token_at_ = clock_.Now();
    return token_;
  }
  // These statuses are reported as a refused account. 429 is kept out, or too many requests would
  // be shown to the owner as a wrong password.
  if (res.status >= 400 && res.status <= 499 && res.status != 429) {
    throw Rejected("auth", "Viettel từ chối đăng nhập (kiểm tra tài khoản/mật khẩu)");
  }
  std::rethrow_exception(httpStatusErr(res.status, res.body));
}

std::string Viettel::post(const Ctx& ctx, const std::string& path, const std::string& type, const std::string& body) {
  for (int attempt = 0;; attempt++) {
    std::string token = login(ctx, attempt > 0);
    auto res = postTo(*hc_, clock_, ctx, cfg_.base_url + path,
                      {{"Content-Type", type}, {"Cookie", "access_token=" + token}}, body);
    // Only the first 401 leads to another round, with a forced login. A second one falls through
    // to the error below, so the loop runs at most twice.
    if (res.status == 401 && attempt == 0) continue;
    if (res.status == 200) return res.body;
    std::rethrow_exception(httpStatusErr(res.status, res.body));
  }
}

namespace {

// Filled by position, in the order orderCancel also uses: number, lookup code, tax code,
// transaction id, series, template. The last two come from the settings, not from the reply.
Result resultOf(const json& inv, const Config& cfg) {
  return {textOf(inv, "invoiceNo"),     textOf(inv, "reservationCode"), textOf(inv, "codeOfTax"),
          textOf(inv, "transactionID"), cfg.series,                     cfg.template_code};
}

}  // namespace

Result Viettel::Issue(const Ctx& ctx, const Invoice& inv) {
  // An invalid invoice is stopped here, before any login or request.
  inv.Validate();
  std::string path = "/InvoiceAPI/InvoiceWS/createInvoice/" + platform::EscapePathSegment(cfg_.tax_code);
  Reply r = Reply::Parse(post(ctx, path, "application/json", ViettelPayload(cfg_, inv)));
  r.ThrowIfRefused();
  if (r.result.is_object() && !textOf(r.result, "invoiceNo").empty()) return resultOf(r.result, cfg_);
  // Without a number it is unknown whether the invoice was issued, so this is no refusal. Status
  // can settle it, as it searches by the ref_id sent as transactionUuid.
  throw Temporary::Because("Viettel không trả số hoá đơn");
}

// The reference alone identifies the invoice, so the stored result is not used.
Result Viettel::Status(const Ctx& ctx, const std::string& ref, const Result&) {
  std::string body = platform::FormEncode({{"supplierTaxCode", cfg_.tax_code}, {"transactionUuid", ref}});
  Reply r = Reply::Parse(post(ctx, "/InvoiceAPI/InvoiceWS/searchInvoiceByTransactionUuid", kForm, body));
  r.ThrowIfRefused();
  // An empty list or a result of another shape means not found; otherwise the first entry is
  // taken.
  if (!r.result.is_array() || r.result.empty() || !r.result[0].is_object()) throw base::Error(ErrInvoiceNotFound);
  return resultOf(r.result[0], cfg_);
}

void Viettel::Cancel(const Ctx& ctx, const Result& stored, base::Time issued_at, const std::string& reason) {
  // The call names the invoice by its number, so without one nothing is sent.
  if (stored.number.empty()) throw Rejected("no_number", "Hoá đơn chưa có số");
  // Cut at a character boundary: half a Vietnamese letter would make the form invalid UTF-8.
  std::string why(base::CutBytes(reason, kReasonMax));
  // orderCancel passes no template code, in which case the configured one is used. Both dates go
  // out as milliseconds since the epoch, written as text.
  std::string body = platform::FormEncode({
      {"supplierTaxCode", cfg_.tax_code},
      {"templateCode", stored.template_code.empty() ? cfg_.template_code : stored.template_code},
      {"invoiceNo", stored.number},
      {"strIssueDate", std::to_string(unixMillis(issued_at))},
      {"additionalReferenceDesc", "Huỷ theo yêu cầu: " + why},
      {"additionalReferenceDate", std::to_string(unixMillis(clock_.Now()))},
      {"reasonDelete", why},
  });
  Reply r = Reply::Parse(post(ctx, "/InvoiceAPI/InvoiceWS/cancelTransactionInvoice", kForm, body));
  r.ThrowIfRefused();
}

}  // namespace brimvex::einvoice
