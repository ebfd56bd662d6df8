// The owner's menu workbooks: download the menu and the template, upload a file for a preview,
// confirm the previewed import.
#include "server/menu_import_routes.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/crypto.h"
#include "base/time.h"
#include "menuio/writer.h"
#include "server/answers.h"
#include "server/multipart.h"
#include "server/server.h"
#include "server/workbook.h"
#include "store/channels.h"
#include "store/menu_admin.h"
#include "store/menu_import.h"

namespace brimvex::server {

using nlohmann::json;

// ---- pending imports ----

std::string PendingImports::put(menuio::File file, int64_t staff, TimePoint now) {
  // The token is the only handle on the stored file: 16 random bytes, written as hex.
  std::string token = base::Hex(base::RandomBytes(16));
  std::lock_guard lock(mu_);
  // Expired uploads are swept on each put, so abandoned previews do not pile up. The test is the
  // same as in take: an entry is still good at the exact moment it expires.
  std::erase_if(entries_, [&](const auto& e) { return e.second.expires < now; });
  entries_[token] = Entry{std::move(file), staff, now + kLifetime};
  return token;
}

// Gives a file out once. Lookup, move and erase happen under one lock, so two confirmations with
// the same token cannot both import it. An unknown token, another member's token and an expired
// one all give nullopt, and the entry stays, so a wrong member's try does not use up the preview.
std::optional<menuio::File> PendingImports::take(const std::string& token, int64_t staff, TimePoint now) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(token);
  if (it == entries_.end() || it->second.staff != staff || it->second.expires < now) return std::nullopt;
  menuio::File f = std::move(it->second.file);
  entries_.erase(it);
  return f;
}

size_t PendingImports::size() {
  std::lock_guard lock(mu_);
  return entries_.size();
}

