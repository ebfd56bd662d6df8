#pragma once
// What the provider-client tests share: a fake provider on 127.0.0.1 with a client of the real
// HTTP stack pointed at it, the sample invoice, and an outcome written as one comparable line.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "features/einvoice/provider.h"
#include "testkit/clock.h"
#include "testkit/fake_http.h"

namespace brimvex::einvoice {

// 2 × 25 000 and 1 × 15 000 less 5 000 to a company with an e-mail, sold 01:30 on 2 March shop time.
inline Invoice sampleInvoice() {
  Invoice inv;
  inv.ref_id = "BVEX-A0001";
  inv.issued_at = base::ParseRFC3339("2026-03-01T18:30:00Z").value();
  inv.buyer = {"0101234567", "Công ty ABC", "1 Tràng Tiền, Hà Nội", "ketoan@abc.vn"};
  inv.lines = {{"Cà phê sữa", "Ly", 2, 25000, 50000}, {"Trà đào", "", 1, 15000, 15000}};
  inv.discount = 5000;
  inv.total = 60000;
  inv.payment_method = "TM/CK";
  return inv;
}

// "ok <number>", "rejected <text>", "temporary <text>" or "error <text>".
inline std::string outcome(const std::function<Result()>& call) {
  try {
    return "ok " + call().number;
  } catch (...) {
    auto err = std::current_exception();
    try {
      throw;
    } catch (const Rejected& r) {
      return "rejected " + std::string(r.what());
    } catch (const std::exception& e) {
      return (IsTemporary(err) ? "temporary " : "error ") + std::string(e.what());
    }
  }
}

struct FakeProvider {
  testkit::FakeClock clock;
  testkit::FakeHTTP http;
  std::string base;  // the API's path on the fake
  std::unique_ptr<Provider> client;

  FakeProvider(Config cfg, std::string api_path) : base(std::move(api_path)) {
    cfg.base_url = http.url() + base + "/";  // a trailing slash is dropped by the client
    client = New(nullptr, cfg, clock);
  }
  Ctx ctx() const { return Ctx::Within(clock, std::chrono::seconds(45)); }
  void on(const std::string& path, int status, const std::string& body) { http.on(base + path, {status, body}); }
  void once(const std::string& path, int status, const std::string& body) { http.once(base + path, {status, body}); }
  size_t count(const std::string& path) { return http.requests(base + path).size(); }
};

}  // namespace brimvex::einvoice
