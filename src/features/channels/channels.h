#pragma once
// Sales channels (delivery apps) and their fixed dish prices, as the menu workbooks read and write them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"

namespace brimvex::channels {

struct Channel {
  int64_t id = 0;
  std::string name;
  int64_t commission_bp = 0;
  int64_t markup_bp = 0;
  int64_t round_to = 0;
  bool active = true;
  std::map<int64_t, int64_t> prices;  // dish id -> fixed price on this channel
};
// `prices` is an object keyed by the dish id in decimal.
void to_json(nlohmann::json& j, const Channel& c);

// Channels not deleted (only active ones when asked), by sort then id, with their prices.
std::vector<Channel> Channels(db::Store& s, bool activeOnly);
// For each entry: a price of -1 or below removes the channel's price for the dish, any other sets it.
void setChannelPricesTx(db::Tx& tx, int64_t channelID, const std::map<int64_t, int64_t>& prices);

}  // namespace brimvex::channels
