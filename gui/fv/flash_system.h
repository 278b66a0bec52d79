#pragma once

#include "app/gprj/application_base.h"

namespace fv {

// The movie cache, with the game world's movie port over it: the level's
// movies are instances of cached movies.
gprj::SubsystemEntry movieCacheEntry();

// The importers of flash movie and flash viewer sections, with the frame's
// flash-viewer half of the GUI port over the viewer's render hook.
gprj::SubsystemEntry flashViewerEntry();

}  // namespace fv
