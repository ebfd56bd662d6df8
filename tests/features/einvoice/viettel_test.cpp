/*
 * Runs the Viettel e-invoice client against a fake HTTP server and pins both the exact requests it
 * sends and the ending it draws from each reply. ViettelFake seeds a working login and create
 * reply; a test lays one-off replies over them, calls the client and then reads the recorded
 * requests. Endings are compared as one string that starts with ok, rejected, temporary or error.
 * A fake clock supplies the time, so token age and the dates in the forms are exact. The payload
 * builder is also called directly, with no server involved.
 */
#include "features/einvoice/viettel.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "provider_fixture.h"

namespace brimvex::einvoice {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// These paths are relative to the API base. Recorded targets carry the full path, which is why the
// tests filter requests by f.base plus the path.
const char* kLogin = "/auth/login";
// The last segment is the tax_code from viettelConfig, so changing one without the other leaves
// the create call without its registered reply.
const char* kCreate = "/InvoiceAPI/InvoiceWS/createInvoice/0312345678-001";
const char* kSearch = "/InvoiceAPI/InvoiceWS/searchInvoiceByTransactionUuid";
const char* kCancel = "/InvoiceAPI/InvoiceWS/cancelTransactionInvoice";

Config viettelConfig() {
  Config c;
  c.provider = "viettel";
  c.username = "shop";
  c.password = "pw";
  c.tax_code = "0312345678-001";
  c.series = "C26MAB";
  c.template_code = "1/001";
  return c;
}

// A null errorCode together with a filled invoiceNo is what counts as success. transactionID is a
// JSON number, which the client has to turn into text for its Result.
std::string created(const std::string& number) {
  return json{{"errorCode", nullptr},
              {"description", nullptr},
              {"result", {{"invoiceNo", number}, {"transactionID", 1772389800123}, {"reservationCode", "R7"},
                          {"codeOfTax", ""}}}}
      .dump();
}

// Replies set with on stay in force, while those queued with once are used up first. A test that
// queues one failure therefore falls back to these two successes on the next call.
struct ViettelFake : FakeProvider {
  explicit ViettelFake(Config cfg = viettelConfig()) : FakeProvider(std::move(cfg), "/services/einvoiceapplication/api") {
    on(kLogin, 200, R"({"access_token":"tok1","expires_in":3600})");
    on(kCreate, 200, created("C26MAB12"));
  }
  // Folds the result or the thrown error into one string, for example "ok C26MAB12" for the
  // default reply, so a table row can state its expected ending as plain text.
  std::string issue(const Invoice& inv = sampleInvoice()) {
    return outcome([&] { return client->Issue(ctx(), inv); });
  }
};

TEST(ViettelClient, LogsInThenCreatesTheInvoiceWithTheTokenAsACookie) {
  ViettelFake f;
  Result r = f.client->Issue(f.ctx(), sampleInvoice());
  EXPECT_EQ(r.number, "C26MAB12");
  EXPECT_EQ(r.lookup_code, "R7");
  EXPECT_EQ(r.transaction_id, "1772389800123") << "a thirteen-digit JSON number reads as its digits";
  EXPECT_EQ(r.series, "C26MAB");
  EXPECT_EQ(r.template_code, "1/001");

  auto reqs = f.http.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/services/einvoiceapplication/api/auth/login");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  // No token exists before the login, so the cookie header has to read as empty here; the create
  // call below carries the token just received.
  EXPECT_EQ(reqs[0].header("Cookie"), "");
  EXPECT_EQ(reqs[0].body, R"({"username":"shop","password":"pw"})");

  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].target, "/services/einvoiceapplication/api/InvoiceAPI/InvoiceWS/createInvoice/0312345678-001");
  EXPECT_EQ(reqs[1].header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[1].header("Cookie"), "access_token=tok1");
  // Compared as raw text, so key order and number format are part of the check. The amounts tie
  // up: 2 x 25000 + 15000 = 65000, less the discount of 5000 gives 60000. The discount travels as
  // a third item with a positive amount and isIncreaseItem false, not as a negative number.
  // invoiceIssuedDate is Unix time in milliseconds, here 2026-03-01T18:30:00Z.
  EXPECT_EQ(reqs[1].body,
            R"({"generalInvoiceInfo":{"transactionUuid":"BVEX-A0001","invoiceType":"1","templateCode":"1/001",)"
            R"("invoiceSeries":"C26MAB","invoiceIssuedDate":1772389800000,"currencyCode":"VND",)"
            R"("adjustmentType":"1","paymentStatus":true,"cusGetInvoiceRight":true},)"
            R"("buyerInfo":{"buyerLegalName":"Công ty ABC","buyerTaxCode":"0101234567",)"
            R"("buyerAddressLine":"1 Tràng Tiền, Hà Nội","buyerEmail":"ketoan@abc.vn"},)"
            R"("payments":[{"paymentMethodName":"TM/CK"}],"itemInfo":[)"
            R"({"lineNumber":1,"selection":1,"itemName":"Cà phê sữa","unitName":"Ly","quantity":2,)"
            R"("unitPrice":25000,"itemTotalAmountWithoutTax":50000,"taxPercentage":-2,"taxAmount":0},)"
            R"({"lineNumber":2,"selection":1,"itemName":"Trà đào","unitName":"Phần","quantity":1,)"
            R"("unitPrice":15000,"itemTotalAmountWithoutTax":15000,"taxPercentage":-2,"taxAmount":0},)"
            R"({"lineNumber":3,"selection":3,"itemName":"Chiết khấu, khuyến mãi","itemTotalAmountWithoutTax":5000,)"
            R"("taxPercentage":-2,"taxAmount":0,"isIncreaseItem":false}],)"
            R"("summarizeInfo":{"sumOfTotalLineAmountWithoutTax":65000,"discountAmount":5000,)"
            R"("totalAmountWithoutTax":60000,"totalTaxAmount":0,"totalAmountWithTax":60000,)"
            R"("totalAmountWithTaxInWords":"Sáu mươi nghìn đồng"},)"
            R"("taxBreakdowns":[{"taxPercentage":-2,"taxableAmount":60000,"taxAmount":0}]})");
}

