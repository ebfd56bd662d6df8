// The bank webhooks on the public table (over a loopback listener standing in for the tunnel) and
// the owner's bank routes on the shop network.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "features/display/registry.h"
#include "features/bank/routes.h"
#include "base/crypto.h"
#include "base/text.h"
#include "features/bills/orders.h"
#include "features/settings/secrets.h"
#include "testkit/recording_notices.h"
#include "testkit/signin_fixture.h"

namespace brimvex::bank {
namespace {

using nlohmann::json;
using testkit::Reply;

// Runs two ways in: call() goes to the shop network, while hook() goes through a real loopback
// listener that serves only the public handler. Both share one store and one clock, so a webhook's
// effect can be read back through the owner's routes.
struct BankServer : testkit::SigninServer {
  std::string owner, cashier;
  int64_t ownerID = 0, coffee = 0;
  std::shared_ptr<testkit::RecordingNotices> notices = std::make_shared<testkit::RecordingNotices>();
  std::unique_ptr<http::HttpServer> tunnel;
  std::thread tunnelThread;

  BankServer() {
    ownerID = addStaff("Chủ", "owner", "4058");
    owner = login(ownerID, "4058").token();
    cashier = login(addStaff("Lan", "cashier", "5384"), "5384").token();
    srv->notices = notices;
    // The webhook path has to carry this shop id, and the addresses shown to the owner are built
    // from this relay address.
    srv->state<bank::RelayView>().info = [] { return OnlineInfo{true, "online", "https://relay.example", "shop1"}; };
    // Port 0 lets the system choose a free port, which hook() reads back. Serve blocks, so it
    // needs its own thread.
    tunnel = http::HttpServer::Listen("127.0.0.1:0", srv->publicHandler(), server::Server::publicOptions());
    tunnelThread = std::thread([this] { tunnel->Serve(); });
    st.Sql("INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'none')");
    coffee = st.Insert("INSERT INTO items(category_id, name, price) VALUES(1, 'Cà phê', 25000)");
  }
  ~BankServer() {
    // The order matters: Shutdown lets Serve return, only then can the thread be joined, and a
    // thread still joinable at destruction would end the process. Background work is waited for
    // before the members it may use are destroyed.
    tunnel->Shutdown(std::chrono::seconds(5));
    tunnelThread.join();
    srv->WaitBackground();
  }
  void set(const std::string& key, const std::string& value) {
    st->Write([&](db::Tx& tx) { settings::setSecretSetting(tx, key, value); });
  }
  // An open bill of n coffees; its code.
  std::pair<int64_t, std::string> bill(int n) {
    int64_t id = call("POST", "/api/orders", {{"table_id", 0}}, cashier).json()["id"];
    call("POST", "/api/orders/" + std::to_string(id) + "/items", {{"item_id", coffee}, {"qty", n}}, cashier);
    return {id, st.Text("SELECT code FROM orders WHERE id=" + std::to_string(id))};
  }
  // The body is sent as raw text because a signature covers exact bytes. The headers are complete
  // lines, each ending in CRLF.
  Reply hook(const std::string& provider, const std::string& body, const std::string& headers,
             const std::string& shop = "shop1") {
    return testkit::httpCall(tunnel->Port(), "POST", "/hook/" + shop + "/" + provider, body, "",
                             {"application/json", headers, {}});
  }
  // Seconds on the test clock, the one the server judges timestamps by.
  int64_t unix() { return std::chrono::duration_cast<std::chrono::seconds>(clock.Now().time_since_epoch()).count(); }
  // The signature is HMAC-SHA256 over "timestamp.body", written in hex. It is turned to upper case
  // so that the tests also need the server to accept hex in either case.
  std::string sepaySigned(const std::string& body, int64_t at, const std::string& secret = "s3cret") {
    std::string stamp = std::to_string(at);
    std::string sig = base::Hex(base::HmacSha256(secret, stamp + "." + body));
    for (auto& c : sig) c = char(std::toupper(c));
    return "X-Sepay-Timestamp: " + stamp + "\r\nX-Sepay-Signature: sha256=" + sig + "\r\n";
  }
  // Takes the text to sign separately from the text to send, because this signature covers a
  // canonical form of the JSON. The stamp is in milliseconds, unlike the SePay one.
  std::string cassoSigned(const std::string& signedBody, int64_t ms, const std::string& key = "ck") {
    std::string stamp = std::to_string(ms);
    return "X-Casso-Signature: v1=" + base::Hex(base::HmacSha512(key, stamp + "." + signedBody)) + ", t=" + stamp +
           "\r\n";
  }
  std::string status(const Reply& r) {
    auto at = r.head.find("X-Brimvex-Bank-Status: ");
    // 23 is the length of the header name with its colon and space. The value runs from there to
    // the end of that line.
    return at == std::string::npos ? "" : r.head.substr(at + 23, r.head.find("\r\n", at) - at - 23);
  }
};

// The id and amount go in unquoted, so "50000.00" reaches the server as a number with decimals.
// The memo is not escaped and must hold no quote or backslash.
std::string sepayBody(const std::string& id, const std::string& amount, const std::string& memo,
                      const std::string& type = "in") {
  return R"({"id":)" + id + R"(,"gateway":"VCB","transactionDate":"2026-03-02 09:00:00","accountNumber":"0123",)"
         R"("code":null,"content":")" + memo + R"(","transferType":")" + type +
         R"(","description":"","transferAmount":)" + amount + R"(,"referenceCode":"FT1"})";
}

