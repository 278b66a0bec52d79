#pragma once

namespace gfx {
struct SceneNode;
}

// The render core: what every draw needs once the device exists, made by the
// render-system start-up and destroyed before the device goes.
namespace gfx::system {

// Makes, in this order and each only when it does not exist yet, the root
// scene node, the render-state cache with its defaults, the shared
// vertex-declaration setter and the vertex-declaration cache. Ready, and
// true, only when all four exist; without a render device the three after
// the root cannot be made.
bool initRenderCore();
// Clears the mark, then destroys what exists of the four in reverse order.
// Nodes still under the root are detached, not freed: they belong to others.
void shutdownRenderCore();
// The frame steps run only while this holds.
bool isRenderCoreReady();
bool hasRootSceneNode();
// Game objects attach their top nodes here with mark-stale; null while there
// is no render core.
SceneNode* rootSceneNode();

}  // namespace gfx::system