// A tax code makes the buyer a company with buyerLegalName; without one, a name or e-mail gives
// buyerName, which is sent even when empty. A blank such as " " counts as no tax code, so the
// guest collapses to buyerNotGetInvoice. Templates starting with 1 or 5 give that digit as the
// type, while "02GTTT" and "A1" both give 2.
TEST(ViettelPayload, SendsTheBuyerItHasAndTheInvoiceTypeOfTheTemplate) {
  struct Case {
    const char* name;
    Buyer buyer;
    std::string templ;
    std::string buyer_json;
    std::string type;
  } cases[] = {
      {"walk-in guest", {" ", "", "", ""}, "1/001", R"({"buyerNotGetInvoice":1})", "1"},
      {"person with e-mail", {"", "Chị Lan", "", "lan@x.vn"}, "02GTTT", R"({"buyerName":"Chị Lan","buyerEmail":"lan@x.vn"})",
       "2"},
      {"person with an e-mail only", {"", "", "", "lan@x.vn"}, "A1", R"({"buyerName":"","buyerEmail":"lan@x.vn"})", "2"},
      {"company without e-mail", {"0101234567", "Công ty ABC", "Hà Nội", ""}, "5/001",
       R"({"buyerLegalName":"Công ty ABC","buyerTaxCode":"0101234567","buyerAddressLine":"Hà Nội"})", "5"},
  };
  for (const auto& c : cases) {
    Invoice inv = sampleInvoice();
    inv.buyer = c.buyer;
    // The sample carries a discount of 5000; dropping it means raising the total to the full
    // 65000, so that lines and total still agree.
    inv.discount = 0;
    inv.total = 65000;
    Config cfg = viettelConfig();
    cfg.template_code = c.templ;
    // ordered_json keeps the keys in the order they were written. Plain json would sort them, and
    // the dump would no longer match the expected buyer text.
    auto body = ordered_json::parse(ViettelPayload(cfg, inv));
    EXPECT_EQ(body["buyerInfo"].dump(), c.buyer_json) << c.name;
    EXPECT_EQ(body["generalInvoiceInfo"]["invoiceType"], c.type) << c.name;
    EXPECT_EQ(body["itemInfo"].size(), 2u) << c.name << ": no discount line without a discount";
    EXPECT_EQ(body["summarizeInfo"]["discountAmount"], 0) << c.name;
  }
}

