/*
 * Registers Event, with its described fields, as a datacompile type.
 */
#include "sound/engine/event.h"

#include "datacompile/type/compiled_type.h"

namespace sound::engine {

DATACOMPILE_REGISTER(Event);

}  // namespace sound::engine
