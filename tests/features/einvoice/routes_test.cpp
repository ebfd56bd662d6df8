// The e-invoice routes over real loopback HTTP, with fake providers on 127.0.0.1.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "base/log.h"
#include "features/bills/orders.h"
#include "features/settings/secrets.h"
#include "shop_fixture.h"
#include "testkit/signin_fixture.h"
#include "testkit/xlsx_book.h"

namespace brimvex::einvoice {
namespace {

using testkit::Reply;

// A running server with one cashier, one owner, two priced items and the fake provider. The
// e-invoice settings start out unset, so a test that needs them sends misaSettings() as the owner
// first.
struct Shop : testkit::SigninServer {
  FakeMisa misa;
  std::string cashier, owner;
  int64_t cashierID = 0, ownerID = 0, coffee = 0, rice = 0;
  std::vector<std::string> logs;
  std::mutex logMu;

  // The log sink goes in before the staff are added and signed in, so lines written by those steps
  // are kept for everything() as well.
  Shop() {
    // Lines can come from server threads while the test reads them, hence the lock here and in
    // everything().
    base::SetLogOutput([this](std::string_view l) {
      std::lock_guard lock(logMu);
      logs.emplace_back(l);
    });
    cashierID = addStaff("Lan", "cashier", "5384");
    cashier = login(cashierID, "5384").token();
    ownerID = addStaff("Chủ", "owner", "4058");
    owner = login(ownerID, "4058").token();
    st.Sql("INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'none'), (2, 'Món chính', 'none');");
    coffee = st.Insert("INSERT INTO items(category_id, name, price) VALUES(1, 'Cà phê sữa', 25000)");
    rice = st.Insert("INSERT INTO items(category_id, name, price) VALUES(2, 'Cơm gà', 45000)");
  }
  // The sink holds this, and logs and logMu are destroyed before the base class stops. Taking the
  // sink out first keeps a late log line from reaching members that are gone.
  ~Shop() { base::SetLogOutput(nullptr); }

