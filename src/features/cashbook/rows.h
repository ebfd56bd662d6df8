#pragma once
// The one way an entry is read from its table, shared by the single read and the book.
#include "db/conn.h"
#include "features/cashbook/cashbook.h"

namespace brimvex::cashbook {

// Selects the entry columns entryRow reads; append a WHERE clause.
inline constexpr const char* kEntrySelect =
    "SELECT e.id, e.at, e.kind, e.category_id, c.name, c.system, e.amount, e.method, e.drawer,"
    " COALESCE(e.shift_id, 0), e.note, e.photo, e.staff_id, COALESCE(st.name, ''), COALESCE(e.supplier_id, 0),"
    " COALESCE(sp.name, ''), COALESCE(e.stock_in_id, 0), COALESCE(e.ref, ''), e.voided_at, COALESCE(vb.name, ''),"
    " e.void_reason"
    " FROM cash_entries e JOIN cash_categories c ON c.id = e.category_id"
    " LEFT JOIN staff st ON st.id = e.staff_id LEFT JOIN suppliers sp ON sp.id = e.supplier_id"
    " LEFT JOIN staff vb ON vb.id = e.voided_by";

CashEntry entryRow(const db::Stmt& q);

}  // namespace brimvex::cashbook
