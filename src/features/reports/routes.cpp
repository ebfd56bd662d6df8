/*
 * Joins three route groups into one feature: the department routes first, then the sales and
 * dashboard routes appended in that order.
 */
#include "features/reports/routes.h"

namespace brimvex::reports {

http::Feature Feature(const RouteDeps& deps, const DashboardDeps& dashboard) {
  http::Feature f("reports", Routes(deps));
  for (http::Routes part : {SalesRoutes(deps), DashboardRoutes(dashboard)})
    f.routes.insert(f.routes.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  return f;
}

}  // namespace brimvex::reports
