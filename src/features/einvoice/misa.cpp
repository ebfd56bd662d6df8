/*
 * Issues invoices through MISA's web service and asks for their status. Issue and Status hand a
 * JSON body to authed, which takes a token from login and sends the request through exchange; the
 * Reply that comes back still has to be judged by its caller. The token and its time are kept
 * between calls and guarded by mu_. A refusal found in a reply leaves as Rejected, an answer that
 * cannot be read as Temporary.
 */
#include "features/einvoice/misa.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "features/einvoice/client.h"
#include "features/einvoice/words.h"
#include "platform/http_client.h"

namespace brimvex::einvoice {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr const char* kDefaultBase = "https://api.meinvoice.vn/api/integration/apis/itg/meinvoice";
constexpr auto kTokenLife = std::chrono::hours(312);

// The amount is repeated in the OC and plain fields alike because the invoice is in VND at rate 1,
// and the line states no VAT or discount of its own.
ordered_json line(int64_t pos, int item_type, const std::string& name, const std::string& unit, int64_t qty,
                  int64_t price, int64_t amount) {
  ordered_json l;
  l["ItemType"] = item_type;
  l["SortOrder"] = pos;
  l["LineNumber"] = pos;
  l["ItemName"] = name;
  if (!unit.empty()) l["UnitName"] = unit;
  l["Quantity"] = qty;
  l["UnitPrice"] = price;
  l["AmountOC"] = amount;
  l["Amount"] = amount;
  l["DiscountRate"] = 0;
  l["DiscountAmountOC"] = 0;
  l["DiscountAmount"] = 0;
  l["AmountWithoutVATOC"] = amount;
  l["AmountWithoutVAT"] = amount;
  return l;
}

void putIf(ordered_json& o, const char* key, const std::string& value) {
  if (!value.empty()) o[key] = value;
}

// A list sent as JSON or as a JSON string holding the JSON of the list; nullopt when it is neither.
std::optional<json> decodeList(const json& raw) {
  try {
    json value = raw.is_string() ? json::parse(raw.get<std::string>()) : raw;
    if (!value.is_array()) return std::nullopt;
    // One element that is not an object turns the whole list down, so the code reading the
    // elements can rely on objects.
    for (const auto& el : value) {
      if (!el.is_object()) return std::nullopt;
    }
    return value;
  } catch (const json::exception&) {
    return std::nullopt;  // not a list: the caller reads it as an empty one
  }
}

// The first element made for this reference (an element without one counts as made for it).
const json* pick(const std::optional<json>& list, const std::string& ref) {
  // The returned pointer leads into the caller's list and is good only as long as that list lives.
  if (!list) return nullptr;
  for (const auto& el : *list) {
    std::string r = textOf(el, "RefID");
    if (r.empty() || r == ref) return &el;
  }
  return nullptr;
}

}  // namespace

std::string MISAPayload(const Config& cfg, const Invoice& inv) {
  int64_t subtotal = inv.Subtotal();
  const Buyer& b = inv.buyer;
  ordered_json d;
  d["RefID"] = inv.ref_id;
  d["InvSeries"] = cfg.series;
  putIf(d, "InvTemplateNo", cfg.template_code);
  d["InvDate"] = base::ShopDate(inv.issued_at);
  d["CurrencyCode"] = "VND";
  d["ExchangeRate"] = 1;
  d["PaymentMethodName"] = inv.payment_method;
  d["IsInvoiceSummary"] = false;
  d["IsSendEmail"] = !b.Empty() && !b.email.empty();
  // The name goes to one of two fields: BuyerLegalName when there is a tax code, BuyerFullName
  // when there is none. ReceiverName is sent only along with an email.
  if (!b.Empty()) {
    if (!b.email.empty()) putIf(d, "ReceiverName", b.name);
    putIf(d, "ReceiverEmail", b.email);
    if (!b.tax_code.empty()) putIf(d, "BuyerLegalName", b.name);
    putIf(d, "BuyerTaxCode", b.tax_code);
    putIf(d, "BuyerAddress", b.address);
    if (b.tax_code.empty()) putIf(d, "BuyerFullName", b.name);
    putIf(d, "BuyerEmail", b.email);
  }
  d["TotalSaleAmountOC"] = subtotal;
  d["TotalSaleAmount"] = subtotal;
  d["TotalDiscountAmountOC"] = inv.discount;
  d["TotalDiscountAmount"] = inv.discount;
  d["TotalAmountWithoutVATOC"] = inv.total;
  d["TotalAmountWithoutVAT"] = inv.total;
  d["TotalVATAmountOC"] = 0;
  d["TotalVATAmount"] = 0;
  d["TotalAmountOC"] = inv.total;
  d["TotalAmount"] = inv.total;
  d["TotalAmountInWords"] = AmountInWords(inv.total);
  ordered_json lines = ordered_json::array();
  int64_t pos = 0;
  for (const Line& l : inv.lines) lines.push_back(line(++pos, 1, l.name, l.unit, l.qty, l.unit_price, l.amount));
  // The discount is a last line of type 3 with a positive amount and no quantity or price; after
  // two goods lines it takes position 3.
  if (inv.discount > 0) lines.push_back(line(pos + 1, 3, "Chiết khấu, khuyến mãi", "", 0, 0, inv.discount));
  d["OriginalInvoiceDetail"] = std::move(lines);
  ordered_json body;
  body["SignType"] = cfg.sign_type == 0 ? 5 : cfg.sign_type;
  body["InvoiceData"] = ordered_json::array({std::move(d)});
  return dumpBody(body);
}

