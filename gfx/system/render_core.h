#pragma once

// The render core: what every draw needs once the device exists, made by the
// render-system start-up and destroyed before the device goes.
namespace gfx::system {

// Makes, each only when it does not exist yet, the render-state cache with its
// defaults and the vertex-declaration cache, then marks the core ready. False
// when there is no render device or a part cannot be made.
bool initRenderCore();
// Clears the mark and destroys what initRenderCore made, in reverse order.
void shutdownRenderCore();
bool renderCoreReady();

}  // namespace gfx::system
