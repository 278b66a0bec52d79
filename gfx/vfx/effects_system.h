#pragma once

#include "app/gprj/application_base.h"

namespace vfx {

// The effects-holder manager and its "EffectHolder" importer, made after the
// particle importer and the render system, destroyed before them.
gprj::SubsystemEntry effectsHolderEntry();

}  // namespace vfx