  std::string path(int64_t id, const std::string& rest = "") {
    return "/api/orders/" + std::to_string(id) + "/einvoice" + rest;
  }
  // Opens a bill with table_id 0 and adds the item and quantity pairs one request at a time; it
  // stays open until pay().
  int64_t bill(std::initializer_list<std::pair<int64_t, int64_t>> lines) {
    int64_t id = call("POST", "/api/orders", {{"table_id", 0}}, cashier).json()["id"];
    for (auto [item, qty] : lines) {
      call("POST", "/api/orders/" + std::to_string(id) + "/items", {{"item_id", item}, {"qty", qty}}, cashier);
    }
    return id;
  }
  // Reads the total from the store so the cash matches the bill exactly. Keys of extra are merged
  // at the top level of the body, which is how a buyer travels under "einvoice" beside the
  // payments. The reply dates from before the background work, but once this returns view() shows
  // what the e-invoice try led to.
  Reply pay(int64_t id, const json& extra = json::object()) {
    int64_t total = bills::GetOrder(*st, id).total;
    json body{{"payments", {{{"method", "cash"}, {"amount", total}}}}};
    body.update(extra);
    Reply r = call("POST", "/api/orders/" + std::to_string(id) + "/pay", body, cashier);
    srv->bg.Wait();  // the printing after the payment, with its e-invoice try
    return r;
  }
  json view(int64_t id) { return call("GET", path(id), nullptr, cashier).json(); }
  // The "/m" suffix is needed because FakeMisa answers paths that begin with /m/invoice/. The two
  // secrets are distinctive texts, so a search for them in everything() cannot hit by chance.
  json misaSettings(const std::string& mode = "auto") {
    return {{"mode", mode},          {"provider", "misa"},   {"base_url", misa.http.url() + "/m"},
            {"username", "shop"},    {"password", "mk-bí-mật"}, {"client_id", "CID"},
            {"client_secret", "CS-bí-mật"}, {"tax_code", "0312345678"}, {"series", "1C26MAA"}};
  }
  // Joins the audit details, the stored setting values and the captured log lines into one text,
  // so a single find() covers the places a secret could have been written to.
  std::string everything() {
    std::string all = st.Text("SELECT group_concat(detail, '|') FROM audit_log") + "|" +
                      st.Text("SELECT group_concat(value, '|') FROM settings");
    std::lock_guard lock(logMu);
    for (const auto& l : logs) all += "|" + l;
    return all;
  }
};

// Follows the secrets through a save, a save of the masked form, a connection test and a clearing.
// The mask means "keep what is stored" while an empty string means "remove", and the two must stay
// distinct.
TEST(SettingsRoutes, SecretsAreSealedMaskedAndNeverShownLoggedOrAudited) {
  Shop s;
  Reply put = s.call("PUT", "/api/einvoice", s.misaSettings(), s.owner);
  ASSERT_EQ(put.status, 200) << put.body;
  json v = put.json();
  EXPECT_EQ(v["config"]["password"], "••• (đã đặt)");
  EXPECT_EQ(v["config"]["client_secret"], "••• (đã đặt)");
  EXPECT_EQ(v["config"]["username"], "shop");
  EXPECT_EQ(v["ready"], true);
  EXPECT_EQ(v["caps"], json({{"Cancel", false}, {"Adjust", false}}));
  EXPECT_EQ(v["providers"][0]["name"], "MISA meInvoice");
  EXPECT_EQ(s.published("settings"), 0);  // not recording yet: the answer is what matters here
  // rfind with position 0 matches at the start alone, so the result 0 means the stored value
  // begins with the prefix.
  EXPECT_EQ(s.st.Text("SELECT value FROM settings WHERE key='einv_password'").rfind("sealed:", 0), 0u);
  struct stat key{};
  ASSERT_EQ(::stat(s.st.dir.file(settings::kSecretsKeyFile).c_str(), &key), 0);
  // The mask drops the file type bits from st_mode; what is left must be read and write for the
  // owner of the file and nothing for others.
  EXPECT_EQ(key.st_mode & 0777, 0600);
  // The newest row is the one of this save. Its summary gives the value of mode but just the names
  // of the other changed keys, which keeps the secrets out of the audit.
  json audit = json::parse(s.st.Text("SELECT detail FROM audit_log WHERE action='einvoice' ORDER BY id DESC LIMIT 1"));
  EXPECT_EQ(audit["summary"],
            "Sửa cài đặt hoá đơn điện tử: mode=auto, provider, base_url, username, client_id, tax_code, series, "
            "password, client_secret");

  // The form saved unchanged sends the mask back: the password stays.
  v["config"]["series"] = "1C26MAB";
  ASSERT_EQ(s.call("PUT", "/api/einvoice", v["config"], s.owner).status, 200);
  EXPECT_EQ(settings::SecretSetting(*s.st, "einv_password"), "mk-bí-mật");
  EXPECT_EQ(s.call("GET", "/api/einvoice", nullptr, s.owner).json()["config"]["series"], "1C26MAB");
  EXPECT_EQ(s.call("POST", "/api/einvoice/test", nullptr, s.owner).json(),
            json({{"ok", true}, {"message", "Kết nối MISA meInvoice thành công"}}));

  // Adds the body of a fresh GET to the stored and logged texts, so the answer is searched
  // together with them. The sealed values are in there too, and the plain ones must not be.
  std::string all = s.everything() + s.call("GET", "/api/einvoice", nullptr, s.owner).body;
  EXPECT_EQ(all.find("mk-bí-mật"), std::string::npos);
  EXPECT_EQ(all.find("CS-bí-mật"), std::string::npos);

  // A body with one key changes that key alone. With the password gone the configuration is
  // incomplete, so the test call answers not_configured.
  ASSERT_EQ(s.call("PUT", "/api/einvoice", {{"password", ""}}, s.owner).status, 200);
  EXPECT_EQ(s.call("GET", "/api/einvoice", nullptr, s.owner).json()["config"]["password"], "");
  EXPECT_EQ(s.call("POST", "/api/einvoice/test", nullptr, s.owner).json()["error"], "not_configured");
}

// Several bodies pair an acceptable change, such as series "X2" or mode "off", with a bad value.
// If keys were written as they are checked, that first change would survive the 400 and show up in
// the reads after the loop.
TEST(SettingsRoutes, ARefusedKeyWritesNothingAtAll) {
  Shop s;
  s.call("PUT", "/api/einvoice", s.misaSettings(), s.owner);
  // Counted after the good save, so a refused request that still left an audit row would show as a
  // difference.
  int64_t audits = s.count("SELECT COUNT(*) FROM audit_log");
  struct Case {
    json body;
    std::string message;
  } cases[] = {
      {{{"mode", "sometimes"}}, "Chế độ không hợp lệ"},
      {{{"series", "X2"}, {"sign_type", "10"}}, "SignType không hợp lệ"},
      {{{"series", "X2"}, {"sign_type", "-1"}}, "SignType không hợp lệ"},
      {{{"mode", "off"}, {"lookup_url", "ftp://tra.cuu/{code}"}}, "Địa chỉ không hợp lệ: lookup_url"},
      {{{"series", "X2"}, {"base_url", "http://api.einvoice.vn"}},
       "Địa chỉ API phải dùng https (http chỉ dùng được trên máy này)"},
      // Judged as the request's own parser reads the address: the host after a user is the host.
      {{{"base_url", "http://127.0.0.1:1@192.0.2.1/m"}}, "Địa chỉ không được chứa tên đăng nhập hay mật khẩu: base_url"},
      {{{"base_url", "https://shop@api.einvoice.vn/m"}}, "Địa chỉ không được chứa tên đăng nhập hay mật khẩu: base_url"},
      {{{"base_url", "https://169.254.169.254/latest"}}, "Địa chỉ 169.254.x.x và fe80:: không dùng được: base_url"},
      {{{"base_url", "https://[fe80::1]/m"}}, "Địa chỉ 169.254.x.x và fe80:: không dùng được: base_url"},
      {{{"lookup_url", "http://169.254.0.9/{code}"}}, "Địa chỉ 169.254.x.x và fe80:: không dùng được: lookup_url"},
      {{{"provider", "vnpt"}}, "Nhà cung cấp không hỗ trợ"},
      {{{"tax_code", "12345"}}, "Mã số thuế người bán không hợp lệ"},
      {{{"series", std::string(301, 'x')}}, "Giá trị quá dài: series"},
      {{{"password", std::string(301, 'x')}}, "Giá trị quá dài"},
  };
  for (const auto& c : cases) {
    Reply r = s.call("PUT", "/api/einvoice", c.body, s.owner);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(r.message(), c.message) << c.body;
  }
  json cfg = s.call("GET", "/api/einvoice", nullptr, s.owner).json()["config"];
  EXPECT_EQ(cfg["mode"], "auto");
  EXPECT_EQ(cfg["series"], "1C26MAA");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log"), audits);

  Reply ok = s.call("PUT", "/api/einvoice", {{"lookup_url", "https://tra.cuu/?c={code}"}, {"sign_type", 3}}, s.owner);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json()["config"]["lookup_url"], "https://tra.cuu/?c={code}");
  EXPECT_EQ(ok.json()["config"]["sign_type"], "") << "a number in place of text is left alone";
}

// A loopback listener; with `open` it takes one connection and closes it at once, else it is
// closed before anyone connects.
struct Port {
  // Holds -1 once the socket is closed, which tells the destructor not to close it a second time.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  std::thread taker;
  // Binding to port 0 lets the system pick a free port, and getsockname then reads back which one
  // it was.
  explicit Port(bool open) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // Closing after the number is known leaves a real port number with no listener behind it, so a
    // connection to it is refused.
    if (!open) {
      close(fd);
      fd = -1;
      return;
    }
    // The thread blocks in accept until a client arrives, so an open Port needs one connection
    // during its life, or the join in the destructor waits for good.
    listen(fd, 4);
    taker = std::thread([this] { close(accept(fd, nullptr, nullptr)); });
  }
  // The join comes before the close because the thread still uses fd in accept.
  ~Port() {
    if (taker.joinable()) taker.join();
    if (fd >= 0) close(fd);
  }
};

