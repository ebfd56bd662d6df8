#pragma once
// The owner's audit log routes: GET /api/audit and GET /api/audit/verify.
#include "server/http.h"
#include "server/staff.h"
#include "store/store.h"

namespace brimvex::server {

// GET /api/audit?from=&to=&action=&staff_id=: the entries of the period (at most 1000), the
// per-staff counts and the filter menu's actions. Owners only.
Response auditLog(store::Store& s, const Request& r, const Staff& me);
// GET /api/audit/verify: the hash-chain check of the whole log. Owners only.
Response auditVerify(store::Store& s, const Request& r, const Staff& me);

}  // namespace brimvex::server