TEST(BankWebhooks, ASignedSepayTransferPaysTheBillWithTheTillsFollowUp) {
  BankServer s;
  s.set("bank_sepay_secret", "s3cret");
  auto [bill, code] = s.bill(2);
  // The till is showing this bill's QR when the money arrives, so its screen has to change to the
  // thanks phase with "bank" as the method.
  s.srv->state<display::Displays>().setState("till-1", display::displayState{bill, "pay", "vietqr", 0, s.clock.Now()});
  s.record();
  std::string body = sepayBody("101", "50000.00", "TT " + code);
  // The stamp is 89999 seconds old and accepted; the next test has one of 90001 seconds refused.
  // The boundary therefore lies at about 25 hours.
  Reply r = s.hook("sepay", body, s.sepaySigned(body, s.unix() - 89999));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "{\"success\":true}\n");
  EXPECT_EQ(s.status(r), "matched");
  EXPECT_EQ(s.st.Text("SELECT status FROM orders WHERE id=" + std::to_string(bill)), "paid");
  display::displayState shown = s.srv->state<display::Displays>().state("till-1");
  EXPECT_EQ(shown.phase + "/" + shown.method, "thanks/bank");
  // The print result is published from background work, so the events are read only after that has
  // finished.
  s.srv->WaitBackground();
  std::vector<std::string> seen = s.published();
  std::vector<std::string> want = {"order_paid", "bank_paid", "transfers", "print_result"};
  std::vector<std::string> got;
  // Other events may be published in between. The filter drops them and keeps the order of the
  // four that matter: the bill is paid before the bank notice, and printing comes last.
  for (const auto& t : seen)
    if (std::find(want.begin(), want.end(), t) != want.end()) got.push_back(t);
  EXPECT_EQ(got, want);
  json job = s.call("GET", "/api/orders/" + std::to_string(bill) + "/print-status", nullptr, s.cashier).json();
  EXPECT_EQ(job["no_printer"], true);
  EXPECT_EQ(job["bank"], true);

  // The provider's retry changes nothing.
  Reply again = s.hook("sepay", body, s.sepaySigned(body, s.unix()));
  EXPECT_EQ(s.status(again), "duplicate");
  EXPECT_EQ(s.notices->notices().size(), 0u);
}

