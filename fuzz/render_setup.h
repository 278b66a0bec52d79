#pragma once

#include "core/log/log_tracer.h"
#include "gfx/scene/camera.h"

// What the section fuzz targets share: a silent log tracer, the import
// registry, and the renderer as the game starts it, over the recording
// device so that every draw runs without a window.
namespace fuzzrender {

class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

// Made once; false when a part cannot be made.
bool start();

// A camera at the origin looking along +z.
gfx::Camera& camera();

void beginFrame();
void endFrame();

// The back and depth buffers as the scene's targets while f draws.
template <typename F>
void drawFrame(F&& f) {
  beginFrame();
  f();
  endFrame();
}

}  // namespace fuzzrender