struct Misa::Reply {
  bool success = false;
  std::string error_code;
  std::string description;
  json errors;
  json data;
  json published;

  // The refusal of a reply that did not succeed.
  Rejected err() const {
    std::string msg = description;
    if (msg.empty() && !errors.is_null()) {
      std::string raw = errors.dump(-1, ' ', false, json::error_handler_t::replace);
      // An error list such as ["abc"] is shown as abc, and an empty list trims to nothing and so
      // gets the fallback text below.
      msg = std::string(base::TrimASCII(raw, "[]\""));
    }
    if (msg.empty()) msg = "MISA trả lỗi";
    std::string lower = base::LowerASCII(error_code);
    if (lower.find("token") != std::string::npos || lower.find("unauthor") != std::string::npos) {
      return Rejected(error_code, "MISA từ chối đăng nhập: " + msg);
    }
    return Rejected(error_code, msg);
  }
};

Misa::Misa(std::shared_ptr<platform::HttpClient> hc, Config cfg, const base::Clock& clock)
    : cfg_(std::move(cfg)), hc_(std::move(hc)), clock_(clock) {
  if (cfg_.base_url.empty()) cfg_.base_url = kDefaultBase;
  cfg_.base_url = trimSlashes(cfg_.base_url);
  if (cfg_.sign_type == 0) cfg_.sign_type = 5;
}

void Misa::Cancel(const Ctx&, const Result&, base::Time, const std::string&) {
  throw base::Error(ErrCancelNotSupported);
}

Misa::Reply Misa::exchange(const Ctx& ctx, const std::string& path, const std::string& body,
                           std::pair<std::string, std::string> extra) {
  auto res = postTo(*hc_, clock_, ctx, cfg_.base_url + path,
                    {{"Content-Type", "application/json"}, {"ClientID", cfg_.client_id}, std::move(extra)}, body);
  // Thrown outside the try below, so the kind of error httpStatusErr chose is not turned into
  // Temporary.
  if (res.status != 200) std::rethrow_exception(httpStatusErr(res.status, res.body));
  Reply r;
  try {
    json j = json::parse(res.body);
    // A JSON null is let through and leaves the Reply at its defaults, which reads as not
    // successful.
    if (!j.is_object() && !j.is_null()) throw std::runtime_error("the answer is not a JSON object");
    if (j.is_object()) {
      auto text = [&](const char* key) {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return std::string();
        return it->get<std::string>();  // throws for another type
      };
      if (auto it = j.find("Success"); it != j.end() && !it->is_null()) r.success = it->get<bool>();
      r.error_code = text("ErrorCode");
      r.description = text("DescriptionErrorCode");
      r.errors = j.value("Errors", json());
      r.data = j.value("Data", json());
      r.published = j.value("PublishInvoiceResult", json());
    }
  } catch (const std::exception& e) {
    throw Temporary::Because(std::string("MISA trả dữ liệu lạ: ") + e.what());
  }
  return r;
}