// A refused connection and one cut off during the TLS handshake fail at different stages, yet the
// owner must get the same answer word for word for both.
TEST(SettingsRoutes, TheTestCallTellsNoClosedPortFromAnOpenOne) {
  Shop s;
  ASSERT_EQ(s.call("PUT", "/api/einvoice", s.misaSettings(), s.owner).status, 200);
  std::vector<json> answers;
  for (bool open : {false, true}) {
    // Lives for one round of the loop, so the test call below makes its connection before the
    // destructor joins the thread.
    Port p(open);
    std::string base = "https://127.0.0.1:" + std::to_string(p.port) + "/m";
    ASSERT_EQ(s.call("PUT", "/api/einvoice", {{"base_url", base}}, s.owner).status, 200) << base;
    answers.push_back(s.call("POST", "/api/einvoice/test", nullptr, s.owner).json());
  }
  EXPECT_EQ(answers[0], (json{{"ok", false}, {"message", "Không kết nối được tới địa chỉ API, kiểm tra địa chỉ và mạng"}}));
  EXPECT_EQ(answers[1], answers[0]);
}

// Follows one payment from the till to the fake provider and back: the reply says the invoice is
// queued, the background work sends it, and the view then holds the number.
TEST(BillRoutes, APaymentInAutoModeGetsItsNumberBeforeTheReceipt) {
  Shop s;
  s.call("PUT", "/api/einvoice", s.misaSettings(), s.owner);
  // Order id 0 stands for no bill, so the answer carries the mode and the enabled flag without an
  // invoice.
  EXPECT_EQ(s.call("GET", "/api/orders/0/einvoice", nullptr, s.cashier).json(),
            json({{"mode", "auto"}, {"enabled", true}}));
  int64_t id = s.bill({{s.coffee, 2}, {s.rice, 1}});
  Reply paid = s.pay(id);
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(paid.json()["einvoice_queued"], true);
  json v = s.view(id);
  EXPECT_EQ(v["einvoice"]["status"], "issued");
  // The fake counts from 1 and pads to seven digits, so the first invoice of a fresh shop has this
  // number.
  EXPECT_EQ(v["einvoice"]["number"], "0000001");
  EXPECT_EQ(v["einvoice"]["lookup_code"], v["einvoice"]["transaction_id"]);
  EXPECT_EQ(v["lookup"], LookupPages.at("misa"));
  EXPECT_EQ(v["can_cancel_api"], false);
  json inv = s.misa.lastInvoice();
  // 2 × 25000 for the coffee and 1 × 45000 for the rice make 95000.
  EXPECT_EQ(inv["TotalAmount"], 95000);
  EXPECT_EQ(inv["PaymentMethodName"], "TM");
  EXPECT_EQ(inv["OriginalInvoiceDetail"][0]["ItemName"], "Cà phê sữa");
  EXPECT_EQ(inv["OriginalInvoiceDetail"][0]["Quantity"], 2);
  // The payment named no buyer, so the key is left out of the body instead of being sent empty.
  EXPECT_FALSE(inv.contains("BuyerFullName"));
}