// Separates the endings a retry can mend (429, 503, a missing number, unreadable data) from
// refusals that need a person. A 401 on create earns exactly one fresh login and one more create,
// so two in a row end as an auth refusal after two calls of both kinds. A 403 is refused at once.
TEST(ViettelClient, EveryAnswerOfTheCreateCallEndsInItsResultOrError) {
  struct Case {
    const char* name;
    // One-off replies in the order they are served. An empty list means the fixture's standing
    // success answers, so "401 once" sees 401 and then C26MAB12.
    std::vector<std::pair<int, std::string>> logins;
    std::vector<std::pair<int, std::string>> create;
    std::string want;
    // The call counts matter as much as the text: a failed login must leave create_calls at 0, and
    // a temporary error must not be retried inside the client.
    size_t login_calls;
    size_t create_calls;
  } cases[] = {
      {"success", {}, {}, "ok C26MAB12", 1, 1},
      {"errorCode empty", {}, {{200, R"({"errorCode":"","result":{"invoiceNo":"C26MAB13"}})"}}, "ok C26MAB13", 1, 1},
      {"401 once: a fresh login", {}, {{401, ""}}, "ok C26MAB12", 2, 2},
      {"401 twice", {}, {{401, ""}, {401, ""}},
       "rejected Nhà cung cấp từ chối đăng nhập (kiểm tra tài khoản/mật khẩu) (auth)", 2, 2},
      {"403 without a new login", {}, {{403, ""}},
       "rejected Nhà cung cấp từ chối đăng nhập (kiểm tra tài khoản/mật khẩu) (auth)", 1, 1},
      {"429", {}, {{429, ""}}, "temporary tạm thời không gửi được: HTTP 429", 1, 1},
      {"503", {}, {{503, ""}}, "temporary tạm thời không gửi được: HTTP 503", 1, 1},
      {"refused", {}, {{200, R"({"errorCode":"INVOICE_SERIES_INVALID","description":"Ký hiệu không đúng"})"}},
       "rejected Ký hiệu không đúng (INVOICE_SERIES_INVALID)", 1, 1},
      {"refused without a description", {}, {{200, R"({"errorCode":"E9","description":null})"}},
       "rejected Viettel từ chối hoá đơn (E9)", 1, 1},
      {"no invoice number", {}, {{200, R"({"errorCode":null,"result":{"invoiceNo":""}})"}},
       "temporary tạm thời không gửi được: Viettel không trả số hoá đơn", 1, 1},
      {"login refused", {{400, R"({"error":"bad credentials"})"}}, {},
       "rejected Viettel từ chối đăng nhập (kiểm tra tài khoản/mật khẩu) (auth)", 1, 0},
      {"login without a token", {{200, R"({"token_type":"bearer"})"}}, {},
       "rejected Viettel không trả mã đăng nhập (auth)", 1, 0},
      {"login busy", {{503, ""}}, {}, "temporary tạm thời không gửi được: HTTP 503", 1, 0},
      {"login 302", {{302, "moved"}}, {}, "rejected Nhà cung cấp từ chối: moved (http_302)", 1, 0},
  };
  for (const auto& c : cases) {
    // A new fake for each row, so neither a cached token nor leftover replies and counts reach the
    // next case.
    ViettelFake f;
    for (const auto& [st, body] : c.logins) f.once(kLogin, st, body);
    for (const auto& [st, body] : c.create) f.once(kCreate, st, body);
    EXPECT_EQ(f.issue(), c.want) << c.name;
    EXPECT_EQ(f.count(kLogin), c.login_calls) << c.name;
    EXPECT_EQ(f.count(kCreate), c.create_calls) << c.name;
  }
  ViettelFake f;
  f.once(kCreate, 200, "not json");
  // Just the start is compared, as the rest of the message after the colon is detail about the
  // unreadable reply.
  EXPECT_TRUE(f.issue().starts_with("temporary tạm thời không gửi được: Viettel trả dữ liệu lạ: ")) << f.issue();
}

