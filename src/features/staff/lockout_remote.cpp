// Remote approval codes: a placeholder that refuses every code until remote approvals exist.
#include "base/errors.h"
#include "features/staff/errors.h"
#include "features/staff/lockout.h"

namespace brimvex::staff {

Staff useRemoteApproval(db::Store&, const std::string&) { throw base::Error(staff::ErrNotRemoteApproval); }

}  // namespace brimvex::staff
