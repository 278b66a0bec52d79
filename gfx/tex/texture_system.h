#pragma once

#include "app/gprj/application_base.h"

namespace gfx::tex {

// The game's texture step, after the render system: the default textures and
// the "TexItem" importer; shut down before the render system goes.
gprj::SubsystemEntry textureSystemEntry();

}  // namespace gfx::tex