// Three bills show the ways through request mode: no buyer gives no invoice row, a bad buyer stops
// the payment, and a good one is queued. The first bill is then invoiced after its payment.
TEST(BillRoutes, RequestModeInvoicesOnlyTheGuestWhoAsksWithTheBuyerChecked) {
  Shop s;
  s.call("PUT", "/api/einvoice", s.misaSettings("request"), s.owner);
  int64_t plain = s.bill({{s.coffee, 1}});
  EXPECT_EQ(s.pay(plain).json()["einvoice_queued"], false);
  EXPECT_FALSE(s.view(plain).contains("einvoice"));

  int64_t bad = s.bill({{s.coffee, 1}});
  Reply refused = s.pay(bad, {{"einvoice", {{"email", "khong-hop-le"}}}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.message(), "Email không hợp lệ");
  EXPECT_EQ(bills::GetOrder(*s.st, bad).status, "open") << "a refused buyer stops the payment";

  int64_t id = s.bill({{s.rice, 1}});
  // A buyer with a tax code is sent under BuyerLegalName; the guest further down, who gives just a
  // name and an e-mail, goes under BuyerFullName.
  json buyer{{"tax_code", "0101234567"}, {"name", "Công ty ABC"}, {"address", "Hà Nội"}, {"email", ""}};
  EXPECT_EQ(s.pay(id, {{"einvoice", buyer}}).json()["einvoice_queued"], true);
  EXPECT_EQ(s.view(id)["einvoice"]["buyer_tax_code"], "0101234567");
  EXPECT_EQ(s.misa.lastInvoice()["BuyerLegalName"], "Công ty ABC");

  // Later from the bill's dialog: the guest of the first bill asks after all.
  Reply asked = s.call("POST", s.path(plain), {{"buyer", {{"name", "Chị Lan"}, {"email", "lan@quan.vn"}}}}, s.cashier);
  // The reply already says "issued", so this route sends the invoice within the request, and no
  // wait for background work is needed here.
  ASSERT_EQ(asked.status, 200) << asked.body;
  EXPECT_EQ(asked.json()["einvoice"]["status"], "issued");
  EXPECT_EQ(s.misa.lastInvoice()["BuyerFullName"], "Chị Lan");
  json audit = json::parse(s.st.Text("SELECT detail FROM audit_log WHERE action='einvoice' ORDER BY id DESC LIMIT 1"));
  EXPECT_EQ(audit["summary"], "Yêu cầu xuất HĐĐT · HĐ " + bills::GetOrder(*s.st, plain).code);
}

// Takes one invoice through failed, issued and cancel_manual, and at the later stages also tries
// the steps that are no longer allowed. The order matters, as each request relies on the state
// left by those before it.
TEST(BillRoutes, RetryAndCancelAnswerExactly) {
  Shop s;
  s.call("PUT", "/api/einvoice", s.misaSettings(), s.owner);
  int64_t id = s.bill({{s.coffee, 1}});
  // The provider refuses with HTTP 200 and Success false, so the row must fail by the body and not
  // by the status. The answer is used up once, and the retry below reaches the normal numbering.
  s.misa.publishOnce({200, R"({"Success":false,"ErrorCode":"InvalidSeries","DescriptionErrorCode":"Sai ký hiệu"})"});
  s.pay(id);
  EXPECT_EQ(s.view(id)["einvoice"]["status"], "failed");

  Reply retried = s.call("POST", s.path(id, "/retry"), nullptr, s.cashier);
  ASSERT_EQ(retried.status, 200) << retried.body;
  EXPECT_EQ(retried.json()["einvoice"]["status"], "issued");
  Reply again = s.call("POST", s.path(id, "/retry"), nullptr, s.cashier);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.message(), "Chỉ thử lại hoá đơn điện tử bị lỗi hoặc đang chờ");

  // Four characters with its blanks but two without them, and refused; the three letters of the
  // reason used below are accepted.
  Reply shortReason = s.call("POST", s.path(id, "/cancel"), {{"reason", " ok "}}, s.owner);
  EXPECT_EQ(shortReason.status, 400);
  EXPECT_EQ(shortReason.error(), "reason");
  EXPECT_EQ(shortReason.message(), "Nhập lý do huỷ");
  // The same reason is sent again by the owner in the next call and accepted, so the role alone
  // explains the 403. The invoice is still issued after it.
  EXPECT_EQ(s.call("POST", s.path(id, "/cancel"), {{"reason", "lỗi"}}, s.cashier).status, 403);
  Reply cancelled = s.call("POST", s.path(id, "/cancel"), {{"reason", "lỗi"}}, s.owner);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(cancelled.json()["einvoice"]["status"], "cancel_manual") << "MISA cannot cancel through its API";
  // The manual cancel leaves a flagged audit entry with the invoice number, so the owner can find
  // what still has to be cancelled at the provider.
  json audit = json::parse(s.st.Text("SELECT detail FROM audit_log WHERE action='einvoice' ORDER BY id DESC LIMIT 1"));
  EXPECT_EQ(audit["flagged"], true);
  EXPECT_EQ(audit["number"], "0000001");
  Reply twice = s.call("POST", s.path(id, "/cancel"), {{"reason", "lỗi"}}, s.owner);
  EXPECT_EQ(twice.message(), "Hoá đơn điện tử đã huỷ");
  // A cancelled invoice also blocks a new request for the same bill; it does not open a second
  // row.
  Reply request = s.call("POST", s.path(id), {{"buyer", json::object()}}, s.cashier);
  EXPECT_EQ(request.status, 400);
  EXPECT_EQ(request.message(), "Hoá đơn điện tử của hoá đơn này đã bị huỷ");
  // An id that is not a number is refused by its own code before a bill is looked up.
  EXPECT_EQ(s.call("GET", "/api/orders/x/einvoice", nullptr, s.cashier).error(), "bad_id");
}

