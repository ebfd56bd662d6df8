// The display's own side: its page, its view, its event stream and the VietQR picture, and the
// till's state that decides what its displays show.
#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/store.h"
#include "features/bills/orders.h"
#include "features/display/errors.h"
#include "features/display/pairing.h"
#include "features/display/routes_shared.h"
#include "features/display/view.h"
#include "features/webapp/webapp.h"
#include "http/answers.h"
#include "http/gate.h"

namespace brimvex::display {

using nlohmann::json;

namespace {

constexpr int kQRSide = 512;
// Wake messages a display may leave unread before its stream is dropped (it reconnects and rereads).
constexpr size_t kStreamBuffer = 32;
// Streams of displays still showing their code: a small pool of their own, so that codes handed
// out to anyone on the Wi-Fi never take the slots of staff screens and paired displays.
constexpr int kPendingStreams = 16;
constexpr int kPendingStreamsPerAddress = 4;

// words
int64_t unixMs(base::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

http::Response page() {
  const base::EmbeddedFile* f = webapp::webFile("customer-display.html");
  if (!f) return http::plainText(404, "404 page not found");
  http::Response w;
  w.set("Content-Type", "text/html; charset=utf-8");
  w.set("Cache-Control", "no-cache");
  w.body = std::string(f->data);
  return w;
}

// The answer must be looked at before the device: for a display still waiting to be paired,
// displayDevice fills the answer with its code and leaves the device empty.
http::Response view(const RouteDeps& d, http::Request& r) {
  ScreenOf screen = displayDevice(d, r);
  if (screen.answer) return std::move(*screen.answer);
  return http::writeJSON(DisplayView(d.store, d.displays.state(screen.device), d.store.clock().Now()));
}

// The picture is built from the bill as it stands at this request, not from an earlier view, so
// its amount follows the current due. A state without a payable VietQR bill ends in
// ErrNothingToPay, and a display not yet paired gets the JSON with its code.
http::Response vietQRPicture(const RouteDeps& d, http::Request& r) {
  ScreenOf screen = displayDevice(d, r);
  if (screen.answer) return std::move(*screen.answer);
  auto info = stateVietQR(d.store, d.displays.state(screen.device));
  if (!info) throw base::Error(ErrNothingToPay);
  return http::sendPNG(vietqr::QRPNG(info->payload, kQRSide));
}

// The device name is not used here: DisplayDevice only tells a paired display, which takes a slot
// from the shared pool, from one still showing its code, which takes one from pendingPool. A token
// known to neither is refused before a stream is opened.
http::Response events(const RouteDeps& d, http::StreamLimiter& pendingPool, http::Request& r) {
  std::string hash = displayHash(r);
  if (hash.empty()) throw base::Error(ErrUnpaired);
  auto now = d.store.clock().Now();
  http::StreamLimiter* pool = &d.streams;
  try {
    DisplayDevice(d.store, hash);
  } catch (const base::Error& e) {
    if (!e.Is(base::ErrNotFound)) throw;
    if (!d.displays.pendingCode(hash, now)) throw base::Error(ErrUnpaired);
    pool = &pendingPool;
  }
  Displays& displays = d.displays;
  db::Store& store = d.store;
  return http::eventStream(d.hub, *pool, http::clientIP(r), unixMs(now),
                           [&displays, &store, hash](const std::shared_ptr<http::StreamSink>& sink) {
                             // The subscription holds the sink weakly: a strong pointer would keep
                             // the sink alive, while the subscription itself is tied to the sink's
                             // close callback.
                             std::weak_ptr<http::StreamSink> weak = sink;
                             sink->OnClose(displays.subscribe(hash, [weak, &store] {
                               auto s = weak.lock();
                               if (!s) return;
                               if (s->Pending() >= kStreamBuffer) {
                                 s->Close();
                                 return;
                               }
                               s->Send(fmt::format("data: {{\"type\":\"display\",\"ts\":{}}}\n\n",
                                                   unixMs(store.clock().Now())));
                             }));
                           });
}

struct StateBody {
  std::string device, phase, method;
  int64_t order_id = 0, received = 0;
};
// A missing or null text reads as empty and is left to setState to judge, while a value of another
// type throws. The numbers are taken over the whole integer range, so setState refuses negatives
// itself.
void from_json(const json& j, StateBody& b) {
  auto text = [&j](const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::string();
    return it->get<std::string>();
  };
  b.device = text("device");
  b.phase = text("phase");
  b.method = text("method");
  b.order_id = base::IntField(j, "order_id", base::kIntMin, base::kIntMax);
  b.received = base::IntField(j, "received", base::kIntMin, base::kIntMax);
}

// Everything is checked before the registry is touched, so a refused request leaves the displays
// on the previous state. Method and received are kept only for pay; with order or thanks they are
// dropped.
http::Response setState(const RouteDeps& d, http::Request& r) {
  http::Response w;
  StateBody in;
  if (!http::readJSON(w, r, in)) return w;
  if (!validDevice(in.device) || in.received < 0 || in.order_id < 0) throw base::Error(base::ErrInvalid);
  displayState st{.order_id = in.order_id, .phase = in.phase, .at = d.store.clock().Now()};
  if (in.phase == "pay") {
    if (!payMethod(in.method)) throw base::Error(base::ErrInvalid);
    st.method = in.method;
    st.received = in.received;
  } else if (in.phase == "idle") {
    // An id sent along with idle is cleared, so the idle state refers to no bill and skips the
    // lookup below.
    st.order_id = 0;
  } else if (in.phase != "order" && in.phase != "thanks") {
    throw base::Error(base::ErrInvalid);
  }
  if (st.phase != "idle") {
    if (st.order_id == 0) throw base::Error(base::ErrInvalid);
    bills::GetOrder(d.store, st.order_id);  // a bill that is not there answers 404 and keeps the old state
  }
  // The state is stored before the wake-up, since a woken display reads it back through the view.
  d.displays.setState(in.device, st);
  return http::writeJSON(json{{"ok", true}, {"displays", notifyDevice(d.store, d.displays, in.device)}});
}

}  // namespace

// Pairing in the store is tried first and the waiting codes second. Only ErrNotFound leads on to
// the codes; another store error passes through, so a failing database is not mistaken for an
// unpaired display.
ScreenOf displayDevice(const RouteDeps& d, const http::Request& r) {
  ScreenOf out;
  out.hash = displayHash(r);
  if (out.hash.empty()) throw base::Error(ErrUnpaired);
  try {
    out.device = DisplayDevice(d.store, out.hash);
    return out;
  } catch (const base::Error& e) {
    if (!e.Is(base::ErrNotFound)) throw;
  }
  auto code = d.displays.pendingCode(out.hash, d.store.clock().Now());
  if (!code) throw base::Error(ErrUnpaired);
  out.answer = http::writeJSON(json{{"paired", false}, {"code", *code}});
  return out;
}

http::Routes screenRoutes(const RouteDeps& d) {
  // One pool for the route's whole life: the handler holds it by shared_ptr, because a pool made
  // per request would limit nothing.
  auto pendingPool = std::make_shared<http::StreamLimiter>(kPendingStreams, kPendingStreamsPerAddress);
  return {
      {"GET /customer-display", http::kPublic, [](http::Request&) { return page(); }},
      {"GET /api/display/screen/view", http::kDisplay, [d](http::Request& r) { return view(d, r); }},
      {"GET /api/display/screen/events", http::kDisplay,
       [d, pendingPool](http::Request& r) { return events(d, *pendingPool, r); }},
      {"GET /api/display/screen/vietqr.png", http::kDisplay, [d](http::Request& r) { return vietQRPicture(d, r); }},
      {"POST /api/display/state", http::kCashier, [d](http::Request& r) { return setState(d, r); }},
  };
}

}  // namespace brimvex::display
