#pragma once
// The department reconciliation as a three-sheet workbook: items, staff, flagged lines.
#include <cstdint>
#include <string>

#include "db/store.h"

namespace brimvex::reports {

struct DeptFile {
  std::string bytes;
  std::string name;  // doi-chieu-bo-phan-….xlsx
};

// Throws what DeptReconcile throws, or when the workbook cannot be written.
DeptFile DeptWorkbook(db::Store& s, const std::string& from, const std::string& to, int64_t shift);

}  // namespace brimvex::reports
