#pragma once

#include "app/gprj/application_base.h"

namespace font3 {

// The game's font step, after the textures: the font library with its
// 2 MiB pool and the built-in default font; shut down before the textures go.
gprj::SubsystemEntry fontSystemEntry();

}  // namespace font3