std::string Misa::login(const Ctx& ctx, bool force) {
  // The lock is held during the request too, so unforced callers arriving meanwhile wait and then
  // find the new token instead of each logging in.
  std::lock_guard lock(mu_);
  // A forced login passes over a token that is still young by the clock but was refused by the
  // provider.
  if (!force && !token_.empty() && clock_.Now() - token_at_ < kTokenLife) return token_;
  ordered_json body;
  body["taxcode"] = cfg_.tax_code;
  body["username"] = cfg_.username;
  body["password"] = cfg_.password;
  Reply r = exchange(ctx, "/invoice/token", dumpBody(body), {"ClientSecret", cfg_.client_secret});
  if (r.success && r.data.is_string() && !r.data.get<std::string>().empty()) {
    token_ = r.data.get<std::string>();
    token_at_ = clock_.Now();
    return token_;
  }
  if (r.error_code == "TwoFactorAuthen") {
    throw Rejected("TwoFactorAuthen", "Tài khoản MISA bật xác thực 2 lớp: dùng tài khoản tích hợp riêng không bật 2FA");
  }
  throw Rejected("auth", r.err().msg());
}

Misa::Reply Misa::authed(const Ctx& ctx, const std::string& path, const std::string& body) {
  // Two rounds at most: the second logs in anew, and what it returns or throws is final. login
  // stands outside the try, so a refused login ends the call at once and is not repeated.
  for (int attempt = 0;; attempt++) {
    std::string token = login(ctx, attempt > 0);
    try {
      Reply r = exchange(ctx, path, body, {"Authorization", "Bearer " + token});
      bool refused = !r.success && base::LowerASCII(r.error_code).find("token") != std::string::npos;
      if (attempt == 0 && refused) continue;
      return r;
    } catch (const Rejected& e) {
      if (attempt == 0 && e.code() == "auth") continue;  // the token was refused at HTTP level
      throw;
    }
  }
}

Result Misa::resultOf(const std::string& number, const std::string& txn, const std::string& code,
                      const std::string& series, const std::string& templ) const {
  // The transaction id fills both the second and the fourth place; a series or template the answer
  // leaves out comes from the settings.
  return {number, txn, code, txn, series.empty() ? cfg_.series : series, templ.empty() ? cfg_.template_code : templ};
}

Result Misa::Issue(const Ctx& ctx, const Invoice& inv) {
  inv.Validate();
  Reply r = authed(ctx, "/invoice/publishing", MISAPayload(cfg_, inv));
  auto list = decodeList(r.published);
  // A reply marked as failed may still carry an element with the exact error, so it is given up
  // here only when there is no list to read.
  if (!r.success && (!list || list->empty())) throw r.err();
  const json* el = pick(list, inv.ref_id);
  if (!el) throw Temporary::Because("MISA không trả kết quả phát hành");
  std::string code = textOf(*el, "ErrorCode");
  if (!code.empty()) {
    // A duplicate means MISA already knows this reference, for example when the answer to an
    // earlier attempt was lost, so the existing invoice is looked up instead of refusing.
    if (base::LowerASCII(code).find("duplicate") != std::string::npos) return Status(ctx, inv.ref_id, {});
    std::string desc = textOf(*el, "DescriptionErrorCode");
    throw Rejected(code, desc.empty() ? "MISA từ chối hoá đơn" : desc);
  }
  return resultOf(textOf(*el, "InvNo"), textOf(*el, "TransactionID"), textOf(*el, "InvoiceCode"),
                  textOf(*el, "InvSeries"), textOf(*el, "InvTemplateNo"));
}

// The request is a JSON array holding this one reference, and the earlier Result is not used. A
// successful reply without a matching element ends in ErrInvoiceNotFound, apart from the refusals
// that leave as Rejected.
Result Misa::Status(const Ctx& ctx, const std::string& ref, const Result&) {
  Reply r = authed(ctx, "/invoice/status?inputType=2&invoiceCalcu=true&invoiceWithCode=true",
                   dumpBody(ordered_json::array({ref})));
  if (!r.success) throw r.err();
  auto list = decodeList(r.data);
  const json* el = pick(list, ref);
  if (!el) throw base::Error(ErrInvoiceNotFound);
  auto st = el->find("SendTaxStatus");
  // Only the integers 3 and 4 count as refused by the tax office; an absent field or another type
  // goes on to the result.
  if (st != el->end() && st->is_number_integer() && (*st == 3 || *st == 4)) {
    throw Rejected("cqt_rejected", "Cơ quan thuế từ chối hoá đơn — xem trên trang MISA");
  }
  return resultOf(textOf(*el, "InvNo"), textOf(*el, "TransactionID"), textOf(*el, "InvoiceCode"),
                  textOf(*el, "InvSeries"), textOf(*el, "InvTempl"));
}

}  // namespace brimvex::einvoice