TEST(BankWebhooks, SepayAnswers) {
  BankServer s;
  auto [bill, code] = s.bill(2);
  std::string body = sepayBody("7", "50000", code);
  // No credential at all: refused, and three refusals from one address leave one audit row.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.hook("sepay", body, "").status, 401);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='bank_auto' AND detail LIKE '%webhook_refused%'"), 1);

  s.set("bank_sepay_key", "k-123");
  s.set("bank_sepay_secret", "s3cret");
  // Nested 100000 levels deep. Without a credential it gets a 401 like any other body; with a
  // valid signature it must end as a bad payload and not exhaust the stack.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The row with the API key sends the correct key and is still refused: once a secret is set,
  // only a signature counts. The outgoing transfer is answered with success but stores nothing,
  // which the count of zero rows below relies on.
  struct Case {
    std::string name, provider, body, headers, shop;
    int status;
    std::string answer;
  } cases[] = {
      {"another shop", "sepay", body, s.sepaySigned(body, s.unix()), "shop2", 404, "404 page not found"},
      {"api key while a secret is set", "sepay", body, "Authorization: Apikey k-123\r\n", "shop1", 401,
       R"({"success":false,"message":"Unauthorized"})"},
      {"stale timestamp", "sepay", body, s.sepaySigned(body, s.unix() - 90001), "shop1", 401,
       R"({"success":false,"message":"Unauthorized"})"},
      {"deep nesting unauthenticated", "sepay", deep, "", "shop1", 401, R"({"success":false,"message":"Unauthorized"})"},
      {"deep nesting signed", "sepay", deep, s.sepaySigned(deep, s.unix()), "shop1", 400,
       R"({"success":false,"message":"bad payload"})"},
      {"no id", "sepay", R"({"transferAmount":5})", s.sepaySigned(R"({"transferAmount":5})", s.unix()), "shop1", 400,
       R"({"success":false,"message":"bad payload"})"},
      {"money out", "sepay", sepayBody("8", "50000", code, "out"),
       s.sepaySigned(sepayBody("8", "50000", code, "out"), s.unix()), "shop1", 200, R"({"success":true})"},
  };
  for (const auto& c : cases) {
    Reply r = s.hook(c.provider, c.body, c.headers, c.shop);
    EXPECT_EQ(r.status, c.status) << c.name;
    // The answers end in a newline, which is trimmed before comparing.
    EXPECT_EQ(std::string(base::TrimASCII(r.body)), c.answer) << c.name;
  }
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM bank_txns"), 0);
  // The shop network has no webhook.
  EXPECT_EQ(s.call("POST", "/hook/shop1/sepay", json::parse(body)).status, 404);
}

TEST(BankWebhooks, CassoSignatureOverTheCanonicalBody) {
  BankServer s;
  s.set("bank_casso_secret", "ck");
  s.set("bank_casso_token", "old-token");
  auto [bill, code] = s.bill(2);
  int64_t ms = s.unix() * 1000;
  // The canonical form has its keys sorted at both levels and no spaces: data before error, and
  // amount, description, id inside. The body actually sent has another order and extra spaces, so
  // the server has to rebuild this text before checking the signature.
  std::string canonical = R"({"data":{"amount":50000,"description":"TT )" + code + R"(","id":55},"error":0})";
  std::string sent = R"({ "error": 0, "data": { "id": 55, "description": "TT )" + code + R"(", "amount": 50000 } })";
  // The same body with a number written another way no longer matches its signature.
  std::string rewritten = R"({"error":0,"data":{"id":55,"description":"x","amount":50000.0}})";
  EXPECT_EQ(s.hook("casso", rewritten, s.cassoSigned(R"({"data":{"amount":50000,"description":"x","id":55},"error":0})", ms)).status, 401);
  // With a checksum key set, the old token alone is not enough.
  EXPECT_EQ(s.hook("casso", sent, "Secure-Token: old-token\r\n").status, 401);
  Reply r = s.hook("casso", sent, s.cassoSigned(canonical, ms));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(s.status(r), "matched");
  EXPECT_EQ(s.st.Text("SELECT status FROM orders WHERE id=" + std::to_string(bill)), "paid");
}

