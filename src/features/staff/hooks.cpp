/*
 * Gives each store its own Hooks object, attached to the store.
 */
#include "features/staff/hooks.h"

#include "db/store.h"

namespace brimvex::staff {

Hooks& HooksOf(db::Store& store) { return store.Attached<Hooks>(); }

}  // namespace brimvex::staff
