/*
 * Gives handlers a checked date range from the query, answering 400 in their place, and a display
 * form for dates.
 */
#include "http/period.h"

#include "base/errors.h"
#include "http/answers.h"

namespace brimvex::http {

std::optional<base::Period> period(Response& w, const Request& r, base::Time now) {
  base::Period p{r.queryValue("from"), r.queryValue("to")};
  if (p.from.empty()) p.from = base::ShopDate(now);
  if (p.to.empty()) p.to = p.from;
  try {
    // The result is dropped: the call serves for the throw that rejects a bad range.
    p.Bounds();
  } catch (const base::Error&) {
    apiError(w, 400, "bad_period", "Khoảng ngày không hợp lệ (tối đa 366 ngày)");
    return std::nullopt;
  }
  return p;
}

std::string viDate(const std::string& date) {
  if (!base::ParseShopDate(date)) return date;
  return date.substr(8, 2) + "/" + date.substr(5, 2) + "/" + date.substr(0, 4);
}

}  // namespace brimvex::http
