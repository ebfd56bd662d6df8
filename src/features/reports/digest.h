#pragma once
// The day digest: what the owner should know about one shop day, in one record. The owner's daily
// report completes the fields of other areas (warnings, e-invoice line, summaries) and renders it.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "db/store.h"
#include "features/audit/audit_view.h"
#include "features/channels/channels.h"
#include "features/promotions/live.h"
#include "features/reports/revenue_meter.h"
#include "features/shifts/methods.h"
#include "features/shifts/transfers.h"

namespace brimvex::reports {

struct NameCount {
  std::string name;
  int64_t count = 0;
  int64_t amount = 0;
};

// A shift closed on the day, with who closed it; money in đồng.
struct ShiftCash {
  int64_t id = 0;
  std::string staff;
  int64_t expected = 0;
  int64_t counted = 0;
  int64_t difference = 0;
};

struct Digest {
  std::string date;  // shop date
  std::string shop_name;
  int64_t revenue = 0;
  int64_t bills = 0;
  std::vector<shifts::MethodTotal> by_method;
  int64_t discounts = 0;
  int64_t discount_bills = 0;  // paid bills with a discount above 0
  int64_t promo_discounts = 0;
  std::vector<promotions::PromoTotal> by_promotion;
  std::vector<channels::ChannelTotal> by_channel;  // delivery channels only (id above 0)
  int64_t cancelled_items = 0;
  int64_t cancelled_amount = 0;
  std::optional<NameCount> cancel_top;  // who cancelled the most
  int64_t voided_bills = 0;
  std::vector<ShiftCash> shifts;  // closed that day, by id
  int64_t open_bills = 0;         // open now, whatever their day
  int64_t unsent_lines = 0;       // quantity not yet sent on bills open now
  int64_t prebills = 0;
  std::vector<audit::AuditEntry> flagged;  // per action, its 50 newest, oldest first
  std::vector<NameCount> drawer_by_staff;  // manual drawer openings
  std::vector<shifts::CashierNonCash> non_cash;
  double shop_non_cash_share = 0;
  std::vector<shifts::TransferRow> pending;
  int64_t unmatched_count = 0;  // unticked non-cash payments of the 7 days before
  int64_t unmatched_amount = 0;
  int64_t audit_head_id = 0;
  std::string audit_head;  // first 12 hex characters of the last row's hash
  RevenueMeter meter;      // at the day's last second
  std::vector<std::string> warnings;
  std::vector<std::string> low_stock;  // one line per ingredient at or below its minimum
  std::string einvoice_line, ai_summary, feedback_line, bottle_line;
  std::vector<std::string> detective;

  // The record as JSON text.
  std::string String() const;
};

// The digest of a shop date. On a failure of a step that stops it, the record filled so far comes
// back with the error in `error`; an invalid date stops it at once.
Digest DayDigest(db::Store& s, const std::string& date, std::exception_ptr& error);

}  // namespace brimvex::reports