TEST(BankWebhooks, CassoTokenListsAndTheUnmatchedNotice) {
  BankServer s;
  s.set("bank_casso_token", "old-token");
  // Three entries in one call: a string amount with a fraction, an entry without an id, and a zero
  // amount. Only the first can become a waiting transfer, and "20000.9" is cut to 20000, not
  // rounded up.
  std::string body = R"({"error":0,"data":[{"id":1,"amount":"20000.9","description":"nap <tien>"},{"amount":5},)"
                     R"({"id":2,"amount":0}]})";
  Reply r = s.hook("casso", body, "Secure-Token: old-token\r\n");
  ASSERT_EQ(r.status, 200) << r.body;
  // One header answers for the whole list. It says "ignored" here although the first entry was
  // stored as unmatched, so it cannot be read as the result of each entry.
  EXPECT_EQ(s.status(r), "ignored");
  EXPECT_EQ(s.count("SELECT amount FROM bank_txns WHERE txn_id='1'"), 20000);
  auto n = s.notices->notices();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].kind, "bank_unmatched");
  // The reference is the row id in bank_txns, not the provider's transfer id.
  EXPECT_EQ(n[0].ref, std::to_string(s.count("SELECT id FROM bank_txns WHERE txn_id='1'")));
  // The memo comes from whoever sent the money, so its angle brackets are escaped while the
  // notice's own bold tag stays.
  EXPECT_EQ(n[0].text, "<b>Tiền về chưa khớp</b>: 20.000đ\nNội dung: nap &lt;tien&gt;\n"
                       "Nội dung chuyển khoản không có mã hoá đơn");
}

TEST(BankRoutes, SettingsAreMaskedCheckedWholeAndAudited) {
  BankServer s;
  s.set("bank_sepay_key", "0123456789");
  s.set("bank_casso_token", "abc");
  json view = s.call("GET", "/api/bank", nullptr, s.owner).json();
  // Ten characters show their last four. The three-character token below shows dots alone, since
  // four visible characters would give it away whole, and an unset key is an empty string.
  EXPECT_EQ(view["sepay_key"], "\u2022\u2022\u2022\u20226789");
  EXPECT_EQ(view["casso_token"], "\u2022\u2022\u2022\u2022");
  EXPECT_EQ(view["sepay_secret"], "");
  EXPECT_EQ(view["sepay_url"], "https://relay.example/hook/shop1/sepay");
  EXPECT_EQ(view["online_status"], "online");

  // One key too long: nothing at all is stored.
  Reply bad = s.call("PUT", "/api/bank", {{"sepay_secret", "new"}, {"casso_secret", std::string(257, 'x')}}, s.owner);
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.message(), "Khoá quá dài");
  EXPECT_EQ(s.call("GET", "/api/bank", nullptr, s.owner).json()["sepay_secret"], "");

  // A number in place of text clears that key, spaces around a key are trimmed, and a key left out
  // of the request keeps its value, as casso_token does.
  Reply ok = s.call("PUT", "/api/bank", {{"sepay_key", 5}, {"casso_api_key", " key-casso-999 "}, {"poll", true}}, s.owner);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json()["sepay_key"], "");
  EXPECT_EQ(ok.json()["casso_api_key"], "\u2022\u2022\u2022\u2022-999");
  EXPECT_EQ(ok.json()["casso_token"], "\u2022\u2022\u2022\u2022");
  EXPECT_EQ(ok.json()["poll"], true);
  json audit = json::parse(s.st.Text("SELECT detail FROM audit_log WHERE action='bank_auto' ORDER BY id DESC LIMIT 1"));
  // The audit entry lists the names of the fields that were sent, without their values.
  EXPECT_EQ(audit["changed"], json({"sepay_key", "casso_api_key", "poll"}));
  // No clear credential in the settings table, the audit chain or any answer.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM settings WHERE value LIKE '%key-casso%'"), 0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE detail LIKE '%key-casso%'"), 0);
  EXPECT_EQ(ok.body.find("key-casso"), std::string::npos);

  // After 31 minutes the login still works but its PIN entry is too old for changing these
  // settings, so even turning polling off is refused.
  s.clock.advance(std::chrono::minutes(31));
  EXPECT_EQ(s.call("PUT", "/api/bank", {{"poll", false}}, s.owner).error(), "reauth_required");
}