// An empty list and a result that is not a list both mean the invoice is unknown to the provider.
// An entry with an empty number is still a find and ends as "ok ", and an errorCode is a refusal
// as it is for create.
TEST(ViettelClient, SearchesByReferenceWithASortedForm) {
  Result prev{"C26MAB12", "R7", "", "", "", ""};
  struct Case {
    const char* name;
    std::string reply;
    std::string want;
  } cases[] = {
      {"found", R"({"errorCode":null,"result":[{"invoiceNo":"C26MAB12","codeOfTax":"CQT1"}]})", "ok C26MAB12"},
      {"found without number", R"({"result":[{"invoiceNo":""}]})", "ok "},
      {"empty list", R"({"errorCode":"","result":[]})", "error einvoice: invoice not found at the provider"},
      {"no list", R"({"result":{"invoiceNo":"X"}})", "error einvoice: invoice not found at the provider"},
      {"refused", R"({"errorCode":"E1","description":"Sai MST"})", "rejected Sai MST (E1)"},
  };
  for (const auto& c : cases) {
    ViettelFake f;
    f.on(kSearch, 200, c.reply);
    EXPECT_EQ(outcome([&] { return f.client->Status(f.ctx(), "BVEX-A 01/x", prev); }), c.want) << c.name;
    // Filtered by path because the login that fetched the token is recorded as well.
    auto reqs = f.http.requests(f.base + kSearch);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[0].header("Cookie"), "access_token=tok1");
    // Keys go out in alphabetical order and values are form-encoded: the space in the reference
    // becomes + and the slash becomes %2F.
    EXPECT_EQ(reqs[0].body, "supplierTaxCode=0312345678-001&transactionUuid=BVEX-A+01%2Fx");
  }
}

// Two dates go into the form: additionalReferenceDate is the clock's present moment and
// strIssueDate is the issue time passed in, both in milliseconds. The second half checks the
// length limit on the reason, which counts bytes but must not split a UTF-8 letter.
TEST(ViettelClient, CancelSendsTheFormAndCutsTheReasonAtALetter) {
  ViettelFake f;
  f.on(kCancel, 200, R"({"errorCode":null,"description":null})");
  f.clock.set(base::ParseRFC3339("2026-03-05T01:00:00Z").value());
  base::Time issued = base::ParseRFC3339("2026-03-01T18:30:00Z").value();
  // The last field, the template, is empty here, so the form falls back to the configured 1/001.
  f.client->Cancel(f.ctx(), {"C26MAB12", "R7", "", "", "C26MAB", ""}, issued, "khách đổi ý");
  auto reqs = f.http.requests(f.base + kCancel);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(reqs[0].body,
            "additionalReferenceDate=1772672400000"
            "&additionalReferenceDesc=Hu%E1%BB%B7+theo+y%C3%AAu+c%E1%BA%A7u%3A+kh%C3%A1ch+%C4%91%E1%BB%95i+%C3%BD"
            "&invoiceNo=C26MAB12&reasonDelete=kh%C3%A1ch+%C4%91%E1%BB%95i+%C3%BD&strIssueDate=1772389800000"
            "&supplierTaxCode=0312345678-001&templateCode=1%2F001");

  // 254 ASCII bytes and then "ệ" (3 bytes): byte 255 falls inside the letter, which is left out whole.
  std::string reason = std::string(254, 'a') + "ệ" + std::string(43, 'b');
  ASSERT_EQ(reason.size(), 300u);
  f.client->Cancel(f.ctx(), {"C26MAB12", "", "", "", "", "9/001"}, issued, reason);
  auto last = f.http.requests(f.base + kCancel).back();
  std::string form = last.body;
  // Reads one value back out of the form. For the last key no & follows, so end is npos and the
  // oversized count makes substr run to the end of the text. Decoding must also turn + back into a
  // space.
  auto field = [&](const std::string& key) {
    size_t at = form.find(key + "=");
    size_t end = form.find('&', at);
    return *base::PercentDecode(form.substr(at + key.size() + 1, end - at - key.size() - 1), true);
  };
  EXPECT_EQ(field("reasonDelete"), std::string(254, 'a'));
  // The reason is cut before the prefix is put in front, so the prefix does not shorten it and
  // this field is longer than 254 bytes.
  EXPECT_EQ(field("additionalReferenceDesc"), "Huỷ theo yêu cầu: " + std::string(254, 'a'));
  EXPECT_EQ(field("templateCode"), "9/001") << "the stored template wins over the configured one";
}

