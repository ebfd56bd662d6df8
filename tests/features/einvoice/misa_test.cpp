/*
 * Drives the MISA client against a fake HTTP provider and checks both sides: the exact requests it
 * sends and how it turns each answer into a result, a rejection or a temporary error. MisaFake
 * holds standing answers for login and publishing, and tests put one-shot answers in front of them
 * or add a status answer. The helper outcome flattens results and exceptions into one string, so
 * tables can compare them. Login counts show when the cached token is reused. Tests that need
 * their own server or a dead address build the client with New instead.
 */
#include "features/einvoice/misa.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "provider_fixture.h"

namespace brimvex::einvoice {
namespace {

using nlohmann::json;

const char* kToken = "/invoice/token";
const char* kPublish = "/invoice/publishing";
const char* kStatus = "/invoice/status";

// A complete configuration, returned by value so that a test can blank or change single fields
// without touching the others.
Config misaConfig() {
  Config c;
  c.provider = "misa";
  c.username = "shop";
  c.password = "pw";
  c.client_id = "CID";
  c.client_secret = "CSECRET";
  c.tax_code = "0312345678";
  c.series = "1C26MAA";
  c.template_code = "1";
  return c;
}

std::string tokenReply(const std::string& token) { return json{{"Success", true}, {"Data", token}}.dump(); }

// Series and template are left empty on purpose, so a result can only get them from the
// configuration. The default reference is the one sampleInvoice carries; an answer for another
// reference does not count as a result.
std::string published(const std::string& number, const std::string& ref = "BVEX-A0001") {
  return json{{"Success", true},
              {"PublishInvoiceResult",
               json::array({{{"RefID", ref}, {"TransactionID", "TX9"}, {"InvNo", number}, {"InvSeries", ""},
                             {"InvTemplateNo", ""}, {"InvoiceCode", "M1-26-XYZ"}}})}}
      .dump();
}

// The standing answers make a plain issue succeed with number 0000012. A test therefore only
// states where it differs, and a different number in its result shows that another answer was
// used.
struct MisaFake : FakeProvider {
  explicit MisaFake(Config cfg = misaConfig()) : FakeProvider(std::move(cfg), "/apis/itg/meinvoice") {
    on(kToken, 200, tokenReply("tok1"));
    on(kPublish, 200, published("0000012"));
  }
  // Gives "ok" and the number on success, or else the kind of failure with its message, such as
  // "rejected Thiếu MST (E1)".
  std::string issue() {
    return outcome([&] { return client->Issue(ctx(), sampleInvoice()); });
  }
};

TEST(MisaClient, LogsInThenPublishesTheInvoiceExactlyAsMisaReadsIt) {
  MisaFake f;
  Result r = f.client->Issue(f.ctx(), sampleInvoice());
  EXPECT_EQ(r.number, "0000012");
  EXPECT_EQ(r.lookup_code, "TX9");
  EXPECT_EQ(r.transaction_id, "TX9");
  EXPECT_EQ(r.tax_code, "M1-26-XYZ");
  EXPECT_EQ(r.series, "1C26MAA") << "an empty series in the answer falls back to the configured one";
  EXPECT_EQ(r.template_code, "1");

  // The order matters: no token is cached in a new client, so login must come first and publishing
  // second, with nothing else sent.
  auto reqs = f.http.requests();
  ASSERT_EQ(reqs.size(), 2u);
  const auto& login = reqs[0];
  EXPECT_EQ(login.method, "POST");
  EXPECT_EQ(login.target, "/apis/itg/meinvoice/invoice/token");
  EXPECT_EQ(login.header("Content-Type"), "application/json");
  EXPECT_EQ(login.header("ClientID"), "CID");
  EXPECT_EQ(login.header("ClientSecret"), "CSECRET");
  // There is no token yet at login, so the secret is sent here in a header. The publishing call
  // below is the reverse: it carries the bearer token and leaves the secret out.
  EXPECT_EQ(login.header("Authorization"), "");
  EXPECT_EQ(login.body, R"({"taxcode":"0312345678","username":"shop","password":"pw"})");

  const auto& pub = reqs[1];
  EXPECT_EQ(pub.method, "POST");
  EXPECT_EQ(pub.target, "/apis/itg/meinvoice/invoice/publishing");
  EXPECT_EQ(pub.header("Content-Type"), "application/json");
  EXPECT_EQ(pub.header("ClientID"), "CID");
  EXPECT_EQ(pub.header("ClientSecret"), "");
  EXPECT_EQ(pub.header("Authorization"), "Bearer tok1");
  // The body is compared as text, so key order and left-out keys count too: the second item has no
  // UnitName at all. The lines add up to 50000 + 15000 = 65000, and minus the discount of 5000 the
  // total is 60000. The discount is also sent as a third line of ItemType 3, with a positive
  // amount.
  EXPECT_EQ(pub.body,
            R"({"SignType":5,"InvoiceData":[{"RefID":"BVEX-A0001","InvSeries":"1C26MAA","InvTemplateNo":"1",)"
            R"("InvDate":"2026-03-02","CurrencyCode":"VND","ExchangeRate":1,"PaymentMethodName":"TM/CK",)"
            R"("IsInvoiceSummary":false,"IsSendEmail":true,"ReceiverName":"Công ty ABC",)"
            R"("ReceiverEmail":"ketoan@abc.vn","BuyerLegalName":"Công ty ABC","BuyerTaxCode":"0101234567",)"
            R"("BuyerAddress":"1 Tràng Tiền, Hà Nội","BuyerEmail":"ketoan@abc.vn","TotalSaleAmountOC":65000,)"
            R"("TotalSaleAmount":65000,"TotalDiscountAmountOC":5000,"TotalDiscountAmount":5000,)"
            R"("TotalAmountWithoutVATOC":60000,"TotalAmountWithoutVAT":60000,"TotalVATAmountOC":0,)"
            R"("TotalVATAmount":0,"TotalAmountOC":60000,"TotalAmount":60000,)"
            R"("TotalAmountInWords":"Sáu mươi nghìn đồng","OriginalInvoiceDetail":[)"
            R"({"ItemType":1,"SortOrder":1,"LineNumber":1,"ItemName":"Cà phê sữa","UnitName":"Ly","Quantity":2,)"
            R"("UnitPrice":25000,"AmountOC":50000,"Amount":50000,"DiscountRate":0,"DiscountAmountOC":0,)"
            R"("DiscountAmount":0,"AmountWithoutVATOC":50000,"AmountWithoutVAT":50000},)"
            R"({"ItemType":1,"SortOrder":2,"LineNumber":2,"ItemName":"Trà đào","Quantity":1,"UnitPrice":15000,)"
            R"("AmountOC":15000,"Amount":15000,"DiscountRate":0,"DiscountAmountOC":0,"DiscountAmount":0,)"
            R"("AmountWithoutVATOC":15000,"AmountWithoutVAT":15000},)"
            R"({"ItemType":3,"SortOrder":3,"LineNumber":3,"ItemName":"Chiết khấu, khuyến mãi","Quantity":0,)"
            R"("UnitPrice":0,"AmountOC":5000,"Amount":5000,"DiscountRate":0,"DiscountAmountOC":0,)"
            R"("DiscountAmount":0,"AmountWithoutVATOC":5000,"AmountWithoutVAT":5000}]}]})");
}

// MISAPayload is called directly here, without a server, because only the content of the body
// matters.
TEST(MisaPayload, SendsOnlyTheBuyerKeysOfTheBuyerAtHand) {
  struct Case {
    const char* name;
    Buyer buyer;
    std::vector<std::string> keys;  // buyer and receiver keys in the order sent
    bool send_email;
  } cases[] = {
      {"walk-in guest", {"", " ", "", ""}, {}, false},
      {"person with e-mail", {"", "Chị Lan", "", "lan@x.vn"},
       {"ReceiverName", "ReceiverEmail", "BuyerFullName", "BuyerEmail"}, true},
      {"company without e-mail", {"0101234567", "Công ty ABC", "Hà Nội", ""},
       {"BuyerLegalName", "BuyerTaxCode", "BuyerAddress"}, false},
  };
  // With a tax code the name goes out as BuyerLegalName, without one as BuyerFullName. The
  // receiver keys and IsSendEmail depend on the e-mail address. A name of only a space counts as
  // empty, so the walk-in guest sends no buyer key.
  for (const auto& c : cases) {
    Invoice inv = sampleInvoice();
    inv.buyer = c.buyer;
    // Discount and total have to change together: without the 5000 discount the total must equal
    // the lines, 50000 + 15000 = 65000.
    inv.discount = 0;
    inv.total = 65000;
    Config cfg = misaConfig();
    cfg.template_code.clear();
    cfg.sign_type = 2;
    json body = json::parse(MISAPayload(cfg, inv));
    EXPECT_EQ(body["SignType"], 2) << c.name;
    // The payload is parsed a second time because plain json sorts its keys by name. Only
    // ordered_json keeps the order in which they were sent, which the key list is compared
    // against.
    auto d = nlohmann::ordered_json::parse(MISAPayload(cfg, inv))["InvoiceData"][0];
    std::vector<std::string> keys;
    for (auto& [k, v] : d.items()) {
      if (k.starts_with("Buyer") || k.starts_with("Receiver")) keys.push_back(k);
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(d["IsSendEmail"], c.send_email) << c.name;
    EXPECT_FALSE(d.contains("InvTemplateNo")) << c.name << ": an empty template is left out";
    EXPECT_EQ(d["OriginalInvoiceDetail"].size(), 2u) << c.name << ": no discount line without a discount";
    EXPECT_EQ(d["TotalDiscountAmount"], 0) << c.name;
  }
}

// Each row gives the answers to one issue, the text it must end in and the number of logins it may
// cost. The split matters to the caller: temporary covers 429, 503 and unusable answers, while
// rejected covers refusals of the account or the invoice.
TEST(MisaClient, EveryAnswerOfThePublishingCallEndsInItsResultOrError) {
  // The call as a whole succeeds and the error sits in the entry for this invoice, so the client
  // must look inside the list and not just at Success.
  const std::string dup = json{{"Success", true},
                               {"PublishInvoiceResult",
                                json::array({{{"RefID", "BVEX-A0001"}, {"ErrorCode", "DuplicateInvoiceRefID"}}})}}
                              .dump();
  // Its number 0000077 differs from the standing 0000012, so seeing it in the result proves that
  // the duplicate was resolved by asking for the status.
  const std::string status77 =
      json{{"Success", true}, {"Data", json::array({{{"RefID", "BVEX-A0001"}, {"InvNo", "0000077"}, {"SendTaxStatus", 1}}})}}
          .dump();
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> logins;  // one-shot login answers, then tok1
    std::vector<std::pair<int, std::string>> publish;  // one-shot publishing answers, then 0000012
    std::string want;
    // This is 1 when the first token is accepted or the login itself fails, as a refused login is
    // not repeated. It is 2 when publishing answers 401, 403 or a token error: the client logs in
    // afresh and tries once more, then gives up.
    size_t login_calls;
  } cases[] = {
      {"success", {}, {}, "ok 0000012", 1},
      {"result list inside a JSON string", {},
       {{200, json{{"Success", true},
                   {"PublishInvoiceResult", json::array({{{"RefID", "BVEX-A0001"}, {"InvNo", "0000042"}}}).dump()}}
                  .dump()}},
       "ok 0000042", 1},
      {"duplicate reads the status", {}, {{200, dup}}, "ok 0000077", 1},
      {"token error once: one fresh login", {},
       {{200, R"({"Success":false,"ErrorCode":"InvalidToken","DescriptionErrorCode":"hết hạn"})"}}, "ok 0000012", 2},
      {"token error twice goes back to the caller", {},
       {{200, R"({"Success":false,"ErrorCode":"TokenExpired","DescriptionErrorCode":"hết hạn"})"},
        {200, R"({"Success":false,"ErrorCode":"TokenExpired","DescriptionErrorCode":"hết hạn"})"}},
       "rejected MISA từ chối đăng nhập: hết hạn (TokenExpired)", 2},
      {"401 once", {}, {{401, ""}}, "ok 0000012", 2},
      {"401 twice", {}, {{401, ""}, {401, ""}},
       "rejected Nhà cung cấp từ chối đăng nhập (kiểm tra tài khoản/mật khẩu) (auth)", 2},
      {"403 twice", {}, {{403, ""}, {403, ""}},
       "rejected Nhà cung cấp từ chối đăng nhập (kiểm tra tài khoản/mật khẩu) (auth)", 2},
      {"429", {}, {{429, ""}}, "temporary tạm thời không gửi được: HTTP 429", 1},
      {"503", {}, {{503, "busy"}}, "temporary tạm thời không gửi được: HTTP 503", 1},
      {"other status", {}, {{400, "  sai dữ liệu "}}, "rejected Nhà cung cấp từ chối: sai dữ liệu (http_400)", 1},
      {"refused with a description", {},
       {{200, R"({"Success":false,"ErrorCode":"InvalidSeries","DescriptionErrorCode":"Ký hiệu sai"})"}},
       "rejected Ký hiệu sai (InvalidSeries)", 1},
      {"refused with an Errors list", {}, {{200, R"({"Success":false,"ErrorCode":"E1","Errors":["Thiếu MST"]})"}},
       "rejected Thiếu MST (E1)", 1},
      {"refused with Errors null", {}, {{200, R"({"Success":false,"ErrorCode":"E2","Errors":null})"}},
       "rejected MISA trả lỗi (E2)", 1},
      {"invoice refused in the result", {},
       {{200, R"({"Success":true,"PublishInvoiceResult":[{"RefID":"BVEX-A0001","ErrorCode":"InvalidTaxCode"}]})"}},
       "rejected MISA từ chối hoá đơn (InvalidTaxCode)", 1},
      {"no result for this reference", {},
       {{200, R"({"Success":true,"PublishInvoiceResult":[{"RefID":"BVEX-OTHER1","InvNo":"1"}]})"}},
       "temporary tạm thời không gửi được: MISA không trả kết quả phát hành", 1},
      {"login with two-factor", {{200, R"({"Success":false,"ErrorCode":"TwoFactorAuthen"})"}}, {},
       "rejected Tài khoản MISA bật xác thực 2 lớp: dùng tài khoản tích hợp riêng không bật 2FA (TwoFactorAuthen)", 1},
      {"login refused in the reply",
       {{200, R"({"Success":false,"ErrorCode":"InvalidUser","DescriptionErrorCode":"Sai tài khoản"})"}}, {},
       "rejected Sai tài khoản (auth)", 1},
      {"login without a token", {{200, R"({"Success":true,"Data":""})"}}, {}, "rejected MISA trả lỗi (auth)", 1},
      {"login 401", {{401, ""}}, {}, "rejected Nhà cung cấp từ chối đăng nhập (kiểm tra tài khoản/mật khẩu) (auth)", 1},
  };
  for (const auto& c : cases) {
    // A new client for each case starts without a token. With a shared one, the token cached by an
    // earlier case would make the login counts wrong.
    MisaFake f;
    // One-shot answers are used up in the order given, after which the standing ones apply. A
    // single 401 is thus followed by a successful publishing, and two of them exhaust the retry.
    for (const auto& [st, body] : c.logins) f.once(kToken, st, body);
    for (const auto& [st, body] : c.publish) f.once(kPublish, st, body);
    f.on(kStatus, 200, status77);
    EXPECT_EQ(f.issue(), c.want) << c.name;
    EXPECT_EQ(f.count(kToken), c.login_calls) << c.name;
  }
  MisaFake f;
  // A page that is not JSON can come with status 200. It says nothing about the invoice, so it
  // counts as temporary; only the fixed start of the message is compared.
  f.once(kPublish, 200, "<html>busy</html>");
  EXPECT_TRUE(f.issue().starts_with("temporary tạm thời không gửi được: MISA trả dữ liệu lạ: ")) << f.issue();
}

// A refusal by the tax authority, SendTaxStatus 3 or 4, must surface as a rejection although the
// call itself succeeded. An empty list is a separate not-found error, so a caller can tell an
// unknown invoice from a refused one.
TEST(MisaClient, StatusAsksByReferenceAndReadsTheTaxAuthoritysVerdict) {
  // The earlier result has a number of its own. The case without a number yet expects "ok " with
  // nothing behind it, so the old number must not be carried into the new result.
  Result prev{"0000001", "L1", "", "", "", ""};
  struct Case {
    const char* name;
    std::string reply;
    std::string want;
  } cases[] = {
      {"numbered", R"({"Success":true,"Data":[{"RefID":"BVEX-A0001","InvNo":"0000005","SendTaxStatus":1}]})",
       "ok 0000005"},
      {"list in a JSON string", R"({"Success":true,"Data":"[{\"RefID\":\"BVEX-A0001\",\"InvNo\":\"0000006\"}]"})",
       "ok 0000006"},
      {"not numbered yet", R"({"Success":true,"Data":[{"RefID":"BVEX-A0001","InvNo":"","SendTaxStatus":0}]})", "ok "},
      {"tax authority refused (3)", R"({"Success":true,"Data":[{"RefID":"BVEX-A0001","SendTaxStatus":3}]})",
       "rejected Cơ quan thuế từ chối hoá đơn — xem trên trang MISA (cqt_rejected)"},
      {"tax authority refused (4)", R"({"Success":true,"Data":[{"RefID":"BVEX-A0001","SendTaxStatus":4}]})",
       "rejected Cơ quan thuế từ chối hoá đơn — xem trên trang MISA (cqt_rejected)"},
      {"unknown reference", R"({"Success":true,"Data":[]})", "error einvoice: invoice not found at the provider"},
      {"refused", R"({"Success":false,"ErrorCode":"X","DescriptionErrorCode":"Lỗi"})", "rejected Lỗi (X)"},
  };
  for (const auto& c : cases) {
    MisaFake f;
    f.on(kStatus, 200, c.reply);
    EXPECT_EQ(outcome([&] { return f.client->Status(f.ctx(), "BVEX-A0001", prev); }), c.want) << c.name;
    // Filtering by path leaves out the login that comes first. Exactly one status request may
    // remain, so none of these answers, refusals included, is asked for again.
    auto reqs = f.http.requests("/apis/itg/meinvoice/invoice/status");
    ASSERT_EQ(reqs.size(), 1u) << c.name;
    EXPECT_EQ(reqs[0].query(), "inputType=2&invoiceCalcu=true&invoiceWithCode=true");
    // The reference is sent as a JSON array even when there is only one.
    EXPECT_EQ(reqs[0].body, R"(["BVEX-A0001"])");
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok1");
  }
}

// The counts build on each other, so the order of steps matters. The fake clock moves the 312
// hours without waiting.
TEST(MisaClient, KeepsItsTokenFor312HoursAndCheckAlwaysLogsIn) {
  MisaFake f;
  f.issue();
  f.clock.advance(std::chrono::hours(311));
  f.issue();
  EXPECT_EQ(f.count(kToken), 1u);
  // This makes 311 + 1 = 312 hours since the login, and at exactly that age the token is no longer
  // used.
  f.clock.advance(std::chrono::hours(1));
  f.issue();
  EXPECT_EQ(f.count(kToken), 2u);
  // Two checks in a row add two logins, 2 + 2 = 4, although a token is still valid: Check is there
  // to try the credentials, which a cached token would not do.
  f.client->Check(f.ctx());
  f.client->Check(f.ctx());
  EXPECT_EQ(f.count(kToken), 4u);
  f.issue();
  EXPECT_EQ(f.count(kToken), 4u) << "the token of Check is kept";
  f.once(kToken, 403, "");
  EXPECT_THROW(f.client->Check(f.ctx()), Rejected);
}

TEST(MisaClient, CallersThatNeedATokenTogetherShareOneLogin) {
  // These are declared before the server because its gate uses them while answering; in reverse
  // order of destruction the server goes first.
  std::mutex mu;
  std::condition_variable cv;
  int started = 0;
  const int kCallers = 4;
  // The login answers only once every caller is under way, so they all ask while it runs.
  auto gate = [&](const testkit::FakeRequest& r) -> std::optional<testkit::FakeReply> {
    // Only the login is held back. Returning nullopt hands the request on to the standing answers
    // set with server.on below.
    if (r.path().ends_with("/invoice/token")) {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return started == kCallers; });
    }
    return std::nullopt;
  };
  testkit::FakeClock clock;
  testkit::FakeHTTP server(gate);
  server.on("/m/invoice/token", {200, tokenReply("tok1")});
  server.on("/m/invoice/publishing", {200, published("0000012")});
  Config cfg = misaConfig();
  cfg.base_url = server.url() + "/m";
  auto client = New(nullptr, cfg, clock);
  std::vector<std::thread> callers;
  std::atomic<int> issued = 0;
  for (int i = 0; i < kCallers; i++) {
    callers.emplace_back([&] {
      {
        // The counter changes under the same mutex the gate waits with, so the gate cannot miss
        // the last increment between its check and going to sleep.
        std::lock_guard lock(mu);
        started++;
      }
      cv.notify_all();
      // Each thread is counted just before it calls Issue. One that gets there after the login has
      // finished finds the kept token, so the result is one login either way. The deadline runs on
      // the fake clock, which this test does not move.
      if (!client->Issue(Ctx::Within(clock, std::chrono::seconds(45)), sampleInvoice()).number.empty()) issued++;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(issued, kCallers);
  // One login serves all four callers, but each of them still publishes its own request.
  EXPECT_EQ(server.requests("/m/invoice/token").size(), 1u);
  EXPECT_EQ(server.requests("/m/invoice/publishing").size(), size_t(kCallers));
}

// Cancel returns nothing, so the lambda adds an empty Result to fit outcome; it is reached only if
// Cancel does not throw. The request list must be empty, which rules out even a login.
TEST(MisaClient, CancelIsNotSupportedAndSendsNothing) {
  MisaFake f;
  EXPECT_EQ(outcome([&] {
              f.client->Cancel(f.ctx(), {"0000012", "", "", "", "1C26MAA", ""}, {}, "khách đổi ý");
              return Result{};
            }),
            "error einvoice: not supported by this provider's API");
  EXPECT_FALSE(f.client->caps().cancel);
  EXPECT_FALSE(f.client->caps().adjust);
  EXPECT_TRUE(f.http.requests().empty());
}

// A total of 1 cannot match the sample's lines. The check has to come before the login, since no
// request at all may be recorded.
TEST(MisaClient, AnInvalidInvoiceIsRefusedWithoutContactingMisa) {
  MisaFake f;
  Invoice inv = sampleInvoice();
  inv.total = 1;
  EXPECT_EQ(outcome([&] { return f.client->Issue(f.ctx(), inv); }), "rejected Tổng tiền không khớp các dòng (total)");
  EXPECT_TRUE(f.http.requests().empty());
}

TEST(MisaClient, ADeadAddressOrAPassedDeadlineIsTemporary) {
  testkit::FakeClock clock;
  Config cfg = misaConfig();
  // A port held without listening: connections to it are refused, and nobody else can take it.
  int held = ::socket(AF_INET, SOCK_STREAM, 0);
  // The address is zeroed, so its port is 0 and bind lets the system pick a free one. That is why
  // getsockname has to read the port back before the URL is built.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(held, reinterpret_cast<sockaddr*>(&a), &len);
  cfg.base_url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  auto client = New(nullptr, cfg, clock);
  // The rest of the message comes from the failed connection, so only the kind of error is
  // compared.
  EXPECT_TRUE(outcome([&] { return client->Issue(Ctx::Within(clock, std::chrono::seconds(5)), sampleInvoice()); })
                  .starts_with("temporary "));
  MisaFake f;
  // The context must be taken before the clock moves, because its deadline counts from when it is
  // made. After 46 seconds it has passed, and the call ends with the deadline message although the
  // fake server would answer.
  Ctx passed = f.ctx();
  f.clock.advance(std::chrono::seconds(46));
  EXPECT_EQ(outcome([&] { return f.client->Issue(passed, sampleInvoice()); }),
            "temporary tạm thời không gửi được: einvoice: call deadline exceeded");
  ::close(held);
}

}  // namespace
}  // namespace brimvex::einvoice
