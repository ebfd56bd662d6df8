/*
 * Reaches a shop's demo hooks through the store they are attached to.
 */
#include "features/setup/hooks.h"

namespace brimvex::setup {

Hooks& HooksOf(db::Store& store) { return store.Attached<Hooks>(); }

}  // namespace brimvex::setup
