#pragma once

// The two steps the application takes around every rendered frame.
namespace gfx {

// Puts the render-state cache back to its defaults.
void beginFrame();
// Runs the end-of-frame handlers and presents.
void endFrame();

}  // namespace gfx
