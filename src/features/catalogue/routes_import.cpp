// The owner's menu workbooks: download the menu and the template, upload a file for a preview,
// confirm the previewed import.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/errors.h"
#include "base/time.h"
#include "db/store.h"
#include "features/catalogue/errors.h"
#include "features/catalogue/menu_admin.h"
#include "features/catalogue/menu_import.h"
#include "features/catalogue/routes_shared.h"
#include "features/channels/channels.h"
#include "features/staff/routes.h"
#include "formats/menuio/writer.h"
#include "formats/workbook/xlsx.h"
#include "http/answers.h"
#include "http/multipart.h"

namespace brimvex::catalogue {

using nlohmann::json;

namespace {

using namespace menuhttp;

// The workbook's own limit, under the frame's 16 MiB for every import path.
constexpr uint64_t kMaxUpload = 5 * http::kMiB;
constexpr const char* kBadFile = "Chọn file Excel (.xlsx) hoặc .csv, tối đa 5 MB";

// Turns the admin menu into the writer's rows. Groups go first because dishes refer to them by id
// while the workbook names them, so groupNames must be filled before the dish loop.
http::Response exportMenu(const RouteDeps& d, http::Request&) {
  MenuAdmin menu = AdminMenu(d.store);
  std::vector<channels::Channel> channels = channels::Channels(d.store, false);
  std::map<int64_t, std::string> groupNames;
  std::vector<menuio::ExportGroup> groups;
  for (const auto& g : menu.groups) {
    groupNames[g.id] = g.name;
    menuio::ExportGroup eg;
    eg.name = g.name;
    // The selection limits shrink to two flags: min 0 and max 3 gives multi without required, min
    // 1 and max 1 gives required without multi.
    eg.multi = g.max_select > 1;
    eg.required = g.min_select > 0;
    for (const auto& o : g.options) eg.options.push_back({o.name, o.price_delta});
    groups.push_back(std::move(eg));
  }
  std::vector<menuio::ExportItem> items;
  for (const auto& c : menu.categories) {
    for (const auto& it : c.items) {
      menuio::ExportItem e;
      e.category = c.name;
      e.name = it.name;
      e.price = it.price;
      e.station = it.eff_station;
      e.hidden = !it.active;
      e.price_mode = it.price_mode;
      e.weight_unit = it.weight_unit;
      e.min_price = it.min_price;
      for (int64_t gid : it.group_ids)
        if (auto n = groupNames.find(gid); n != groupNames.end()) e.groups.push_back(n->second);
      // Only a price set for this very dish is written. A dish priced through the channel's markup
      // gets no entry, so the file does not present a computed price as a fixed one.
      for (const auto& ch : channels)
        if (auto p = ch.prices.find(it.id); p != ch.prices.end()) e.channel_prices[ch.name] = p->second;
      items.push_back(std::move(e));
    }
  }
  std::vector<std::string> names;
  for (const auto& ch : channels) names.push_back(ch.name);
  std::string date = base::ShopDate(d.store.now());
  std::erase(date, '-');
  return http::sendXLSX(menuio::ExportWith(items, groups, names), "thuc-don-" + date + ".xlsx");
}

http::Response menuTemplate(const RouteDeps&, http::Request&) {
  return http::sendXLSX(menuio::Template(), "mau-nhap-thuc-don.xlsx");
}

// Parses and plans without touching the menu. A missing file, an oversized body and a parse
// failure all end as ErrBadFile; row errors do not throw but come back inside the plan.
http::Response importPreview(const RouteDeps& d, http::Request& r) {
  std::optional<http::FormFile> file;
  // The limit is held against the whole body, multipart framing included, and before the form is
  // parsed.
  if (r.body.size() <= kMaxUpload) file = http::formFile(r, "file");
  if (!file) throw base::UserError(base::ErrBadFile, kBadFile);
  menuio::File parsed;
  try {
    parsed = menuio::Parse(file->filename, file->bytes);
  } catch (const menuio::ParseError& e) {
    throw base::UserError(base::ErrBadFile, e.what());
  }
  ImportPreview plan = PlanImport(d.store, parsed);
  json out{{"preview", plan}};
  // Only a plan without errors earns a token. The file is moved away here, so this must stay after
  // PlanImport, which still reads it.
  if (plan.ok) out["token"] = d.pendingImports.put(std::move(parsed), staff::staffFrom(r).id, d.store.clock().Now());
  return http::writeJSON(out);
}

// Applies the stored file, not anything sent again: the body carries just the token.
http::Response importConfirm(const RouteDeps& d, http::Request& r) {
  http::Response w;
  json body;
  if (!http::readJSON(w, r, body)) return w;
  std::string token;
  // A token that is absent or not a string stays empty and ends as ErrImportExpired, like an
  // unknown one.
  if (body.is_object())
    if (auto t = body.find("token"); t != body.end() && t->is_string()) token = t->get<std::string>();
  int64_t staff = staff::staffFrom(r).id;
  // The entry is gone once taken, so if ApplyImport throws, the owner has to upload the file
  // again.
  auto file = d.pendingImports.take(token, staff, d.store.clock().Now());
  if (!file) throw base::Error(ErrImportExpired);
  // The menu may have changed since the preview; ApplyImport plans afresh, and the answer shows
  // that plan rather than the previewed one.
  ImportPreview plan = ApplyImport(d.store, *file, staff);
  d.publish("menu", 0);
  return http::writeJSON(json{{"ok", true}, {"preview", plan}});
}

}  // namespace

// The upload route admits 16 MiB, above kMaxUpload, so a 6 MiB file reaches importPreview and is
// answered with kBadFile.
http::Routes importRoutes(const RouteDeps& d) {
  return {
      {.pattern = "GET /api/menu/export.xlsx",
       .access = http::kOwner,
       .handler = http::bind(d, exportMenu),
       .heavy = true},
      {.pattern = "GET /api/menu/template.xlsx",
       .access = http::kOwner,
       .handler = http::bind(d, menuTemplate),
       .heavy = true},
      {.pattern = "POST /api/menu/import",
       .access = http::kOwner,
       .handler = http::bind(d, importPreview),
       .max_body = 16 * http::kMiB,
       .body_deadline = std::chrono::seconds(120),
       .heavy = true},
      {.pattern = "POST /api/menu/import/confirm",
       .access = http::kOwner,
       .handler = http::bind(d, importConfirm),
       .heavy = true},
  };
}

}  // namespace brimvex::catalogue
