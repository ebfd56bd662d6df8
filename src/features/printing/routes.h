#pragma once
// The owner's shop settings (shop, bank account, printers, switches) and the printer test.
#include <functional>
#include <string>

#include "features/printing/printers.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::printing {

// Queues an owner notice (kind, de-duplication reference, text); returns the number queued.
using QueueNotice = std::function<int(const std::string& kind, const std::string& ref, const std::string& text)>;

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
  Printers& printers;
  QueueNotice queueNotice;
};
http::Routes Routes(const RouteDeps& deps);

}  // namespace brimvex::printing