TEST(ViettelClient, CancelRefusalsAndTheInvoiceWithoutNumber) {
  ViettelFake f;
  // Cancel gives nothing back, so an empty Result is returned for outcome to print; a cancel that
  // wrongly passed would show as "ok ".
  EXPECT_EQ(outcome([&] {
              f.client->Cancel(f.ctx(), {}, {}, "khách đổi ý");
              return Result{};
            }),
            "rejected Hoá đơn chưa có số (no_number)");
  // The missing number is noticed before any traffic, login included. This has to be checked
  // before the next Cancel adds requests of its own.
  EXPECT_TRUE(f.http.requests().empty());
  f.on(kCancel, 200, R"({"errorCode":"INVOICE_NOT_FOUND","description":"Không tìm thấy hoá đơn"})");
  EXPECT_EQ(outcome([&] {
              f.client->Cancel(f.ctx(), {"C26MAB12", "", "", "", "", ""}, {}, "khách đổi ý");
              return Result{};
            }),
            "rejected Không tìm thấy hoá đơn (INVOICE_NOT_FOUND)");
  EXPECT_TRUE(f.client->caps().cancel);
  EXPECT_FALSE(f.client->caps().adjust);
}

// The reply grants 3600 seconds, yet the client gives the token up earlier: it is reused at minute
// 49 and replaced at minute 51.
TEST(ViettelClient, KeepsItsTokenFor50MinutesAndCheckAlwaysLogsIn) {
  ViettelFake f;
  f.issue();
  f.clock.advance(std::chrono::minutes(49));
  f.issue();
  EXPECT_EQ(f.count(kLogin), 1u);
  f.clock.advance(std::chrono::minutes(2));
  f.issue();
  EXPECT_EQ(f.count(kLogin), 2u) << "the 51st minute logs in again";
  // The token is brand new at this point, so the third login shows that Check does not use the
  // cached one. A cached token would hide a password that has since become wrong.
  f.client->Check(f.ctx());
  EXPECT_EQ(f.count(kLogin), 3u);
}

// Built without ViettelFake in order to set base_url by hand. Both trailing slashes must go, or
// the login target would hold a run of slashes and miss the registered path.
TEST(ViettelClient, TheLoginAddressFollowsTheBaseAddress) {
  testkit::FakeClock clock;
  testkit::FakeHTTP http;
  http.on("/sandbox/api/auth/login", {200, R"({"access_token":"t"})"});
  Config cfg = viettelConfig();
  cfg.base_url = http.url() + "/sandbox/api//";
  New(nullptr, cfg, clock)->Check(Ctx::Within(clock, std::chrono::seconds(5)));
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].target, "/sandbox/api/auth/login");
}

}  // namespace
}  // namespace brimvex::einvoice
