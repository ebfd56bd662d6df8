#pragma once
// The one form of an item on the owner's list of things that need attention.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace brimvex::reports {

// One thing that needs the owner's attention; `page` is the client page that deals with it and
// `ref` the bill for the page "pos".
struct DashAttention {
  std::string kind;
  std::string level;  // "danger", "warning" or "info"
  std::string title;
  std::string sub;
  int64_t count = 0;
  int64_t amount = 0;  // đồng
  std::string action;
  std::string page;
  int64_t ref = 0;
};
void to_json(nlohmann::json& j, const DashAttention& a);

}  // namespace brimvex::reports
