#pragma once

// The two steps the application takes around every rendered frame.
namespace gfx {

// Puts the render-state cache back to its defaults.
void beginFrame();
// Brings the scene's world matrices up to date from the root, lets the newest
// frame renderer draw, then runs the end-of-frame handlers and presents.
void endFrame();

}  // namespace gfx
