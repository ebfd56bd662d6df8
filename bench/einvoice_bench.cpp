// What e-invoicing costs a sale: whole bills over HTTP (open, 5 adds, pay in cash) with e-invoicing
// off and in `auto` mode, where every paid bill is queued and issued right after the payment through
// an in-process fake MISA provider (no network, so the figure is the shop's own cost). Read the two
// rows as a ratio: bills per second with `auto` against off.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench_support.h"
#include "db/store.h"
#include "features/einvoice/routes.h"
#include "features/einvoice/worker.h"
#include "features/settings/secrets.h"
#include "features/settings/settings.h"
#include "features/staff/staff.h"
#include "platform/http_client.h"
#include "server/server.h"

using namespace brimvex;

namespace {

using bench::Client;
using nlohmann::json;

// Answers the MISA calls at once: a token, then a number for every invoice published.
class FakeMisa final : public platform::HttpClient {
 public:
  platform::HttpResponse Do(const platform::HttpRequest& req) override {
    if (req.url.ends_with("/invoice/token")) return {200, R"({"Success":true,"Data":"tok"})"};
    std::string ref = json::parse(req.body)["InvoiceData"][0]["RefID"];
    std::string no = std::to_string(++next_);
    return {200, json{{"Success", true},
                      {"PublishInvoiceResult", json::array({{{"RefID", ref}, {"TransactionID", "TX" + no}, {"InvNo", no}}})}}
                     .dump()};
  }

 private:
  std::atomic<int64_t> next_{0};
};

struct Running : bench::Served {
  std::string token;
  std::vector<std::string> addBody;

  explicit Running(const std::string& mode) : Served("einvoice-" + mode) {
    int64_t cashier = staff::CreateStaff(*db, "Thu ngân", "cashier", "2749");
    db->Write([&](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'none'), (2, 'Món chính', 'none');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000), (2, 1, 'Trà đào', 35000),"
          " (3, 2, 'Cơm gà', 45000), (4, 2, 'Phở bò', 55000), (5, 2, 'Bánh mì', 20000);");
      settings::setSetting(tx, "einv_mode", mode);
      settings::setSetting(tx, "einv_provider", "misa");
      settings::setSetting(tx, "einv_base_url", "https://misa.bench.invalid/m");
      settings::setSetting(tx, "einv_user", "shop");
      settings::setSetting(tx, "einv_client_id", "CID");
      settings::setSetting(tx, "einv_tax_code", "0312345678");
      settings::setSetting(tx, "einv_series", "1C26MAA");
      settings::setSecretSetting(tx, "einv_password", "pw");
      settings::setSecretSetting(tx, "einv_client_secret", "cs");
    });
    addBody = bench::AddBodies({1, 2, 3, 4, 5});
    serve();
    // Payments queue and try their e-invoices with a worker whose provider answers in memory.
    einvoice::FillHooks(srv->state<bills::EInvoiceHooks>(),
                        std::make_shared<einvoice::Worker>(
                            *db, [this](const std::string& type, int64_t bill) { srv->publish(type, bill); },
                            [](const std::string&, const std::string&, const std::string&) { return 0; },
                            std::make_shared<FakeMisa>()),
                        *db);
    token = bench::SignIn(port, cashier, "2749");
  }
  int64_t issued() {
    return db->Read([](db::Reader& r) {
      return r.QueryInt("SELECT COUNT(*) FROM einvoices WHERE status='issued'").value_or(0);
    });
  }
};

// One iteration = one whole bill; arg 0 is e-invoicing off, 1 is `auto`.
void BM_SaleWithEInvoice(benchmark::State& state) {
  Running r(state.range(0) ? "auto" : "off");
  if (r.token.empty()) {
    state.SkipWithError("sign-in failed");
    return;
  }
  Client c(r.port);
  int64_t failures = 0;
  for (auto _ : state) bench::SellBill(c, r.token, r.addBody, failures);
  r.srv->bg.Wait();  // the printing after each payment, with its e-invoice
  state.SetItemsProcessed(state.iterations());
  state.counters["failures"] = double(failures);
  state.counters["issued"] = double(r.issued());
}
BENCHMARK(BM_SaleWithEInvoice)->Arg(0)->Arg(1)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
