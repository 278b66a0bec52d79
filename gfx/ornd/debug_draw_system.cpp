#include "gfx/ornd/debug_draw_system.h"

#include "gfx/stats/text_mode_renderer.h"

namespace ornd {

namespace {

bool startDebugDraw() { return stats::StatDisplay::create(); }

void stopDebugDraw() { stats::StatDisplay::destroy(); }

}  // namespace

gprj::SubsystemEntry debugDrawEntry() {
  return {&startDebugDraw, &stopDebugDraw, nullptr, nullptr, "debug draw init failed"};
}

}  // namespace ornd