// Here the shop and the provider disagree: the fake has stored the number, while the row is set to
// failed by hand. The first cancel finds the issued invoice, records it and answers 409, so the
// owner sees the number before a second cancel goes through.
TEST(BillRoutes, CancellingAFailedRowTheProviderIssuedRecordsItOnce) {
  Shop s;
  s.call("PUT", "/api/einvoice", s.misaSettings(), s.owner);
  int64_t id = s.bill({{s.coffee, 1}});
  s.misa.loseNextAnswer();  // issued at MISA, but the answer is lost
  s.pay(id);
  EInvoice row = EInvoiceByOrder(*s.st, id);
  EInvoiceFailed(*s.st, row.id, "từ chối");
  Reply meanwhile = s.call("POST", s.path(id, "/cancel"), {{"reason", "khách đổi ý"}}, s.owner);
  EXPECT_EQ(meanwhile.status, 409);
  EXPECT_EQ(meanwhile.error(), "issued_meanwhile");
  EXPECT_EQ(meanwhile.message(), "Hoá đơn điện tử đã được phát hành (số 0000001) — làm mới rồi huỷ lại");
  EXPECT_EQ(s.view(id)["einvoice"]["status"], "issued") << "recorded for a failed row too";
  Reply cancelled = s.call("POST", s.path(id, "/cancel"), {{"reason", "khách đổi ý"}}, s.owner);
  EXPECT_EQ(cancelled.status, 200) << cancelled.body;
  // The fake keeps numbers by reference, so a size of 1 means that no second reference was
  // published for the bill along the way.
  EXPECT_EQ(s.misa.issued().size(), 1u);
}

