/*
 * Takes due e-invoice rows from the store, issues each through the configured provider and writes
 * the outcome back, telling screens through publish_ and the owner through notice_. RunLocked is
 * the core: it gets the provider, reads the due rows, passes them one by one to issueOne, and on a
 * run over all bills also sweeps for late tax codes. A Step tells the loop whether to count the
 * row, show a message or stop. Runs must hold run_, while mu_ covers the cached provider, the
 * login hold and the run record, and is not held during provider calls.
 */
#include "features/einvoice/worker.h"

#include <fmt/format.h>

#include "base/log.h"
#include "base/money.h"
#include "base/text.h"
#include "features/bills/orders.h"
#include "features/einvoice/config.h"
#include "features/settings/settings.h"
#include "platform/http_client.h"

namespace brimvex::einvoice {
namespace {

constexpr int kBatch = 20;
// One attempt can make two provider calls, a lookup and an issue, of up to 45 s each. The lease of
// 120 s outlasts those 90 s, so the row does not come due again in the middle of its own attempt.
constexpr auto kLease = std::chrono::seconds(120);
constexpr auto kIssueLimit = std::chrono::seconds(45);
constexpr auto kFirstWait = std::chrono::seconds(60);
constexpr auto kMaxWait = std::chrono::seconds(900);
// The tax authority's codes arrive within hours: asking every few minutes is enough.
constexpr auto kSweepEvery = std::chrono::minutes(5);
// A refused login is not tried again sooner than this unless the settings change.
constexpr auto kLoginRest = std::chrono::minutes(15);

const char* const kNotConfigured = "Chưa cài đủ thông tin nhà cung cấp hoá đơn điện tử";

// The earlier of the run's deadline and the call's own limit: with 10 s left in the run, a 45 s
// limit gives the call 10 s.
Ctx within(const base::Clock& clock, base::Instant deadline, std::chrono::seconds limit) {
  return {std::min(deadline, clock.Monotonic() + limit)};
}

// The provider refused the account itself: every invoice would meet the same refusal.
bool loginRefused(std::exception_ptr err) {
  try {
    std::rethrow_exception(err);
  } catch (const Rejected& r) {
    return r.code() == "auth" || r.code() == "TwoFactorAuthen";
  } catch (...) {
    return false;
  }
}

// Doubles from 60 s for each earlier attempt: 0 gives 60, 1 gives 120, 3 gives 480, and 4 reaches
// 960, which is cut to 900. The loop ends once the cap is passed, so a large count cannot
// overflow.
std::chrono::seconds backoff(int earlier) {
  auto wait = kFirstWait;
  for (int i = 0; i < earlier && wait < kMaxWait; i++) wait *= 2;
  return std::min(wait, kMaxWait);
}

}  // namespace

Worker::Worker(db::Store& store, Publish publish, Notice notice, std::shared_ptr<platform::HttpClient> hc,
               std::string envBase)
    : store_(store),
      publish_(std::move(publish)),
      notice_(std::move(notice)),
      hc_(std::move(hc)),
      envBase_(std::move(envBase)) {}

std::string Worker::Mode() { return ReadMode(store_); }

Config Worker::Configured() { return ReadConfig(store_, envBase_); }

// Compares the settings on every call, so a change takes effect without a restart. A change drops
// the old client together with its login hold. Callers get a shared pointer, so a run in progress
// keeps its client even if another thread replaces it.
std::shared_ptr<Provider> Worker::provider() {
  Config c = Configured();
  std::lock_guard lock(mu_);
  if (!(c == cached_)) {
    provider_.reset();
    cached_ = c;
    loginHold_ = {};
  }
  // Still null after a settings change or a build that threw, so a failed build is tried again on
  // the next call.
  if (provider_) return provider_;
  if (!c.base_url.empty() && !platform::SafeBaseURL(c.base_url)) throw base::Error(ErrProviderNotConfigured);
  provider_ = New(hc_, c, store_.clock());
  return provider_;
}

std::string Worker::ProviderName() {
  try {
    return provider()->Name();
  } catch (const std::exception&) {
    return settings::setting(store_, "einv_provider");  // not configured yet: the name as stored
  }
}

int Worker::Run(std::chrono::milliseconds limit) {
  auto lock = LockRun();
  return RunLocked(limit, 0, false);
}

// `forced` skips the login hold and moves the due time about 100 years ahead, so rows waiting out
// a backoff are read too. Provider and store failures are caught here and give 0 instead of an
// exception.
int Worker::RunLocked(std::chrono::milliseconds limit, int64_t orderID, bool forced) {
  const base::Clock& clock = store_.clock();
  base::Instant deadline = clock.Monotonic() + limit;
  std::shared_ptr<Provider> p;
  try {
    p = provider();
  } catch (const base::Error& e) {
    // A shop without provider settings is an ordinary state, so it is recorded for LastRun but
    // kept out of the log.
    if (!e.Is(ErrProviderNotConfigured)) base::Log("einvoice: provider: {}", e.what());
    setRun(kNotConfigured);
    return 0;
  } catch (const std::exception& e) {
    base::Log("einvoice: provider: {}", e.what());
    setRun(kNotConfigured);
    return 0;
  }
  base::Time now = store_.now();
  {
    std::lock_guard lock(mu_);
    // Leaves without setRun, so LastRun goes on showing what the last recorded run said.
    if (!forced && now < loginHold_) return 0;
  }
  std::vector<EInvoice> rows;
  try {
    // A run for one bill reads that bill's row: behind 20 older waiting rows it would find nothing,
    // and the number would miss the receipt.
    rows = EInvoiceDue(store_, forced ? now + std::chrono::hours(876000) : now, kBatch, orderID);
  } catch (const std::exception& e) {
    base::Log("einvoice: due rows: {}", e.what());
    return 0;
  }
  int issued = 0;
  std::string message;
  for (const EInvoice& row : rows) {
    // Checked between rows only; a row already started is bounded by the limits passed to its
    // provider calls.
    if (clock.Monotonic() >= deadline) break;
    Step step = issueOne(*p, row, deadline);
    if (step.issued) issued++;
    // The last non-empty message wins, and a later success does not erase it.
    if (!step.message.empty()) message = step.message;
    if (step.stop) break;
  }
  // A run for one bill neither sweeps nor replaces the record of the last full run.
  if (orderID != 0) return issued;
  bool sweepDue;
  {
    std::lock_guard lock(mu_);
    sweepDue = now - lastSweep_ >= kSweepEvery;
    // Set before the sweep starts, so a sweep that fails also waits the full five minutes.
    if (sweepDue) lastSweep_ = now;
  }
  if (sweepDue) sweep(*p, deadline);
  setRun(message);
  return issued;
}

// Carries one row through lookup, issue and save. Errors end up in one of three ways: temporary
// ones delay the row and stop the run, a refused login keeps it queued and stops the run, and
// others mark the row failed and let the run go on.
Worker::Step Worker::issueOne(Provider& p, const EInvoice& row, base::Instant deadline) {
  const base::Clock& clock = store_.clock();
  try {
    // Must come before any provider call: if the process dies during one, the attempt is already
    // on record and the next try starts with a lookup. If this write fails, the provider is not
    // called at all.
    EInvoiceAttempt(store_, row.id, store_.now() + kLease);
  } catch (const std::exception& e) {
    return {false, true, e.what()};
  }
  Result got;
  try {
    // An earlier attempt may have reached the provider before it was cut short.
    if (row.attempts > 0) {
      try {
        got = p.Status(within(clock, deadline, kIssueLimit), row.ref_id, {});
      } catch (...) {
        auto err = std::current_exception();
        // Either kind leaves `got` empty, so the row goes on to be issued. Any other error leaves
        // it unknown whether the invoice exists, and issuing now could make a second one.
        if (!IsKind(err, ErrInvoiceNotFound) && !IsKind(err, ErrCancelNotSupported)) throw;
      }
    }
    if (got.number.empty()) {
      // The bill may have changed while the row waited, so its status is read again just before
      // issuing. An invoice found by the lookup skips this check, since it already exists at the
      // provider.
      if (bills::GetOrder(store_, row.order_id).status != "paid") {
        EInvoiceCancelled(store_, "cancelled", "Hoá đơn không còn ở trạng thái đã thanh toán", 0, row);
        publish_("einvoice", row.order_id);
        return {};
      }
      got = p.Issue(within(clock, deadline, kIssueLimit), Build(row));
    }
  } catch (...) {
    auto err = std::current_exception();
    std::string text = ErrorText(err);
    if (IsTemporary(err)) {
      try {
        // row.attempts was read before this attempt, so a first failure waits 60 s and a third 240
        // s.
        EInvoiceRetryLater(store_, row.id, text, store_.now() + backoff(row.attempts));
      } catch (const std::exception& e) {
        base::Log("einvoice: retry later {}: {}", row.id, e.what());
      }
      publish_("einvoice", row.order_id);
      return {false, true, text};
    }
    if (loginRefused(err)) {
      // The account, not the invoice: the row waits in the queue for the account to be fixed.
      try {
        // Due again at once, with no backoff: the wait comes from loginHold_, which new settings
        // clear, so the row can go out as soon as the account is corrected.
        EInvoiceRetryLater(store_, row.id, text, store_.now());
      } catch (const std::exception& e) {
        base::Log("einvoice: keep queued {}: {}", row.id, e.what());
      }
      {
        std::lock_guard lock(mu_);
        loginHold_ = store_.now() + kLoginRest;
      }
      // The key holds the shop's date, so all refusals of one day share it.
      notice_("einvoice", "einv_auth:" + base::ShopDate(store_.now()),
              fmt::format("⚠️ <b>Nhà cung cấp hoá đơn điện tử từ chối đăng nhập</b>\n{}\nHoá đơn vẫn chờ trong hàng đợi. "
                          "Mở Quản lý → Hoá đơn điện tử → Cài đặt để sửa tài khoản.",
                          base::EscapeHTML(text)));
      publish_("einvoice", row.order_id);
      return {false, true, text};
    }
    return refused(row, text);
  }
  try {
    EInvoiceIssued(store_, row.id, p.Name(),
                   {got.number, got.series, got.lookup_code, got.tax_code, got.transaction_id});
  } catch (const std::exception& e) {
    // The provider has the invoice but the row does not say so. The run stops, and the next
    // attempt begins with the lookup by ref_id.
    return {false, true, e.what()};
  }
  publish_("einvoice", row.order_id);
  return {true, false, ""};
}

// Handles a refusal that concerns this invoice alone, so `stop` stays false and the rows behind it
// still get their turn. The screens and the owner are told even when marking the row fails.
Worker::Step Worker::refused(const EInvoice& row, const std::string& text) {
  try {
    EInvoiceFailed(store_, row.id, text);
  } catch (const std::exception& e) {
    base::Log("einvoice: mark failed {}: {}", row.id, e.what());
  }
  publish_("einvoice", row.order_id);
  notice_("einvoice", "einv_fail:" + std::to_string(row.id),
          fmt::format("⚠️ <b>Hoá đơn điện tử bị từ chối</b>\nHĐ {} · {}\n{}\nMở Quản lý → Hoá đơn điện tử để sửa và "
                      "thử lại.",
                      base::EscapeHTML(row.code), base::fmtVND(row.amount) + "đ", base::EscapeHTML(text)));
  return {false, false, text};
}

// Asks again about issued invoices that still lack a tax code. An empty answer leaves the row as
// it is for a later sweep, and an error on one row does not end the others.
void Worker::sweep(Provider& p, base::Instant deadline) {
  const base::Clock& clock = store_.clock();
  std::vector<EInvoice> rows;
  try {
    rows = EInvoiceMissingCQT(store_, kBatch);
  } catch (const std::exception& e) {
    base::Log("einvoice: rows without tax code: {}", e.what());
    return;
  }
  for (const EInvoice& row : rows) {
    if (clock.Monotonic() >= deadline) return;
    try {
      Result known{row.number, row.lookup_code, "", "", "", ""};
      Result r = p.Status(within(clock, deadline, kIssueLimit), row.ref_id, known);
      if (r.tax_code.empty()) continue;
      EInvoiceSetTaxCode(store_, row.id, r.tax_code);
      publish_("einvoice", row.order_id);
    } catch (const std::exception&) {
      // Asked again at the next sweep, for 72 hours after issue.
      continue;
    }
  }
}

// Time and message change under one lock, so LastRun returns a matching pair. An empty message
// clears the error of an earlier run.
void Worker::setRun(const std::string& message) {
  std::lock_guard lock(mu_);
  lastRun_ = store_.now();
  lastErr_ = message;
}

std::pair<base::Time, std::string> Worker::LastRun() {
  std::lock_guard lock(mu_);
  return {lastRun_, lastErr_};
}

bool Worker::QueueTx(db::Tx& tx, const bills::PaidBill& paid) {
  std::string mode = ReadMode(tx);
  // A bill with buyer details is queued in every mode but "off"; one without them is queued only
  // in "auto", with an empty buyer.
  if (mode == "off" || (!paid.buyer && mode != "auto")) return false;
  return EInvoiceQueueTx(tx, paid.bill, paid.staff, ProviderName(), paid.buyer.value_or(EInvoiceBuyer{}));
}

void Worker::AnnounceQueued(int64_t orderID) {
  if (Queued(orderID)) publish_("einvoice", orderID);
}

void Worker::TryNow(int64_t orderID) {
  if (!On()) return;
  // Does not wait for the lock, so the caller is not held up behind a full run; the bill's own run
  // is limited to 6 s.
  std::unique_lock lock(run_, std::try_to_lock);
  if (!lock) return;  // a run is busy: the row waits for the next one
  RunLocked(std::chrono::seconds(6), orderID, false);
}

void Worker::Kick() {
  std::lock_guard lock(mu_);
  // The flag keeps a kick that arrives while nobody is waiting; the notification alone would be
  // lost.
  kicked_ = true;
  kick_.notify_all();
}

bool Worker::WaitKick(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  // The predicate returns at once for a kick made earlier and ignores spurious wakeups. Clearing
  // the flag afterwards turns several kicks into one wakeup.
  kick_.wait_for(lock, d, [&] { return kicked_; });
  return std::exchange(kicked_, false);
}

// The hooks hold the worker by reference, so it must outlive them.
void RegisterBillHooks(bills::Hooks& hooks, Worker& worker) {
  hooks.paidTx.push_back([&worker](db::Tx& tx, const bills::PaidBill& paid) { worker.QueueTx(tx, paid); });
  hooks.paid.push_back([&worker](db::Store&, const bills::PaidBill& paid) { worker.AnnounceQueued(paid.bill.id); });
}

}  // namespace brimvex::einvoice
