#pragma once
// Sales channels (delivery apps): their commission, their price rule and per-dish prices, and the
// per-channel figures of a report.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"

namespace brimvex::channels {

struct Channel {
  int64_t id = 0;
  std::string name;
  int64_t commission_bp = 0;  // the app's commission, basis points
  int64_t markup_bp = 0;      // default channel price = menu price plus this share
  int64_t round_to = 0;       // channel prices from the markup are rounded half up to this many đồng
  bool active = true;
  std::map<int64_t, int64_t> prices;  // dish id -> own price on this channel

  // The dish's price on this channel: its own price here, else the menu price when there is no
  // markup, else the menu price plus the markup rounded half up to round_to (1 when 0 or less).
  int64_t ChannelPrice(int64_t itemID, int64_t menuPrice) const;
};
// `prices` is an object keyed by the dish id in decimal.
void to_json(nlohmann::json& j, const Channel& c);

// The body of the save routes; integers are read strictly, an absent `active` means true.
struct ChannelInput {
  std::string name;
  int64_t commission_bp = 0;
  int64_t markup_bp = 0;
  int64_t round_to = 0;
  std::optional<bool> active;
};
void from_json(const nlohmann::json& j, ChannelInput& in);

// One row of the per-channel report.
struct ChannelTotal {
  int64_t channel_id = 0;  // 0 for the shop's own sales
  std::string name;
  int64_t bills = 0;
  int64_t revenue = 0;
  int64_t commission = 0;
  int64_t net = 0;
};
void to_json(nlohmann::json& j, const ChannelTotal& t);

// The most entries one price change may hold.
inline constexpr size_t kMaxPriceEntries = 2000;

// Channels not deleted (only active ones when asked), by sort then id, with their prices.
std::vector<Channel> Channels(db::Store& s, bool activeOnly);
// One channel with its prices, deleted or not; ErrNotFound when there is none.
Channel GetChannel(db::Store& s, int64_t id);
// Validates and saves a channel (id 0 = new) with its audit row; the channel's id.
int64_t SaveChannel(db::Store& s, int64_t id, const ChannelInput& in, int64_t staff);
// Soft delete: hidden from every list, kept for the bills that name it.
void DeleteChannel(db::Store& s, int64_t id, int64_t staff);
// Checks the entries (existing dishes, at most 100 000 000đ; a negative price removes the dish's
// own price) and applies them with one audit row.
void SetChannelPrices(db::Store& s, int64_t channelID, const std::map<int64_t, int64_t>& prices, int64_t staff);
// For each entry: a negative price removes the channel's price for the dish, any other sets it.
// No checks, no audit row: the caller's transaction owns both (the menu import relies on this).
void setChannelPricesTx(db::Tx& tx, int64_t channelID, const std::map<int64_t, int64_t>& prices);

// Basis points as a percentage text: 2500 -> "25%", 2250 -> "22,5%", 1205 -> "12,05%".
std::string pctText(int64_t bp);

// The per-channel figures from each channel's sums of paid bills (bills, revenue, commission cut
// per bill): the shop's own row first under its own name, then by revenue from high to low (ties
// keep the order they came in), each with its net.
std::vector<ChannelTotal> channelReport(std::vector<ChannelTotal> sums);

}  // namespace brimvex::channels