// This fake answers the login and the cancel call but no publishing. The bill is therefore paid
// through bills::Pay, which skips the background try of the pay route, and its row is queued and
// marked issued directly in the store.
TEST(BillRoutes, AFailingViettelCancelAnswers502AndKeepsTheInvoice) {
  Shop s;
  testkit::FakeHTTP viettel;
  viettel.on("/v/auth/login", {200, R"({"access_token":"t"})"});
  viettel.on("/v/InvoiceAPI/InvoiceWS/cancelTransactionInvoice",
             {200, R"({"errorCode":"INVOICE_LOCKED","description":"Hoá đơn đã khoá sổ"})"});
  json cfg{{"mode", "auto"},     {"provider", "viettel"}, {"base_url", viettel.url() + "/v"}, {"username", "shop"},
           {"password", "pw"},   {"tax_code", "0312345678"}, {"series", "C26MAB"}, {"template", "1/001"}};
  ASSERT_EQ(s.call("PUT", "/api/einvoice", cfg, s.owner).status, 200);
  int64_t id = s.bill({{s.coffee, 1}});
  // 25000 is the price of the one coffee, so the bill is paid in full.
  bills::Pay(*s.st, id, {{"cash", 25000}}, s.cashierID);
  EInvoice row = EInvoiceEnqueue(*s.st, id, 0, "viettel", {}).second;
  EInvoiceIssued(*s.st, row.id, "viettel", {"C26MAB7", "C26MAB", "R7", "", "1"});
  // True here and false for MISA, so this cancel goes to the provider and can fail there.
  EXPECT_EQ(s.view(id)["can_cancel_api"], true);
  Reply r = s.call("POST", s.path(id, "/cancel"), {{"reason", "khách đổi ý"}}, s.owner);
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.error(), "provider");
  EXPECT_EQ(r.message(), "Nhà cung cấp không huỷ được: Hoá đơn đã khoá sổ (INVOICE_LOCKED)");
  EXPECT_EQ(s.view(id)["einvoice"]["status"], "issued");
  // Saving the settings above wrote an audit row with the same action, hence the search in the
  // detail for the cancel.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='einvoice' AND detail LIKE '%cancel%'"), 0);
}

