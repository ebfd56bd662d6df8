/*
 * Looks up a store's close hooks by reference, so callers can set them.
 */
#include "features/shifts/hooks.h"

namespace brimvex::shifts {

Hooks& HooksOf(db::Store& store) { return store.Attached<Hooks>(); }

}  // namespace brimvex::shifts
