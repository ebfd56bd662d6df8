#pragma once
// The owner's promotions: listing, validation, saving and soft delete, and today's use of each.
// Loyalty rules (a non-empty `source`) are never listed, saved or deleted here.
#include <cstdint>
#include <map>
#include <vector>

#include "db/store.h"
#include "features/promotions/promotion.h"

namespace brimvex::promotions {

// The owner's promotions: switched-on first, then priority descending, then id; with today's use
// and the names of combo components.
std::vector<Promotion> Promotions(db::Store& s);
// Validates, then inserts (id 0) or updates the promotion with its audit row; the promotion's id.
// An id that names no owner promotion that is not deleted throws ErrNotFound.
int64_t SavePromotion(db::Store& s, int64_t staff, Promotion p);
// Soft delete with its audit row: bills and combo lines keep referring to the row.
void DeletePromotion(db::Store& s, int64_t id, int64_t staff);

// Validates and normalises the record in place; the first failed check throws its UserError.
void normPromo(db::Store& s, Promotion& p);

// Promotion id -> paid bills of the current shop day that carry it. A failed read throws: a limit
// must never be taken as unused.
std::map<int64_t, int64_t> promoUsedToday(db::Reader& r);

// Reads the columns id, name, kind, active, date_from, date_to, weekdays, time_from, time_to,
// priority, stackable, max_per_day, config, source of one row; a config that does not parse
// leaves the rule fields empty.
Promotion scanPromo(const db::Stmt& row);

}  // namespace brimvex::promotions
