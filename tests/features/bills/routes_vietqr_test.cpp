// A bill's VietQR code over real loopback HTTP: the data and the picture carry the bill's due with
// its code as the memo, the picture scans back to the same payload, and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "features/settings/settings.h"
#include "formats/vietqr/vietqr.h"
#include "testkit/images.h"
#include "testkit/signin_fixture.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;
using testkit::Reply;

// One EMVCo field: id, the value's length in two digits, the value.
std::string tlv(const std::string& id, const std::string& value) {
  char len[3];
  // Room for two digits and the terminator, so a value may be at most 99 bytes long. For example,
  // id 53 with value 704 becomes 5303704.
  std::snprintf(len, sizeof len, "%02zu", value.size());
  return id + len + value;
}

// The waiter opens bills and reads the codes; the cashier is there to take the payment in the
// refusal test.
struct Shop : testkit::SigninServer {
  std::string waiter, cashier;
  Shop() {
    int64_t w = addStaff("An", "waiter", "3857"), c = addStaff("Minh", "cashier", "2749");
    waiter = login(w, "3857").token();
    cashier = login(c, "2749").token();
    st->Write([](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000);");
    });
  }
  // Opens a bill without a table and adds coffee at 25,000 each, so the amount due is qty x
  // 25,000.
  int64_t bill(int64_t qty) {
    int64_t id = call("POST", "/api/orders", json::object(), waiter).json()["id"];
    call("POST", "/api/orders/" + std::to_string(id) + "/items", {{"item_id", 1}, {"qty", qty}}, waiter);
    return id;
  }
  // Kept out of the constructor because the refusal test has to start with no bank configured.
  void bank() {
    settings::setSetting(*st, "bank_bin", "970436");
    settings::setSetting(*st, "bank_account", "0123456789");
    settings::setSetting(*st, "account_name", "NGUYEN VAN AN");
  }
};

TEST(VietQRRoutes, TheCodeCarriesTheDueAndTheBillCodeAndScansBack) {
  Shop s;
  s.bank();
  int64_t bill = s.bill(3);
  std::string path = "/api/orders/" + std::to_string(bill) + "/vietqr";
  // The memo must equal the bill's own code, so it is read from the bill and not written out in
  // the test.
  std::string code = s.call("GET", "/api/orders/" + std::to_string(bill), nullptr, s.waiter).json()["code"];
  ASSERT_EQ(code.size(), 13u) << code;  // the shop date as 8 digits, "-", 4 digits

  Reply info = s.call("GET", path, nullptr, s.waiter);
  ASSERT_EQ(info.status, 200) << info.body;
  // The payload rebuilt field by field: bank and account, the amount, the memo, then the CRC over
  // everything before it, "6304" included.
  std::string body = tlv("00", "01") + tlv("01", "12") +
                     tlv("38", tlv("00", "A000000727") + tlv("01", tlv("00", "970436") + tlv("01", "0123456789")) +
                                   tlv("02", "QRIBFTTA")) +
                     tlv("53", "704") + tlv("54", "75000") + tlv("58", "VN") + tlv("62", tlv("08", code)) + "6304";
  char crc[5];
  // The zero padding matters: a checksum below 0x1000 must still fill four hex digits, or the
  // payload would be too short.
  std::snprintf(crc, sizeof crc, "%04X", unsigned(vietqr::CRC16(body)));
  std::string payload = body + crc;
  // Comparing the whole object also catches an extra field. The amount is 3 x 25,000, and the
  // bank's code and name come from the server, since only the bin was configured.
  EXPECT_EQ(info.json(), (json{{"bank_code", "VCB"},
                               {"bank_name", "Vietcombank"},
                               {"account", "0123456789"},
                               {"account_name", "NGUYEN VAN AN"},
                               {"amount", 75000},
                               {"purpose", code},
                               {"payload", payload}}));

  Reply png = s.call("GET", path + ".png", nullptr, s.waiter);
  ASSERT_EQ(png.status, 200) << png.body;
  EXPECT_NE(png.head.find("Content-Type: image/png\r\n"), std::string::npos) << png.head;
  EXPECT_EQ(testkit::PngSize(png.body), std::make_pair(512u, 512u));
  // Decoding the picture ties it to the JSON answer: both must carry the same payload, byte for
  // byte.
  EXPECT_EQ(testkit::DecodeQR(png.body), payload);

  // The code follows the bill: another line raises the amount.
  ASSERT_EQ(s.call("POST", "/api/orders/" + std::to_string(bill) + "/items", {{"item_id", 1}}, s.waiter).status, 200);
  // Leaving out qty adds one coffee, so 75,000 becomes 100,000.
  EXPECT_EQ(s.call("GET", path, nullptr, s.waiter).json()["amount"], 100000);
  // No token is sent here, so even a valid bill is refused.
  EXPECT_EQ(s.call("GET", path).status, 401);
}

// The steps build on each other: first no bank, then half a bank, then a full one, and last a bill
// that has been paid off.
TEST(VietQRRoutes, NoBankNothingDueAndBadBills) {
  Shop s;
  int64_t bill = s.bill(1);
  std::string path = "/api/orders/" + std::to_string(bill) + "/vietqr";
  struct Case {
    std::string path;
    int status;
    std::string error, message;
  };
  // Runs each case against the data route and the picture route, which must refuse with the same
  // status, code and sentence.
  auto expect = [&](const std::vector<Case>& cases) {
    for (const auto& c : cases)
      for (const std::string& suffix : {"", ".png"}) {
        Reply r = s.call("GET", c.path + suffix, nullptr, s.waiter);
        EXPECT_EQ(r.status, c.status) << c.path << suffix << " " << r.body;
        EXPECT_EQ(r.error(), c.error) << c.path << suffix;
        EXPECT_EQ(r.message(), c.message) << c.path << suffix;
      }
  };
  // This bill has 25,000 due, so the missing bank account is the only thing in the way.
  const Case noBank{path, 409, "bank_not_configured",
                    "Chưa cài tài khoản ngân hàng cho VietQR — chủ quán vào Cài đặt để thêm"};
  expect({noBank});
  settings::setSetting(*s.st, "bank_bin", "970436");  // a bank without an account is no bank either
  expect({noBank});

  s.bank();
  // Success on the same bill proves that the earlier refusals came from the bank settings alone.
  ASSERT_EQ(s.call("GET", path, nullptr, s.waiter).status, 200);
  // Pays the full 25,000, so nothing is left for a code to ask for.
  ASSERT_EQ(s.call("POST", "/api/orders/" + std::to_string(bill) + "/pay",
                   {{"payments", {{{"method", "vietqr"}, {"amount", 25000}}}}}, s.cashier)
                .status,
            200);
  int64_t empty = s.call("POST", "/api/orders", json::object(), s.waiter).json()["id"];
  // The bank is configured by now, so these answers depend on the bill alone. Id 0 is rejected as
  // an id, while 999 is well formed but matches no bill.
  expect({
      {path, 409, "nothing_due", "Hoá đơn không còn tiền phải trả"},
      {"/api/orders/" + std::to_string(empty) + "/vietqr", 409, "nothing_due", "Hoá đơn không còn tiền phải trả"},
      {"/api/orders/999/vietqr", 404, "not_found", "Không tìm thấy"},
      {"/api/orders/0/vietqr", 400, "bad_id", "Mã không hợp lệ"},
  });
}

}  // namespace
}  // namespace brimvex::bills
