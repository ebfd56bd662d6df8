/*
 * Serves the eTax guide of one obligation as JSON or as a printable page, and records that the
 * owner has filed it. The query or the body names the obligation by its key, and both views are
 * built afresh from the store through EtaxViewFor. Recording a filing drops the shared EtaxCache
 * and then publishes a tax event.
 */
#include <nlohmann/json.hpp>

#include "base/json_fields.h"

#include "features/staff/routes.h"
#include "features/tax/etax_print.h"
#include "features/tax/guide.h"
#include "features/tax/routes.h"
#include "http/answers.h"

namespace brimvex::tax {

using nlohmann::json;

namespace {

struct Submitted {
  std::string key, submitted_on, reference;
};

// A field that is absent or null becomes an empty string, while one of another type makes get
// throw. The object check comes first because find on an array or a number reports nothing found,
// and such a body would pass as three empty fields.
void from_json(const json& j, Submitted& s) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  auto text = [&](const char* k) {
    auto it = j.find(k);
    return it == j.end() || it->is_null() ? std::string() : it->get<std::string>();
  };
  s.key = text("key");
  s.submitted_on = text("submitted_on");
  s.reference = text("reference");
}

http::Response etaxGet(const RouteDeps& d, http::Request& r) {
  return http::writeJSON(json(EtaxViewFor(d.store, r.queryValue("key"), d.store.now())));
}

http::Response etaxSubmitted(const RouteDeps& d, http::Request& r) {
  http::Response w;
  Submitted in;
  // On a failed read, w already holds the answer to send.
  if (!http::readJSON(w, r, in)) return w;
  EtaxSubmission saved =
      RecordEtaxSubmission(d.store, in.key, in.submitted_on, in.reference, staff::staffFrom(r).id, d.store.now());
  // The filing is stored before the cache is dropped, and the event goes out last, so readers
  // woken by it rebuild from the new record.
  d.etax.forget();
  d.publish("tax", 0);
  http::created(w);
  http::writeJSON(w, json(saved));
  return w;
}

// As the declaration print: typed texts are escaped and the page runs only its own script file.
http::Response etaxPrint(const RouteDeps& d, http::Request& r) {
  EtaxView v = EtaxViewFor(d.store, r.queryValue("key"), d.store.now());
  http::Response w;
  w.set("Content-Type", "text/html; charset=utf-8");
  w.set("Cache-Control", "no-store");
  w.set("Content-Security-Policy", kPrintPolicy);
  w.body = EtaxPrintPage(v, d.store.now());
  return w;
}

}  // namespace

http::Routes EtaxRoutes(const RouteDeps& d) {
  return {
      {.pattern = "GET /api/tax/etax", .access = http::kOwner, .handler = http::bind(d, etaxGet), .heavy = true},
      {"POST /api/tax/etax/submitted", http::kOwner, http::bind(d, etaxSubmitted)},
      {.pattern = "GET /api/tax/etax/print", .access = http::kOwner, .handler = http::bind(d, etaxPrint),
       .heavy = true},
  };
}

}  // namespace brimvex::tax
