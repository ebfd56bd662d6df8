#pragma once
// A small shop with paid bills and a fake MISA meInvoice on 127.0.0.1 that numbers what it is sent
// and remembers it, so a status asked later finds it; each path can be made to answer otherwise.
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "features/einvoice/outbox.h"
#include "features/einvoice/worker.h"
#include "features/settings/secrets.h"
#include "features/settings/settings.h"
#include "testkit/bill_fixture.h"
#include "testkit/fake_http.h"

namespace brimvex::einvoice {

using nlohmann::json;

class FakeMisa {
 public:
  testkit::FakeHTTP http{[this](const testkit::FakeRequest& r) { return handle(r); }};

  // One-shot answers of the publishing call, before it numbers invoices again.
  void publishOnce(testkit::FakeReply reply) {
    std::lock_guard lock(mu_);
    publish_.push_back(std::move(reply));
  }
  // A publishing call that issues the invoice but whose answer never arrives.
  void loseNextAnswer() {
    std::lock_guard lock(mu_);
    lose_ = true;
  }
  void refuseLogin(bool on) {
    std::lock_guard lock(mu_);
    refuse_ = on;
  }
  // The tax authority's code the status answers carry from now on.
  void taxCode(std::string code) {
    std::lock_guard lock(mu_);
    tax_ = std::move(code);
  }
  // What was published: reference -> number, and the last publishing body.
  std::map<std::string, std::string> issued() {
    std::lock_guard lock(mu_);
    return issued_;
  }
  json lastInvoice() {
    std::lock_guard lock(mu_);
    return last_;
  }
  size_t calls(const std::string& path) { return http.requests("/m/invoice/" + path).size(); }

 private:
  std::optional<testkit::FakeReply> handle(const testkit::FakeRequest& r) {
    std::lock_guard lock(mu_);
    if (r.path() == "/m/invoice/token") {
      if (refuse_) return testkit::FakeReply{200, R"({"Success":false,"ErrorCode":"InvalidUser","DescriptionErrorCode":"Sai mật khẩu"})"};
      return testkit::FakeReply{200, R"({"Success":true,"Data":"tok"})"};
    }
    if (r.path() == "/m/invoice/publishing") {
      if (!publish_.empty()) {
        auto reply = publish_.front();
        publish_.pop_front();
        return reply;
      }
      json inv = json::parse(r.body)["InvoiceData"][0];
      last_ = inv;
      std::string ref = inv["RefID"];
      char number[16];
      std::snprintf(number, sizeof number, "%07d", next_++);
      issued_[ref] = number;
      if (std::exchange(lose_, false)) return testkit::FakeReply{.drop = true};
      return testkit::FakeReply{
          200, json{{"Success", true},
                    {"PublishInvoiceResult",
                     json::array({{{"RefID", ref}, {"TransactionID", "TX-" + ref}, {"InvNo", number}, {"InvSeries", "1C26MAA"}}})}}
                   .dump()};
    }
    if (r.path() == "/m/invoice/status") {
      std::string ref = json::parse(r.body)[0];
      json data = json::array();
      if (issued_.count(ref)) {
        data.push_back({{"RefID", ref}, {"TransactionID", "TX-" + ref}, {"InvNo", issued_[ref]},
                        {"InvSeries", "1C26MAA"}, {"InvoiceCode", tax_}, {"SendTaxStatus", 1}});
      }
      return testkit::FakeReply{200, json{{"Success", true}, {"Data", data}}.dump()};
    }
    return std::nullopt;
  }

  std::mutex mu_;
  std::deque<testkit::FakeReply> publish_;
  std::map<std::string, std::string> issued_;
  json last_;
  bool lose_ = false;
  bool refuse_ = false;
  std::string tax_;
  int next_ = 1;
};

// The settings of a MISA account on the fake.
inline void configureMisa(db::Store& s, const std::string& url, const std::string& mode = "auto") {
  s.Write([&](db::Tx& tx) {
    settings::setSetting(tx, "einv_mode", mode);
    settings::setSetting(tx, "einv_provider", "misa");
    settings::setSetting(tx, "einv_base_url", url + "/m");
    settings::setSetting(tx, "einv_user", "shop");
    settings::setSetting(tx, "einv_client_id", "CID");
    settings::setSetting(tx, "einv_tax_code", "0312345678");
    settings::setSetting(tx, "einv_series", "1C26MAA");
    settings::setSecretSetting(tx, "einv_password", "mk-bí-mật");
    settings::setSecretSetting(tx, "einv_client_secret", "CS-bí-mật");
  });
}

struct Notice {
  std::string kind, ref, text;
};

// The shop, the fake provider and a worker that keeps what it publishes and queues.
struct EInvoiceShop : billtest::BillShop {
  FakeMisa misa;
  std::vector<Notice> notices;
  std::vector<std::pair<std::string, int64_t>> events;
  std::mutex mu;
  Worker worker{*store,
                [this](const std::string& type, int64_t bill) {
                  std::lock_guard lock(mu);
                  events.emplace_back(type, bill);
                },
                [this](const std::string& kind, const std::string& ref, const std::string& text) {
                  std::lock_guard lock(mu);
                  notices.push_back({kind, ref, text});
                  return 1;
                }};

  EInvoiceShop() { configureMisa(*store, misa.http.url()); }

  // A paid takeaway bill of the lines, in cash.
  int64_t Paid(std::initializer_list<std::pair<int64_t, int64_t>> lines) {
    int64_t id = Bill(lines);
    bills::Pay(*store, id, {billtest::Cash(bills::GetOrder(*store, id).total)}, cashier);
    return id;
  }
  // A paid bill with its queued row.
  EInvoice Queued(std::initializer_list<std::pair<int64_t, int64_t>> lines, const EInvoiceBuyer& buyer = {}) {
    int64_t id = Paid(lines);
    return EInvoiceEnqueue(*store, id, cashier, "misa", buyer).second;
  }
  EInvoice Row(int64_t bill) { return EInvoiceByOrder(*store, bill); }
  int Run() { return worker.Run(std::chrono::seconds(180)); }
};

}  // namespace brimvex::einvoice