TEST(BankRoutes, ListMatchAndIgnore) {
  BankServer s;
  s.set("bank_casso_token", "t");
  auto [bill, code] = s.bill(2);
  // A pending payment of 50000 now waits for its money. The matching transfer sent below has no
  // bill code, so it must not settle this by itself and is left for the owner.
  Reply paid = s.call("POST", "/api/orders/" + std::to_string(bill) + "/pay",
                      {{"payments", {{{"method", "vietqr"}, {"amount", 50000}, {"pending", true}, {"note", "Anh Nam"}}}}},
                      s.cashier);
  ASSERT_EQ(paid.status, 200) << paid.body;
  int64_t payment = s.count("SELECT MAX(id) FROM payments");
  s.hook("casso", R"({"error":0,"data":[{"id":1,"amount":50000,"description":"ck"},{"id":2,"amount":10,"description":"x"}]})",
         "Secure-Token: t\r\n");
  json list = s.call("GET", "/api/bank/txns?status=unmatched", nullptr, s.owner).json();
  ASSERT_EQ(list["txns"].size(), 2u);
  // The list is newest first, so the 50000 sent first is at index 1.
  int64_t big = list["txns"][1]["id"], small = list["txns"][0]["id"];
  auto path = [](int64_t id, const std::string& what) { return "/api/bank/txns/" + std::to_string(id) + "/" + what; };
  auto answer = [](const Reply& r) { return std::to_string(r.status) + " " + r.message(); };

  EXPECT_EQ(s.call("GET", "/api/bank/txns?status=pending", nullptr, s.owner).status, 400);
  s.clock.advance(std::chrono::minutes(31));
  // Settling the waiting payment needs the owner's fresh PIN, by a match as by the statement tick.
  EXPECT_EQ(s.call("POST", path(big, "match"), {{"payment_id", payment}}, s.owner).error(), "reauth_required");
  EXPECT_EQ(s.call("POST", "/api/transfers/" + std::to_string(payment) + "/match", {{"matched", true}}, s.owner).error(),
            "reauth_required");
  // A new login counts as a fresh PIN entry, and the match that was refused a moment ago now goes
  // through.
  std::string fresh = s.login(s.ownerID, "4058").token();
  EXPECT_EQ(s.call("POST", path(big, "match"), {{"payment_id", payment}}, fresh).status, 200);
  EXPECT_EQ(s.st.Text("SELECT status FROM payments WHERE id=" + std::to_string(payment)), "ok");
  // A transfer is settled once: after the match, both another match and an ignore answer 409,
  // while an unknown id answers 404.
  EXPECT_EQ(answer(s.call("POST", path(big, "match"), {{"payment_id", payment}}, fresh)), "409 Khoản này đã được xử lý");
  EXPECT_EQ(answer(s.call("POST", path(big, "ignore"), {{"reason", "x"}}, fresh)), "409 Khoản này đã được xử lý");
  EXPECT_EQ(s.call("POST", path(999, "ignore"), {{"reason", "x"}}, fresh).status, 404);
  EXPECT_EQ(answer(s.call("POST", path(small, "ignore"), {{"reason", " "}}, fresh)),
            "400 Ghi lý do (VD: chủ quán nạp tiền, tiền hoàn)");
  EXPECT_EQ(s.call("POST", path(small, "ignore"), {{"reason", "chủ quán nạp tiền"}}, fresh).status, 200);
  // One transfer was matched and the other ignored, and either way it leaves the waiting total, so
  // count and amount are both zero.
  json unmatched = s.call("GET", "/api/bank", nullptr, fresh).json()["unmatched"];
  EXPECT_EQ(unmatched, json({{"count", 0}, {"amount", 0}}));
}

}  // namespace
}  // namespace brimvex::bank
