// Remote approval codes: a placeholder that refuses every code until remote approvals exist.
#include "store/errors.h"
#include "store/lockout.h"

namespace brimvex::store {

Staff useRemoteApproval(Store&, const std::string&) { throw Error(ErrNotRemoteApproval); }

}  // namespace brimvex::store
