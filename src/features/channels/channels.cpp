#include "features/channels/channels.h"

#include <nlohmann/json.hpp>

namespace brimvex::channels {

void to_json(nlohmann::json& j, const Channel& c) {
  nlohmann::json prices = nlohmann::json::object();
  for (const auto& [item, price] : c.prices) prices[std::to_string(item)] = price;
  j = nlohmann::json{{"id", c.id},           {"name", c.name},         {"commission_bp", c.commission_bp},
                     {"markup_bp", c.markup_bp}, {"round_to", c.round_to}, {"active", c.active},
                     {"prices", prices}};
}

std::vector<Channel> Channels(db::Store& s, bool activeOnly) {
  return s.Read([&](db::Reader& r) {
    std::vector<Channel> out;
    std::map<int64_t, size_t> at;
    {
      db::Stmt q = r.Query(std::string("SELECT id, name, commission_bp, markup_bp, round_to, active FROM channels "
                                   "WHERE deleted = 0") +
                       (activeOnly ? " AND active = 1" : "") + " ORDER BY sort, id");
      while (q.Next()) {
        at[q.Int(0)] = out.size();
        out.push_back(Channel{q.Int(0), q.Text(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5) != 0, {}});
      }
    }
    db::Stmt q = r.Query("SELECT channel_id, item_id, price FROM channel_prices");
    while (q.Next()) {
      if (auto c = at.find(q.Int(0)); c != at.end()) out[c->second].prices[q.Int(1)] = q.Int(2);
    }
    return out;
  });
}

void setChannelPricesTx(db::Tx& tx, int64_t channelID, const std::map<int64_t, int64_t>& prices) {
  for (const auto& [item, price] : prices) {
    if (price <= -1) {
      tx.Exec("DELETE FROM channel_prices WHERE channel_id=? AND item_id=?", channelID, item);
    } else {
      tx.Exec("INSERT INTO channel_prices(channel_id, item_id, price) VALUES(?,?,?) "
              "ON CONFLICT(channel_id, item_id) DO UPDATE SET price=excluded.price",
              channelID, item, price);
    }
  }
}

}  // namespace brimvex::channels
