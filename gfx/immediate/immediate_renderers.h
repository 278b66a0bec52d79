#pragma once

#include "app/gprj/application_base.h"

namespace gfx {

// The game's start-up step right after the built-in shaders: the polygon
// and line renderers, stopped before the render system.
gprj::SubsystemEntry immediateRenderersEntry();

// The batched HUD renderer, once the default textures exist.
gprj::SubsystemEntry hudRendererEntry();

}  // namespace gfx
