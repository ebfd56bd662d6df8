/*
 * Stores sales channels with their commission, markup and per-dish prices, works out what a dish
 * costs on a channel, and finishes the per-channel sales totals. Reads build a Channel from its
 * row and then attach its own prices from channel_prices. Writes check their input first, then
 * change the rows and add an audit row in the same transaction, so neither is kept without the
 * other. Percentages are held in basis points throughout, 10000 being 100%.
 */
#include "features/channels/channels.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/json_fields.h"
#include "db/audit.h"

namespace brimvex::channels {

namespace {

constexpr int64_t kMaxChannelPrice = 100'000'000;
constexpr size_t kMaxName = 40;
constexpr const char* kOwnSales = "Tại quán / mang về";

// scanChannel reads these columns by position, so the order here and its indexes must change
// together.
constexpr const char* kChannelCols = "SELECT id, name, commission_bp, markup_bp, round_to, active FROM channels";

// The price map is left empty; Channels and GetChannel fill it with a second query.
Channel scanChannel(const db::Stmt& q) {
  return Channel{q.Int(0), q.Text(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5) != 0, {}};
}

// The name key of the duplicate check: trimmed, letter case ignored.
std::string nameKey(std::string_view name) { return base::Lower(base::TrimSpace(name)); }

}  // namespace

// The dish's own price wins and is returned unrounded, as is the menu price when there is no
// markup. Otherwise the marked-up price is rounded to the nearest multiple of round_to, halves
// upward: 45000 at 1500 bp and step 1000 is (517500000 + 5000000) ÷ 10000000 = 52, so 52000. A
// step of 0 or less counts as 1, which also avoids dividing by zero.
int64_t Channel::ChannelPrice(int64_t itemID, int64_t menuPrice) const {
  if (auto own = prices.find(itemID); own != prices.end()) return own->second;
  if (markup_bp == 0) return menuPrice;
  int64_t r = round_to > 0 ? round_to : 1;
  // r × ⌊(price × (10000 + markup) + r × 5000) ÷ (r × 10000)⌋; prices and markups are never
  // negative here, so the integer division is the floor.
  return r * ((menuPrice * (10000 + markup_bp) + r * 5000) / (r * 10000));
}

void to_json(nlohmann::json& j, const Channel& c) {
  nlohmann::json prices = nlohmann::json::object();
  for (const auto& [item, price] : c.prices) prices[std::to_string(item)] = price;
  j = nlohmann::json{{"id", c.id},           {"name", c.name},         {"commission_bp", c.commission_bp},
                     {"markup_bp", c.markup_bp}, {"round_to", c.round_to}, {"active", c.active},
                     {"prices", prices}};
}

void from_json(const nlohmann::json& j, ChannelInput& in) {
  in.name = j.value("name", std::string());
  // The store answers out-of-range values in its own words; here only the type is held.
  in.commission_bp = base::IntField(j, "commission_bp", base::kIntMin, base::kIntMax);
  in.markup_bp = base::IntField(j, "markup_bp", base::kIntMin, base::kIntMax);
  in.round_to = base::IntField(j, "round_to", base::kIntMin, base::kIntMax);
  // An absent or null flag leaves the field unset, which SaveChannel reads as active.
  auto active = j.find("active");
  if (active != j.end() && !active->is_null()) in.active = active->get<bool>();
}

void to_json(nlohmann::json& j, const ChannelTotal& t) {
  j = nlohmann::json{{"channel_id", t.channel_id}, {"name", t.name},          {"bills", t.bills},
                     {"revenue", t.revenue},       {"commission", t.commission}, {"net", t.net}};
}

std::vector<Channel> Channels(db::Store& s, bool activeOnly) {
  return s.Read([&](db::Reader& r) {
    std::vector<Channel> out;
    // Maps a channel id to its index in out; an index stays valid while the vector grows, a
    // pointer would not.
    std::map<int64_t, size_t> at;
    {
      db::Stmt q = r.Query(std::string(kChannelCols) + " WHERE deleted = 0" + (activeOnly ? " AND active = 1" : "") +
                           " ORDER BY sort, id");
      while (q.Next()) {
        at[q.Int(0)] = out.size();
        out.push_back(scanChannel(q));
      }
    }
    db::Stmt q = r.Query("SELECT channel_id, item_id, price FROM channel_prices");
    while (q.Next()) {
      // The query covers the prices of every channel, so rows of deleted channels, or of inactive
      // ones under activeOnly, find no index and are dropped.
      if (auto c = at.find(q.Int(0)); c != at.end()) out[c->second].prices[q.Int(1)] = q.Int(2);
    }
    return out;
  });
}

Channel GetChannel(db::Store& s, int64_t id) {
  return s.Read([&](db::Reader& r) {
    Channel c;
    {
      db::Stmt q = r.Query(std::string(kChannelCols) + " WHERE id=?", id);
      if (!q.Next()) throw base::Error(base::ErrNotFound);
      c = scanChannel(q);
    }
    db::Stmt q = r.Query("SELECT item_id, price FROM channel_prices WHERE channel_id=?", id);
    while (q.Next()) c.prices[q.Int(0)] = q.Int(1);
    return c;
  });
}

// An id above 0 edits that channel, otherwise one is created; either way the row's id is returned.
int64_t SaveChannel(db::Store& s, int64_t id, const ChannelInput& in, int64_t staff) {
  std::string name = base::CleanLine(in.name);
  if (name.empty() || base::RuneCount(name) > kMaxName) throw base::UserInvalid("Nhập tên kênh (tối đa 40 ký tự)");
  auto pct = [](int64_t bp) { return bp >= 0 && bp <= 10000; };
  if (!pct(in.commission_bp) || !pct(in.markup_bp)) throw base::UserInvalid("Phần trăm phải từ 0 đến 100");
  // 0 stands for the default step of 1000, so the list below need not accept it.
  int64_t roundTo = in.round_to == 0 ? 1000 : in.round_to;
  if (roundTo != 1 && roundTo != 100 && roundTo != 500 && roundTo != 1000)
    throw base::UserInvalid("Làm tròn giá phải là 1, 100, 500 hoặc 1.000đ");
  bool active = in.active.value_or(true);

  s.Read([&](db::Reader& r) {
    std::string key = nameKey(name);
    // Leaving out the channel's own id lets it be saved under its present name. Names are compared
    // through nameKey, so "App" and "app" clash.
    db::Stmt q = r.Query("SELECT id, name FROM channels WHERE deleted = 0 AND id <> ?", id);
    while (q.Next())
      if (nameKey(q.Text(1)) == key) throw base::UserInvalid("Đã có kênh “" + q.Text(1) + "”");
  });
  // Called only for its throw: an unknown id ends as ErrNotFound before the write begins.
  if (id > 0) GetChannel(s, id);

  return s.Write([&](db::Tx& tx) {
    if (id > 0) {
      if (tx.Exec("UPDATE channels SET name=?, commission_bp=?, markup_bp=?, round_to=?, active=? WHERE id=?", name,
                  in.commission_bp, in.markup_bp, roundTo, active, id) == 0)
        throw base::Error(base::ErrNotFound);
    } else {
      // A new channel sorts last: one above the highest sort, deleted channels counted, or 0 in an
      // empty table.
      tx.Exec("INSERT INTO channels(name, commission_bp, markup_bp, round_to, active, sort) "
              "VALUES(?,?,?,?,?,(SELECT COALESCE(MAX(sort)+1, 0) FROM channels))",
              name, in.commission_bp, in.markup_bp, roundTo, active);
      // Reassigned so that the audit row and the return value carry the new row's id.
      id = tx.LastInsertId();
    }
    db::auditTx(tx, staff, std::nullopt, "channel", 0,
                nlohmann::json{{"channel_id", id},
                               {"name", name},
                               {"commission_bp", in.commission_bp},
                               {"markup_bp", in.markup_bp},
                               {"summary", "Kênh " + name + ": hoa hồng " + pctText(in.commission_bp) + ", giá +" +
                                               pctText(in.markup_bp)}});
    return id;
  });
}

// Marks the row deleted instead of removing it, so its id and name stay in the table. The channel
// is read first for the audit text, and an unknown id throws there.
void DeleteChannel(db::Store& s, int64_t id, int64_t staff) {
  Channel c = GetChannel(s, id);
  s.Write([&](db::Tx& tx) {
    tx.Exec("UPDATE channels SET deleted=1, active=0 WHERE id=?", id);
    db::auditTx(tx, staff, std::nullopt, "channel", 0,
                nlohmann::json{{"channel_id", id}, {"name", c.name}, {"deleted", true}, {"summary", "Xoá kênh " + c.name}});
  });
}

// Checks the whole map before writing, so one bad dish or price leaves all prices as they were.
// Negative prices pass on purpose: setChannelPricesTx takes them as removals.
void SetChannelPrices(db::Store& s, int64_t channelID, const std::map<int64_t, int64_t>& prices, int64_t staff) {
  Channel c = GetChannel(s, channelID);
  s.Read([&](db::Reader& r) {
    for (const auto& [item, price] : prices) {
      if (!r.QueryInt("SELECT 1 FROM items WHERE id=?", item)) throw base::UserInvalid("Món không tồn tại");
      if (price > kMaxChannelPrice) throw base::UserInvalid("Giá không hợp lệ");
    }
  });
  s.Write([&](db::Tx& tx) {
    setChannelPricesTx(tx, channelID, prices);
    db::auditTx(tx, staff, std::nullopt, "channel", 0,
                nlohmann::json{{"channel_id", channelID},
                               {"name", c.name},
                               {"prices", prices.size()},
                               {"summary", "Sửa giá kênh " + c.name + " (" + std::to_string(prices.size()) + " món)"}});
  });
}

// A negative price removes the dish's own price, after which ChannelPrice falls back to the
// markup; 0 is stored as a real price. Dishes not in the map keep theirs. It runs in the caller's
// transaction and checks neither ids nor the upper limit.
void setChannelPricesTx(db::Tx& tx, int64_t channelID, const std::map<int64_t, int64_t>& prices) {
  for (const auto& [item, price] : prices) {
    if (price < 0) {
      tx.Exec("DELETE FROM channel_prices WHERE channel_id=? AND item_id=?", channelID, item);
    } else {
      tx.Exec("INSERT INTO channel_prices(channel_id, item_id, price) VALUES(?,?,?) "
              "ON CONFLICT(channel_id, item_id) DO UPDATE SET price=excluded.price",
              channelID, item, price);
    }
  }
}

// Writes basis points as a percentage with a decimal comma and no trailing zeros: 1250 gives
// "12,5%", 2000 gives "20%". The fraction is padded to two digits first, or 5 would read as 0,5%
// instead of "0,05%".
std::string pctText(int64_t bp) {
  std::string sign = bp < 0 ? "-" : "";
  int64_t v = bp < 0 ? -bp : bp;
  std::string frac = std::to_string(v % 100);
  if (frac.size() < 2) frac = "0" + frac;
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return sign + std::to_string(v / 100) + (frac.empty() ? "" : "," + frac) + "%";
}

// Takes sums with revenue and commission already filled in, and adds net. Channel id 0 stands for
// the shop's own sales, which get their fixed name here.
std::vector<ChannelTotal> channelReport(std::vector<ChannelTotal> sums) {
  for (auto& t : sums) {
    if (t.channel_id == 0) t.name = kOwnSales;
    t.net = t.revenue - t.commission;
  }
  std::stable_sort(sums.begin(), sums.end(), [](const ChannelTotal& a, const ChannelTotal& b) {
    // Own sales come first whatever their revenue; the rest follow by falling revenue, and the
    // stable sort keeps ties in their incoming order.
    if ((a.channel_id == 0) != (b.channel_id == 0)) return a.channel_id == 0;
    return a.revenue > b.revenue;
  });
  return sums;
}

}  // namespace brimvex::channels
