/*
 * Checks the provider-independent parts of the e-invoice client without any network: invoice
 * validation, the sorting of failures into refusals and temporary errors, the choice of a client
 * and the lookup address. Most tests start from a good invoice or configuration, change one thing
 * and compare a short code, name or text. Whether an error is temporary is asked of a
 * std::exception_ptr, so the tests build and nest exceptions by hand instead of provoking them
 * over HTTP.
 */
#include "features/einvoice/provider.h"

#include <gtest/gtest.h>

#include "platform/http_client.h"
#include "testkit/clock.h"

namespace brimvex::einvoice {
namespace {

// Passes every rule as it stands: 2 × 25000 + 15000 = 65000, less 5000 gives the total of 60000. A
// case that changes the discount or a line has to change the total with it, or the total rule
// refuses first.
Invoice valid() {
  Invoice inv;
  inv.ref_id = "BVEX-A0001";
  inv.lines = {{"Cà phê", "", 2, 25000, 50000}, {"Trà", "", 1, 15000, 15000}};
  inv.discount = 5000;
  inv.total = 60000;
  return inv;
}

// Turns a refusal into its code and acceptance into an empty string, so one table can hold both.
// Any exception other than Rejected passes through and fails the test.
std::string rejectCode(const Invoice& inv) {
  try {
    inv.Validate();
    return "";
  } catch (const Rejected& r) {
    return r.code();
  }
}

// The 9/10 and 36/37 byte pairs pin both ends of the allowed reference length. The case that
// clears reference and lines together fixes the order of the rules. The negative discount comes
// with total 65001 = 65000 + 1, so the sum agrees and the sign alone is what gets refused.
TEST(Validate, TheFirstFailingRuleNamesTheRefusal) {
  struct Case {
    const char* name;
    std::function<void(Invoice&)> change;
    const char* code;
  } cases[] = {
      {"valid", [](Invoice&) {}, ""},
      {"ref of 9 bytes", [](Invoice& i) { i.ref_id = "BVEX-1234"; }, "ref"},
      {"ref of 10 bytes", [](Invoice& i) { i.ref_id = "BVEX-12345"; }, ""},
      {"ref of 36 bytes", [](Invoice& i) { i.ref_id = std::string(36, 'x'); }, ""},
      {"ref of 37 bytes", [](Invoice& i) { i.ref_id = std::string(37, 'x'); }, "ref"},
      {"empty ref before no lines", [](Invoice& i) { i.ref_id.clear(); i.lines.clear(); }, "ref"},
      {"no lines with total 0", [](Invoice& i) { i.lines.clear(); i.discount = 0; i.total = 0; }, "empty"},
      {"negative discount", [](Invoice& i) { i.discount = -1; i.total = 65001; }, "total"},
      {"total off by one", [](Invoice& i) { i.total = 60001; }, "total"},
      {"discount equal to subtotal", [](Invoice& i) { i.discount = 65000; i.total = 0; }, ""},
      {"tax code with blank address",
       [](Invoice& i) { i.buyer = {"0101234567", "Công ty A", "   ", ""}; }, "buyer"},
      {"tax code without name", [](Invoice& i) { i.buyer = {"0101234567", "", "Hà Nội", ""}; }, "buyer"},
      {"e-mail only", [](Invoice& i) { i.buyer.email = "a@b.vn"; }, ""},
  };
  for (const auto& c : cases) {
    Invoice inv = valid();
    c.change(inv);
    EXPECT_EQ(rejectCode(inv), c.code) << c.name;
  }
}

TEST(Rejected, PrintsItsCodeInBracketsOnlyWhenThereIsOne) {
  EXPECT_STREQ(Rejected("", "Hỏng").what(), "Hỏng");
  EXPECT_STREQ(Rejected("auth", "Sai mật khẩu").what(), "Sai mật khẩu (auth)");
}

// 401 and 403 share a fixed text with the code "auth", the other refusals quote the trimmed body
// and carry http_ plus the status, while 429 and the 5xx cases are temporary and leave the body
// out.
TEST(HttpStatusErr, ClassifiesTheStatusAndQuotesTheStartOfTheBody) {
  struct Case {
    int status;
    bool temporary;
    const char* text;
  } cases[] = {
      {401, false, "Nhà cung cấp từ chối đăng nhập (kiểm tra tài khoản/mật khẩu) (auth)"},
      {403, false, "Nhà cung cấp từ chối đăng nhập (kiểm tra tài khoản/mật khẩu) (auth)"},
      {400, false, "Nhà cung cấp từ chối: bad field (http_400)"},
      {404, false, "Nhà cung cấp từ chối: bad field (http_404)"},
      {429, true, "tạm thời không gửi được: HTTP 429"},
      {500, true, "tạm thời không gửi được: HTTP 500"},
      {503, true, "tạm thời không gửi được: HTTP 503"},
  };
  for (const auto& c : cases) {
    auto err = httpStatusErr(c.status, "  bad field \n");
    EXPECT_EQ(IsTemporary(err), c.temporary) << c.status;
    EXPECT_EQ(ErrorText(err), c.text) << c.status;
  }
  // The order shows in the length: the first 300 bytes hold 2 blanks and 298 x, while trimming
  // before the cut would leave 300 x.
  std::string long_body = "  " + std::string(998, 'x');
  try {
    std::rethrow_exception(httpStatusErr(422, long_body));
  } catch (const Rejected& r) {
    EXPECT_EQ(r.msg(), "Nhà cung cấp từ chối: " + std::string(298, 'x'));  // 300 bytes cut, then trimmed
  }
}

TEST(IsTemporary, LooksThroughWrappedCausesInItsOrder) {
  auto rejected = std::make_exception_ptr(Rejected("x", "no"));
  auto tempOver = [](std::exception_ptr cause) { return std::make_exception_ptr(Temporary(cause)); };
  // std::throw_with_nested captures the exception being handled at that moment, so the cause must
  // first be rethrown and caught. The inner catch then returns the outer runtime_error with the
  // cause inside.
  auto nestedIn = [](std::exception_ptr cause) {
    try {
      std::rethrow_exception(cause);
    } catch (...) {
      try {
        std::throw_with_nested(std::runtime_error("while issuing"));
      } catch (...) {
        return std::current_exception();
      }
    }
  };
  EXPECT_FALSE(IsTemporary(nullptr));
  EXPECT_FALSE(IsTemporary(rejected));
  EXPECT_TRUE(IsTemporary(tempOver(rejected))) << "a Temporary wrapping a refusal is temporary";
  EXPECT_TRUE(IsTemporary(nestedIn(tempOver(rejected))));
  EXPECT_FALSE(IsTemporary(nestedIn(rejected)));
  EXPECT_TRUE(IsTemporary(std::make_exception_ptr(platform::HttpError(platform::HttpError::Kind::Connect, "refused"))));
  EXPECT_TRUE(IsTemporary(std::make_exception_ptr(base::Error(ErrDeadline))));
  EXPECT_FALSE(IsTemporary(std::make_exception_ptr(base::Error(ErrInvoiceNotFound))));
  EXPECT_FALSE(IsTemporary(std::make_exception_ptr(base::Error(ErrCancelNotSupported))));
  EXPECT_FALSE(IsTemporary(std::make_exception_ptr(std::runtime_error("other"))));
  EXPECT_TRUE(IsKind(nestedIn(std::make_exception_ptr(base::Error(ErrInvoiceNotFound))), ErrInvoiceNotFound));
}

// Complete enough for either provider, so a case that clears one field shows whether that provider
// needs it.
Config ready(const std::string& provider) {
  Config c;
  c.provider = provider;
  c.username = "u";
  c.password = "p";
  c.tax_code = "0101234567";
  c.series = "C26MAA";
  c.client_id = "id";
  c.client_secret = "secret";
  c.template_code = "1";
  return c;
}

TEST(New, PicksTheClientByExactNameOnlyWhenTheConfigurationIsComplete) {
  testkit::FakeClock clock;
  struct Case {
    const char* name;
    std::function<Config()> cfg;
    const char* picked;  // "" = not configured
  } cases[] = {
      {"misa", [] { return ready("misa"); }, "misa"},
      {"viettel", [] { return ready("viettel"); }, "viettel"},
      {"upper case", [] { return ready("MISA"); }, ""},
      {"unknown", [] { return ready("vnpt"); }, ""},
      {"misa without secret", [] { auto c = ready("misa"); c.client_secret.clear(); return c; }, ""},
      {"misa without template", [] { auto c = ready("misa"); c.template_code.clear(); return c; }, "misa"},
      {"viettel without template", [] { auto c = ready("viettel"); c.template_code.clear(); return c; }, ""},
      {"viettel without client id", [] { auto c = ready("viettel"); c.client_id.clear(); return c; }, "viettel"},
      {"no password", [] { auto c = ready("misa"); c.password.clear(); return c; }, ""},
  };
  // Both outcomes are checked against the same column: a client built where none is expected has a
  // name that differs from "", and a throw where one is expected finds a non-empty name.
  for (const auto& c : cases) {
    try {
      auto p = New(nullptr, c.cfg(), clock);
      EXPECT_EQ(p->Name(), c.picked) << c.name;
    } catch (const base::Error& e) {
      EXPECT_TRUE(e.Is(ErrProviderNotConfigured)) << c.name;
      EXPECT_STREQ(c.picked, "") << c.name;
    }
  }
}

// The {code} placeholder comes back unfilled. "vnpt" has no page of its own, which leads to the
// last fallback.
TEST(Lookup, PrefersTheSettingThenTheProvidersPageThenThePortal) {
  Config c = ready("viettel");
  EXPECT_EQ(c.Lookup(), LookupPages.at("viettel"));
  c.lookup_url = "https://shop.vn/hd?c={code}";
  EXPECT_EQ(c.Lookup(), "https://shop.vn/hd?c={code}");
  c = ready("vnpt");
  EXPECT_EQ(c.Lookup(), kTaxPortal);
}

}  // namespace
}  // namespace brimvex::einvoice
