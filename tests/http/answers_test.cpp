// The error mapper and the JSON readers and writers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "testkit/server_fixture.h"
#include "http/answers.h"
#include "base/errors.h"
#include "db/errors.h"
#include "features/bills/errors.h"
#include "features/staff/errors.h"

namespace brimvex::http {
namespace {

using nlohmann::json;
using testkit::makeRequest;

// The parts of a JSON error answer that the tests compare.
struct Mapped {
  int status;
  std::string error, message;
};

// Runs an exception through storeError and unpacks the answer. It expects exactly two JSON fields,
// so an error that carries extra fields has to be checked on the Response directly, as the
// sold-out case below does.
Mapped mapped(const std::exception& e) {
  Response w = storeError(e);
  EXPECT_EQ(w.header("Content-Type"), "application/json; charset=utf-8");
  auto j = json::parse(w.body);
  EXPECT_EQ(j.size(), 2u);
  return {w.status, j["error"], j["message"]};
}

TEST(StoreError, EverySentinelHasItsAnswer) {
  using namespace base;
  struct Case {
    // A reference, so the table points at the kinds themselves and copies none of them.
    const ErrorKind& kind;
    int status;
    const char* error;
    const char* message;
  } cases[] = {
      {ErrNotFound, 404, "not_found", "Không tìm thấy"},
      {staff::ErrWrongPIN, 401, "bad_pin", "Sai mã PIN"},
      {bills::ErrPreBillPIN, 403, "prebill_pin", "Hoá đơn đã in tạm tính — muốn giảm tiền cần PIN chủ quán"},
      {bills::ErrPriceUnderMin, 403, "min_price_pin", "Giá thấp hơn giá tối thiểu — cần PIN chủ quán"},
      {staff::ErrOwnerPIN, 403, "need_owner", "Cần mã PIN của chủ quán"},
      {bills::ErrOrderNotOpen, 409, "order_closed", "Hoá đơn đã đóng"},
      {bills::ErrSoldOut, 409, "sold_out", "Món này đã hết"},
      {bills::ErrTableBusy, 409, "table_busy", "Bàn này đang có hoá đơn"},
      {bills::ErrBadOptions, 400, "bad_options", "Tuỳ chọn không hợp lệ (kiểm tra size, đường, đá…)"},
      {bills::ErrPaymentShort, 400, "underpaid", "Số tiền chưa đủ"},
      {ErrInvalid, 400, "invalid", "Dữ liệu không hợp lệ"},
      {ErrInUse, 409, "in_use", "Dữ liệu đang được dùng, không xoá được"},
      {staff::ErrNotRemoteApproval, 403, "need_owner", "Cần mã PIN của chủ quán"},
      {db::ErrDamaged, 503, "recovery", "Dữ liệu bị hỏng, BrimVEX đang ở chế độ khôi phục"},
  };
  for (const auto& c : cases) {
    // Each kind is tried bare and wrapped with a detail. Both must give the same answer, which
    // also shows that "order 12" does not reach the client's message.
    for (const Error& e : {Error(c.kind), Error::Wrap(c.kind, "order 12")}) {
      Mapped m = mapped(e);
      EXPECT_EQ(m.status, c.status) << e.what();
      EXPECT_EQ(m.error, c.error) << e.what();
      EXPECT_EQ(m.message, c.message) << e.what();
    }
  }
}

// The sentence given with the error replaces the kind's standard message, while status and code
// still come from the kind.
TEST(StoreError, UserErrorsShowTheirOwnSentence) {
  Mapped inUse = mapped(base::UserInUse("Món đang có trong hoá đơn mở"));
  EXPECT_EQ(inUse.status, 409);
  EXPECT_EQ(inUse.error, "in_use");
  EXPECT_EQ(inUse.message, "Món đang có trong hoá đơn mở");
  Mapped invalid = mapped(base::UserInvalid("Tên món không được trống"));
  EXPECT_EQ(invalid.status, 400);
  EXPECT_EQ(invalid.error, "invalid");
  EXPECT_EQ(invalid.message, "Tên món không được trống");
  // A kind with an answer of its own keeps its status and code, and the extra fields ride along.
  Response w = storeError(base::UserError(bills::ErrSoldOut, "Cà phê sữa đã hết", json{{"item_id", 7}}));
  EXPECT_EQ(w.status, 409);
  // JSON objects compare without regard to key order, and a field beyond the three would fail the
  // comparison.
  EXPECT_EQ(json::parse(w.body), (json{{"error", "sold_out"}, {"message", "Cà phê sữa đã hết"}, {"item_id", 7}}));
}

// An outer exception that only adds context must not hide the cause: "loading bill 5" alone would
// be an internal error, but the ErrNotFound nested in it decides the answer.
TEST(StoreError, NestedErrorsAreLookedThrough) {
  try {
    try {
      throw base::Error(base::ErrNotFound);
    } catch (...) {
      // throw_with_nested picks up the exception being handled, so it has to be called inside the
      // catch block.
      std::throw_with_nested(std::runtime_error("loading bill 5"));
    }
  } catch (const std::exception& e) {
    EXPECT_EQ(mapped(e).error, "not_found");
  }
}

TEST(StoreError, AFullDiskAndAnUnwritableFileAreToldApartFromInternalFailures) {
  const std::string full = "Ổ đĩa máy bán hàng đã đầy nên chưa lưu được. Xoá bớt file trên máy (Thùng rác, thư mục Tải "
                           "về; không xoá thư mục BrimVEX) rồi thử lại.";
  struct Case {
    // An exception_ptr lets one table hold errors of unrelated types; storeError also accepts it
    // directly.
    std::exception_ptr error;
    int status;
    const char* code;
  } cases[] = {
      {std::make_exception_ptr(db::DbError(13, "database or disk is full")), 507, "disk_full"},
      // An I/O failure whose system error is ENOSPC (as from growing the shared-memory file).
      {std::make_exception_ptr(db::DbError(4874, "disk I/O error", ENOSPC)), 507, "disk_full"},
      {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "write photo")), 507, "disk_full"},
      {std::make_exception_ptr(db::DbError(8, "attempt to write a readonly database")), 503, "database_read_only"},
      {std::make_exception_ptr(base::Error(db::ErrFileGone)), 503, "database_missing"},
  };
  // Swallows the log lines of these cases. The setting outlives the test, so it is put back at the
  // end.
  base::SetLogOutput([](std::string_view) {});
  for (const auto& c : cases) {
    Response w = storeError(c.error);
    auto j = json::parse(w.body);
    EXPECT_EQ(w.status, c.status) << w.body;
    EXPECT_EQ(j["error"], c.code) << w.body;
    // The disk-full sentence is checked whole because it tells the staff what to do; the 503 cases
    // are checked by status and code only.
    if (c.status == 507) EXPECT_EQ(j["message"], full);
  }
  base::SetLogOutput(nullptr);
}

