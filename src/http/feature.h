#pragma once
// A feature as the server composes it: its routes, its background loops and the state it owns, all
// given by the feature's one exported function from what it depends on.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "http/route.h"

namespace brimvex::http {

// A background loop, declared like a route: the server runs step once per period until it stops.
struct Loop {
  std::string name;  // for the log
  std::chrono::milliseconds period{60000};
  // Waits up to the time given for an early wake-up; true when woken, which runs the step at once.
  // Empty: the loop only sleeps its period.
  std::function<bool(std::chrono::milliseconds)> wake;
  std::function<void()> step;  // one round of the loop's work; tests call it directly
};

struct Feature {
  explicit Feature(std::string name, Routes routes = {}) : name(std::move(name)), routes(std::move(routes)) {}

  std::string name;
  Routes routes;        // the shop network's routes
  Routes publicRoutes;  // routes of the public table the relay tunnel serves
  std::vector<Loop> loops;
  // Runs once when the server starts its loops, before them, after every feature is composed.
  std::function<void()> start;
  // Runs after every event about a bill (0 for none), for screens that follow bills by themselves.
  std::function<void(int64_t orderID)> onBillEvent;

  // Keeps an object of the feature alive as long as the server, found again by its type.
  template <typename T>
  T& own(std::shared_ptr<T> object) {
    T& ref = *object;
    owned_.push_back({std::type_index(typeid(T)), std::move(object)});
    return ref;
  }
  // The object of type T the feature owns, or null.
  template <typename T>
  T* find() const {
    for (const auto& [type, object] : owned_)
      if (type == std::type_index(typeid(T))) return static_cast<T*>(object.get());
    return nullptr;
  }
  template <typename T>
  T& get() const {
    if (T* found = find<T>()) return *found;
    throw std::logic_error("feature " + name + " owns no " + typeid(T).name());
  }

 private:
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> owned_;
};

}  // namespace brimvex::http
