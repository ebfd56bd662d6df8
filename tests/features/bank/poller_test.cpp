// The poller against fake SePay and Casso list APIs on 127.0.0.1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/bank/routes.h"
#include "features/bank/poller.h"
#include "features/settings/secrets.h"
#include "features/settings/settings.h"
#include "testkit/fake_http.h"
#include "testkit/signin_fixture.h"

namespace brimvex::bank {
namespace {

using nlohmann::json;
using testkit::FakeReply;
using testkit::FakeRequest;

// Adding & at both ends lets one search find a whole key anywhere in the query: "page" matches
// "&page=" and not the tail of a longer name. The value starts key.size() + 2 further on, past
// "&", the key and "=". It is returned without URL decoding.
std::string param(const FakeRequest& r, const std::string& key) {
  std::string q = "&" + r.query() + "&";
  auto at = q.find("&" + key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 2;
  return q.substr(at, q.find('&', at) - at);
}

// SePay serves `total` records, newest first, 100 a page.
struct Provider {
  int total = 0;
  int status = 200;
  // A request with the wrong path, token or page size gets a 400, so a mistake in how the poller
  // asks shows up as a failed poll and not as an empty list.
  std::optional<FakeReply> sepay(const FakeRequest& r) const {
    if (r.path() != "/userapi/transactions/list" || r.header("Authorization") != "Bearer tok" ||
        param(r, "limit") != "100")
      return FakeReply{400, "{}"};
    if (status != 200) return FakeReply{status, "{}"};
    int page = std::stoi(param(r, "page"));
    json list = json::array();
    // With a total of 150, page 2 runs i from 100 to 149 and gives ids 50 down to 1. A page past
    // the end gives an empty list.
    for (int i = (page - 1) * 100; i < std::min(total, page * 100); ++i)
      list.push_back({{"id", total - i}, {"amount_in", "1000.00"}, {"transaction_content", "tien"},
                      {"reference_number", "R" + std::to_string(total - i)}, {"code", nullptr}});
    return FakeReply{200, json{{"transactions", list}}.dump()};
  }
};

struct PollShop : testkit::SigninServer {
  std::string owner;
  Provider sepay;
  int cassoStatus = 200;
  json cassoRecords = json::array();
  std::chrono::seconds eachRequestTakes{0};  // on the shop's clock
  // The handler reads the members declared above it. Keep the server below them, so that they
  // exist before it starts and outlive it.
  testkit::FakeHTTP fake{[this](const FakeRequest& r) -> std::optional<FakeReply> {
    // Time moves on the test clock for each request, whichever provider it is for, so a slow
    // provider can be tested without waiting.
    clock.advance(eachRequestTakes);
    if (r.path() == "/v2/transactions") {
      if (r.header("Authorization") != "Apikey ck" || param(r, "sort") != "DESC") return FakeReply{400, "{}"};
      if (cassoStatus != 200) return FakeReply{cassoStatus, "{}"};
      return FakeReply{200, json{{"error", 0}, {"data", {{"records", cassoRecords}}}}.dump()};
    }
    return sepay.sepay(r);
  }};
  PollShop() {
    owner = login(addStaff("Chủ", "owner", "4058"), "4058").token();
    // One of the base addresses ends in a slash and the fake compares whole paths, so the joined
    // address must not contain a double slash.
    srv->state<bank::Poller>().Override(fake.url(), fake.url() + "/", nullptr);
  }
  void secret(const std::string& key, const std::string& value) {
    st->Write([&](db::Tx& tx) { settings::setSecretSetting(tx, key, value); });
  }
};

TEST(BankPoller, TheWholePollEndsAtItsLimitOnTheShopsClock) {
  PollShop s;
  s.secret("bank_sepay_token", "tok");
  s.sepay.total = 250;
  // One request stays under the limit and two go over it. The 250 records need three pages, so the
  // poll ends after the second with 200 stored.
  s.eachRequestTakes = Poller::kTaskLimit / 2 + std::chrono::seconds(1);
  PollOutcome o = s.srv->state<bank::Poller>().Poll();
  EXPECT_EQ(o.fresh, 200);  // the pages read before the limit still count
  EXPECT_EQ(o.error, "SePay: hết thời gian chờ");
  EXPECT_EQ(s.fake.requests("/userapi/transactions/list").size(), 2u);
}

TEST(BankPoller, PagesUntilAKnownRecordAndCountsOnlyNewOnes) {
  PollShop s;
  s.secret("bank_sepay_token", "tok");
  s.sepay.total = 150;
  testkit::Reply first = s.call("POST", "/api/bank/poll", nullptr, s.owner);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["new"], 150);
  // Page 1 has 100 records and page 2 the last 50. The list of requests grows over the whole test,
  // so the later count of 3 means one more.
  EXPECT_EQ(s.fake.requests("/userapi/transactions/list").size(), 2u);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM bank_txns WHERE amount=1000 AND source='poll'"), 150);

  // Five more arrived: the first page already holds known ones, so one request is enough.
  s.sepay.total = 155;
  EXPECT_EQ(s.srv->state<bank::Poller>().Poll().fresh, 5);
  EXPECT_EQ(s.fake.requests("/userapi/transactions/list").size(), 3u);
  EXPECT_EQ(s.srv->state<bank::Poller>().Poll().fresh, 0);
}

TEST(BankPoller, OneProvidersFailureDoesNotStopTheOther) {
  PollShop s;
  s.clock.set(*base::ParseRFC3339("2026-03-01T23:00:00Z"));  // 06:00 on 2 March in the shop
  s.secret("bank_sepay_token", "tok");
  s.secret("bank_casso_api_key", "ck");
  // SePay fails while Casso answers. The route reports 502, yet the Casso transfer must be stored
  // all the same, and the error stays readable on the settings route afterwards.
  s.sepay.status = 401;
  s.cassoRecords = json::array({{{"id", 9}, {"amount", 30000}, {"description", "ck"}}});
  testkit::Reply r = s.call("POST", "/api/bank/poll", nullptr, s.owner);
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.message(), "Không lấy được giao dịch: SePay: HTTP 401");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM bank_txns WHERE provider='casso'"), 1);
  // The shop's date is already 2 March, so the list is asked for from the day before.
  EXPECT_EQ(param(s.fake.requests("/v2/transactions").at(0), "fromDate"), "2026-03-01");
  EXPECT_EQ(s.call("GET", "/api/bank", nullptr, s.owner).json()["poll_error"], "SePay: HTTP 401");

  // The roles are swapped. The exact text also shows that the earlier SePay error is gone once
  // SePay answers again.
  s.cassoStatus = 500;
  s.sepay.status = 200;
  EXPECT_EQ(s.srv->state<bank::Poller>().Poll().error, "Casso: HTTP 500");

  // Nothing to poll with: no request, no error.
  s.secret("bank_sepay_token", "");
  s.secret("bank_casso_api_key", "");
  size_t before = s.fake.requests().size();
  PollOutcome none = s.srv->state<bank::Poller>().Poll();
  EXPECT_EQ(none.fresh, 0);
  EXPECT_EQ(none.error, "");
  EXPECT_EQ(s.fake.requests().size(), before);
}

}  // namespace
}  // namespace brimvex::bank
