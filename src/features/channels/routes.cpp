#include "features/channels/routes.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "features/channels/channels.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::channels {

using nlohmann::json;

namespace {

struct PricesBody {
  std::map<int64_t, int64_t> prices;
  size_t entries = 0;
};

// A dish id key: a decimal integer and nothing else.
int64_t itemKey(const std::string& key) {
  int64_t id = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (key.empty() || ec != std::errc() || end != key.data() + key.size()) throw base::Error(base::ErrBadJSON);
  return id;
}

void from_json(const json& j, PricesBody& b) {
  const json& prices = j.at("prices");
  if (!prices.is_object()) throw base::Error(base::ErrBadJSON);
  b.entries = prices.size();
  // The store answers a price over its limit in its own words; here only the type is held.
  for (const auto& [key, value] : prices.items())
    b.prices[itemKey(key)] = base::IntValue(value, "price", base::kIntMin, base::kIntMax);
}

http::Response saved(const RouteDeps& d, int64_t id, bool creation) {
  d.publish("channels", 0);
  http::Response w;
  if (creation) http::created(w);
  http::writeJSON(w, json{{"ok", true}, {"id", id}});
  return w;
}

// GET /api/channels: the active channels; all that are not deleted for an owner asking all=1.
http::Response listChannels(const RouteDeps& d, http::Request& r) {
  bool all = r.queryValue("all") == "1" && staff::staffFrom(r).role == staff::Role::kOwner;
  return http::writeJSON(json(Channels(d.store, !all)));
}

// POST /api/channels and PUT /api/channels/{id}: the body first, then the path id.
http::Response saveChannel(const RouteDeps& d, http::Request& r) {
  http::Response w;
  ChannelInput in;
  if (!http::readJSON(w, r, in)) return w;
  int64_t id = 0;
  bool creation = r.param("id").empty();
  if (!creation) {
    auto pid = http::pathID(w, r);
    if (!pid) return w;
    id = *pid;
  }
  return saved(d, SaveChannel(d.store, id, in, staff::staffFrom(r).id), creation);
}

http::Response deleteChannel(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  DeleteChannel(d.store, *id, staff::staffFrom(r).id);
  d.publish("channels", 0);
  return http::writeJSON(json{{"ok", true}});
}

// PUT /api/channels/{id}/prices: path id, body, then the number of entries.
http::Response channelPrices(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  PricesBody in;
  if (!http::readJSON(w, r, in)) return w;
  if (in.entries > kMaxPriceEntries) throw base::Error(base::ErrInvalid);
  SetChannelPrices(d.store, *id, in.prices, staff::staffFrom(r).id);
  d.publish("channels", 0);
  return http::writeJSON(json{{"ok", true}});
}

}  // namespace

http::Routes Routes(const RouteDeps& d) {
  return {
      {"GET /api/channels", http::kStaff, http::bind(d, listChannels)},
      {"POST /api/channels", http::kOwnerPIN, http::bind(d, saveChannel)},
      {"PUT /api/channels/{id}", http::kOwnerPIN, http::bind(d, saveChannel)},
      {"DELETE /api/channels/{id}", http::kOwnerPIN, http::bind(d, deleteChannel)},
      {"PUT /api/channels/{id}/prices", http::kOwnerPIN, http::bind(d, channelPrices)},
  };
}

http::Feature Feature(const RouteDeps& deps) { return http::Feature("channels", Routes(deps)); }

}  // namespace brimvex::channels
