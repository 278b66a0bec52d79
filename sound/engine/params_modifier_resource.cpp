#include "sound/engine/params_modifier_resource.h"

#include "datacompile/type/compiled_type.h"
#include "sound/engine/params_modifier_resource_ptr.h"

namespace sound::engine {

DATACOMPILE_REGISTER(ParamsModifierResource);
DATACOMPILE_REGISTER(ParamsModifierResourcePtr);
DATACOMPILE_REGISTER(ValueModifierResource);
DATACOMPILE_REGISTER(RegulatedValueModifierResource);

}  // namespace sound::engine
