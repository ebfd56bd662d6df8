#pragma once
// One paid bill of a report period, as the per-channel figures read it.
#include <cstdint>
#include <string>

namespace brimvex::reports {

struct BillRow {
  int64_t channel_id = 0;  // 0 for the shop's own sales
  std::string channel;     // the channel's name, "" for the shop's own sales
  int64_t total = 0;       // the bill's total, đồng
  int64_t commission_bp = 0;  // the commission copied onto the bill when it was opened
};

}  // namespace brimvex::reports
