/*
 * Passes start and stop requests to the statistics display, returning create's result.
 */
#include "gfx/ornd/debug_draw_system.h"

#include "gfx/stats/text_mode_renderer.h"

namespace ornd {

bool startStatDisplay() { return stats::StatDisplay::create(); }

void stopStatDisplay() { stats::StatDisplay::destroy(); }

}  // namespace ornd
