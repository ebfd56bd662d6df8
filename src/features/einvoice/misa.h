#pragma once
// The MISA meInvoice client: login with the integration account (token kept 312 hours), publishing
// one invoice, its state by the shop's reference, and no cancel through the API.
#include <memory>
#include <mutex>
#include <string>

#include "features/einvoice/provider.h"

namespace brimvex::einvoice {

// The publishing body: {"SignType": …, "InvoiceData": [one invoice]}, keys in MISA's order.
std::string MISAPayload(const Config& cfg, const Invoice& inv);

class Misa final : public Provider {
 public:
  Misa(std::shared_ptr<platform::HttpClient> hc, Config cfg, const base::Clock& clock);
  void Cancel(const Ctx&, const Result&, base::Time, const std::string&) override;
  Caps caps() const override { return {}; }
  void Check(const Ctx& ctx) override { login(ctx, true); }
  Result Issue(const Ctx& ctx, const Invoice& inv) override;
  std::string Name() const override { return "misa"; }
  Result Status(const Ctx& ctx, const std::string& ref, const Result& previous) override;

 private:
  struct Reply;
  Reply exchange(const Ctx& ctx, const std::string& path, const std::string& body,
                 std::pair<std::string, std::string> extra);
  std::string login(const Ctx& ctx, bool force);
  Reply authed(const Ctx& ctx, const std::string& path, const std::string& body);
  Result resultOf(const std::string& number, const std::string& txn, const std::string& code,
                  const std::string& series, const std::string& templ) const;

  Config cfg_;
  std::shared_ptr<platform::HttpClient> hc_;
  const base::Clock& clock_;
  std::mutex mu_;  // held through a whole login
  std::string token_;
  base::TimePoint token_at_{};
};

}  // namespace brimvex::einvoice