namespace {

constexpr size_t kMaxUpload = 5 * 1024 * 1024;
constexpr const char* kBadFile = "Chọn file Excel (.xlsx) hoặc .csv, tối đa 5 MB";

bool isOwner(const Request& r) { return staffFrom(r).role == "owner"; }

// ---- handlers ----

Response exportMenu(Server& srv, Request& r) {
  if (!isOwner(r)) return forbidden();
  store::MenuAdmin menu;
  std::vector<store::Channel> channels;
  try {
    menu = store::AdminMenu(srv.Store);
    channels = store::Channels(srv.Store, false);
  } catch (...) {
    return storeError(std::current_exception());
  }
  // Items refer to groups by id but the workbook refers to them by name, so this map must be
  // filled before the item loop below.
  std::map<int64_t, std::string> groupNames;
  std::vector<menuio::ExportGroup> groups;
  for (const auto& g : menu.groups) {
    groupNames[g.id] = g.name;
    menuio::ExportGroup eg;
    eg.Name = g.name;
    // A group with min 1 and max 3 is exported as both Multi and Required; one with min 0 and max
    // 1 is neither.
    eg.Multi = g.max_select > 1;
    eg.Required = g.min_select > 0;
    for (const auto& o : g.options) eg.Options.push_back({o.Name, o.PriceDelta});
    groups.push_back(std::move(eg));
  }
  std::vector<menuio::ExportItem> items;
  for (const auto& c : menu.categories) {
    for (const auto& it : c.items) {
      menuio::ExportItem e;
      e.Category = c.name;
      e.Name = it.name;
      e.Price = it.price;
      e.Station = it.eff_station;
      e.Hidden = !it.active;
      e.PriceMode = it.price_mode;
      e.WeightUnit = it.weight_unit;
      e.MinPrice = it.min_price;
      // A group id without a match in the menu is left out of the item's row instead of failing
      // the whole export.
      for (int64_t gid : it.group_ids)
        if (auto n = groupNames.find(gid); n != groupNames.end()) e.Groups.push_back(n->second);
      // Only channels with their own price for this item get an entry; the full list of channel
      // names goes to the writer separately, in names.
      for (const auto& ch : channels)
        if (auto p = ch.Prices.find(it.id); p != ch.Prices.end()) e.ChannelPrices[ch.Name] = p->second;
      items.push_back(std::move(e));
    }
  }
  std::vector<std::string> names;
  for (const auto& ch : channels) names.push_back(ch.Name);
  std::string bytes;
  try {
    bytes = menuio::ExportWith(items, groups, names);
  } catch (...) {
    return storeError(std::current_exception());
  }
  std::string date = base::ShopDate(std::chrono::floor<std::chrono::seconds>(srv.now()));
  std::erase(date, '-');
  return sendXLSX(std::move(bytes), "thuc-don-" + date + ".xlsx");
}

Response menuTemplate(Server&, Request& r) {
  if (!isOwner(r)) return forbidden();
  std::string bytes;
  try {
    bytes = menuio::Template();
  } catch (...) {
    return storeError(std::current_exception());
  }
  return sendXLSX(std::move(bytes), "mau-nhap-thuc-don.xlsx");
}

Response importPreview(Server& srv, Request& r) {
  if (!isOwner(r)) return forbidden();
  // Measures the whole request body, form framing included, so the largest file that passes is
  // slightly under 5 * 1024 * 1024 bytes.
  if (r.body.size() > kMaxUpload) return apiError(400, "bad_file", kBadFile);
  auto file = formFile(r, "file");
  if (!file) return apiError(400, "bad_file", kBadFile);
  menuio::File parsed;
  try {
    parsed = menuio::Parse(file->filename, file->bytes);
  } catch (const menuio::ParseError& e) {
    return apiError(400, "bad_file", e.what());
  }
  store::ImportPreview plan;
  try {
    plan = store::PlanImport(srv.Store, parsed);
  } catch (...) {
    return storeError(std::current_exception());
  }
  json out{{"preview", plan}};
  // Only a plan that is ok gets a token, so a file with problems can be looked at but not
  // confirmed. The file is moved away here, which is why the plan is made first.
  if (plan.ok) {
    try {
      out["token"] = srv.pendingImports.put(std::move(parsed), staffFrom(r).id, srv.now());
    } catch (...) {
      return storeError(std::current_exception());
    }
  }
  return writeJSON(out);
}

Response importConfirm(Server& srv, Request& r) {
  if (!isOwner(r)) return forbidden();
  Response w;
  json body;
  if (!readJSON(w, r, body)) return w;
  // A body that is no object, or a token that is missing or no string, leaves this empty; take
  // then finds no entry and the answer is the same "expired" as for an old token.
  std::string token;
  if (body.is_object())
    if (auto t = body.find("token"); t != body.end() && t->is_string()) token = t->get<std::string>();
  int64_t staff = staffFrom(r).id;
  // The token is spent before the import runs. If ApplyImport then refuses or fails, the owner has
  // to upload the file again for a new preview.
  auto file = srv.pendingImports.take(token, staff, srv.now());
  if (!file) return apiError(400, "expired", "Bản xem trước đã hết hạn — tải file lên lại");
  store::ImportPreview plan;
  try {
    plan = store::ApplyImport(srv.Store, *file, staff);
  } catch (const store::ImportRefused& e) {
    // A refusal returns its plan under "preview", the same key as in the success answer, and
    // leaves before the menu event is published.
    Response bad;
    bad.status = 400;
    writeJSON(bad, json{{"error", "invalid"}, {"message", e.what()}, {"preview", e.plan}});
    return bad;
  } catch (...) {
    return storeError(std::current_exception());
  }
  srv.publish("menu", 0);
  return writeJSON(json{{"ok", true}, {"preview", plan}});
}

}  // namespace

void Server::menuImportRoutes() {
  router_.Handle("GET /api/menu/export.xlsx", [this](Request& r) { return exportMenu(*this, r); });
  router_.Handle("GET /api/menu/template.xlsx", [this](Request& r) { return menuTemplate(*this, r); });
  router_.Handle("POST /api/menu/import", [this](Request& r) { return importPreview(*this, r); });
  router_.Handle("POST /api/menu/import/confirm", [this](Request& r) { return importConfirm(*this, r); });
}

}  // namespace brimvex::server
