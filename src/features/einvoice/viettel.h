#pragma once
// The Viettel S-Invoice client: login with the token sent as a cookie (kept 50 minutes), creating
// one invoice under the shop's tax code, the search by reference and the cancel with form bodies.
#include <memory>
#include <mutex>
#include <string>

#include "features/einvoice/provider.h"

namespace brimvex::einvoice {

// The create-invoice body.
std::string ViettelPayload(const Config& cfg, const Invoice& inv);

class Viettel final : public Provider {
 public:
  Viettel(std::shared_ptr<platform::HttpClient> hc, Config cfg, const base::Clock& clock);
  void Cancel(const Ctx& ctx, const Result& stored, base::Time issued_at, const std::string& reason) override;
  Caps caps() const override { return {.cancel = true}; }
  void Check(const Ctx& ctx) override { login(ctx, true); }
  Result Issue(const Ctx& ctx, const Invoice& inv) override;
  std::string Name() const override { return "viettel"; }
  Result Status(const Ctx& ctx, const std::string& ref, const Result& previous) override;

 private:
  std::string login(const Ctx& ctx, bool force);
  std::string post(const Ctx& ctx, const std::string& path, const std::string& type, const std::string& body);

  Config cfg_;
  std::shared_ptr<platform::HttpClient> hc_;
  const base::Clock& clock_;
  std::mutex mu_;  // held through a whole login
  std::string token_;
  base::TimePoint token_at_{};
};

}  // namespace brimvex::einvoice