// An error without an answer of its own gives the client a general sentence, while the real text
// goes to the log, in exactly one line.
TEST(StoreError, UnknownErrorsAreLoggedAndHidden) {
  std::vector<std::string> lines;
  base::SetLogOutput([&](std::string_view l) { lines.emplace_back(l); });
  Mapped m = mapped(db::DbError(11, "database disk image is malformed"));
  // Reset before the test ends, because the lambda refers to the local vector and must not be
  // called once that is gone.
  base::SetLogOutput(nullptr);
  EXPECT_EQ(m.status, 500);
  EXPECT_EQ(m.error, "internal");
  EXPECT_EQ(m.message, "Lỗi hệ thống, vui lòng thử lại");
  ASSERT_EQ(lines.size(), 1u);
  // A search and not an equality, so the log line may carry other text around the message.
  EXPECT_NE(lines[0].find("api error: database disk image is malformed"), std::string::npos);
}

TEST(Answers, JSONWritersAndCreated) {
  Response w;
  // Called before writeJSON, which keeps the 201 already set; the overload that returns a new
  // Response starts from 200.
  created(w);
  writeJSON(w, json{{"z", 1}, {"a", "x\xff"}});
  EXPECT_EQ(w.status, 201);
  // The lone byte FF is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD. Without the
  // replacement nlohmann's dump would throw and the answer would be lost.
  EXPECT_EQ(w.body, "{\"a\":\"x\xef\xbf\xbd\",\"z\":1}\n") << "sorted keys, invalid UTF-8 replaced, line break";
  EXPECT_EQ(writeJSON(json::array()).status, 200);
  Response e = apiError(409, "busy", "Bận");
  EXPECT_EQ(e.body, "{\"error\":\"busy\",\"message\":\"Bận\"}\n");
  EXPECT_EQ(forbidden().status, 403);
}