// One bill is issued and one is held back by a 503, so the list, its counts and the workbook can
// be told apart by status as well as by order.
TEST(ListRoutes, TheListAndWorkbookOfAPeriodReadBack) {
  Shop s;
  // Sent before any settings are saved, which shows that a shop without them has e-invoices turned
  // off.
  EXPECT_EQ(s.call("POST", "/api/einvoice/run", nullptr, s.owner).message(), "Hoá đơn điện tử đang tắt");
  s.call("PUT", "/api/einvoice", s.misaSettings(), s.owner);
  int64_t first = s.bill({{s.coffee, 1}});
  s.pay(first);
  int64_t second = s.bill({{s.rice, 2}});
  // Used up by the second bill alone, since the first was published before it was queued. A 503 is
  // temporary, so that row stays queued instead of failing.
  s.misa.publishOnce({503, ""});
  s.pay(second);
  // Taken from the clock of the fixture, so the dates agree with the bills whatever the real day
  // is. The same day as from and to covers that whole day.
  std::string today = base::ShopDate(s.clock.get());
  json list = s.call("GET", "/api/einvoices?from=" + today + "&to=" + today, nullptr, s.owner).json();
  ASSERT_EQ(list["invoices"].size(), 2u);
  EXPECT_EQ(list["invoices"][0]["order_id"], second) << "newest first";
  EXPECT_EQ(list["stats"]["issued"], 1);
  EXPECT_EQ(list["stats"]["queued"], 1);
  EXPECT_EQ(s.call("GET", "/api/einvoices?status=issued", nullptr, s.owner).json()["invoices"].size(), 1u);

  Reply x = s.call("GET", "/api/einvoices/export.xlsx?from=" + today + "&to=" + today, nullptr, s.owner);
  ASSERT_EQ(x.status, 200);
  // Invoices begin at row 4, so the two bills fill rows 4 and 5 and the total follows in row 6.
  testkit::Book book(x.body);
  auto sheet = book.sheet(1);
  EXPECT_EQ(book.sheetNames(), std::vector<std::string>{"Hoá đơn điện tử"});
  EXPECT_EQ(book.text(sheet, "B4"), bills::GetOrder(*s.st, first).code) << "oldest first";
  EXPECT_EQ(book.text(sheet, "E4"), "0000001");
  EXPECT_EQ(book.text(sheet, "K4"), "Đã phát hành");
  EXPECT_EQ(book.text(sheet, "K5"), "Chờ gửi");
  EXPECT_EQ(book.text(sheet, "L5"), "tạm thời không gửi được: HTTP 503");
  EXPECT_EQ(book.text(sheet, "A6"), "Tổng đã phát hành");
  // Counts the issued coffee at 25000 and leaves out the queued rice, 2 × 45000 = 90000.
  EXPECT_EQ(book.text(sheet, "J6"), "25000");

  // The clock has not moved since the 503. The count of 1 is the waiting bill, as the first
  // already has its number, and last_error is empty because this try went through.
  Reply run = s.call("POST", "/api/einvoice/run", nullptr, s.owner);
  EXPECT_EQ(run.json(), json({{"ok", true}, {"issued", 1}, {"last_error", ""}})) << "a run on demand takes rows not due yet";
}

}  // namespace
}  // namespace brimvex::einvoice
