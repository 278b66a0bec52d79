#pragma once

#include <cstdint>

namespace game::ports {

// What the level asks of the frame renderer, which is built above the game
// world. It installs itself at start-up; without it the level's calls do
// nothing and its questions answer with the game camera's defaults.
class FrameRenderer {
 public:
  // The buckets' per-layer end hooks for the first four queue slots of both views.
  virtual void clearViewSlots() {}
  // The microseconds since the previous call become the frame delta.
  virtual void beginFrameTiming() {}
  // View width over height; doubled (horizontal split) or halved (vertical
  // split) in two-player split screen.
  virtual float viewAspect() const { return 4.0f / 3.0f; }
  virtual float nearPlane() const { return 1.0f; }
  virtual float farPlane() const { return 2000.0f; }
  // The view state kept from the previous level.
  virtual void resetLevelState() {}
  // A new back-buffer size or presentation: every target released, the
  // device reset with the size, presenting at once when `immediate` is not 0
  // and once per retrace otherwise, then the targets made again. The last
  // argument is not read.
  virtual void applyDisplayMode(std::uint32_t /*width*/, std::uint32_t /*height*/, std::int32_t /*immediate*/,
                                std::int32_t /*ignored*/) {}
  // The viewport the GUI draws in: the device's current one, shrunk about
  // its centre by the level's render scale when that is below 0.999.
  virtual void guiViewport(std::uint32_t& x, std::uint32_t& y, std::uint32_t& width, std::uint32_t& height) const {
    x = y = width = height = 0;
  }

 protected:
  ~FrameRenderer() = default;
};

void installFrameRenderer(FrameRenderer* renderer);
FrameRenderer* frameRenderer();

}  // namespace game::ports