// readJSON parses the first value and ignores what follows it. The last body is well-formed but
// 70,011 bytes long and still refused, so there is a size limit below that, separate from the
// gate's limits.
TEST(Answers, ReadJSON) {
  struct Case {
    std::string body;
    bool ok;
  } cases[] = {
      {R"({"name":"Cà phê","extra":1})", true},
      {R"({"name":"a"} trailing garbage)", true},
      {"", false},
      {"{broken", false},
      {R"({"name": 5})", false},
      {R"({"name":")" + std::string(70000, 'a') + "\"}", false},
  };
  struct Rec {
    std::string name;
  };
  for (const auto& c : cases) {
    Response w;
    Request r = makeRequest("POST", "/api/x", c.body);
    json j;
    // On failure readJSON has already written the 400 answer, so a caller only needs to return.
    bool ok = readJSON(w, r, j);
    if (ok) {
      // {"name": 5} is valid JSON and passes readJSON into a plain json value. The wrong type
      // shows only when the field is read, so the test answers it in the way a route would.
      try {
        Rec rec{j.at("name").get<std::string>()};
      } catch (const std::exception&) {
        ok = false;
        apiError(w, 400, "bad_json", "Dữ liệu gửi lên không hợp lệ");
      }
    }
    EXPECT_EQ(ok, c.ok) << c.body.substr(0, 40);
    if (!c.ok) {
      EXPECT_EQ(w.status, 400);
      EXPECT_EQ(json::parse(w.body)["error"], "bad_json");
      EXPECT_EQ(json::parse(w.body)["message"], "Dữ liệu gửi lên không hợp lệ");
    }
  }
  // Reading into a typed target moves the type check into readJSON, and the same call then fails
  // for a wrong type as well as for broken text.
  std::map<std::string, int> typed;
  Response w;
  Request r = makeRequest("POST", "/api/x", R"({"a":"not a number"})");
  EXPECT_FALSE(readJSON(w, r, typed)) << "a wrong type fails the typed read";
  EXPECT_EQ(w.status, 400);
}

TEST(Answers, PathID) {
  // Only a whole positive decimal number passes: zero, a sign, trailing letters, an empty text and
  // a leading blank are refused, and so is a 20-digit number, which lies beyond the signed 64-bit
  // range.
  for (const char* bad : {"0", "-3", "12a", "12345678901234567890", "", " 4"}) {
    Request r = makeRequest("GET", "/api/orders/x");
    // No router runs in this test, so the path parameter is filled in by hand.
    r.params = {{"id", bad}};
    Response w;
    // The failure value tests as false and the 400 is already written, so a route can return at
    // once.
    EXPECT_FALSE(pathID(w, r)) << bad;
    EXPECT_EQ(w.status, 400);
    EXPECT_EQ(json::parse(w.body)["error"], "bad_id");
  }
  Request r = makeRequest("GET", "/api/orders/42");
  r.params = {{"id", "42"}};
  Response w;
  EXPECT_EQ(pathID(w, r), 42);
}

}  // namespace
}  // namespace brimvex::http
