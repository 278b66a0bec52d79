#pragma once

#include <cstdint>

namespace game::ports {

// What the level asks of the frame renderer, which is built above the game
// world. It installs itself at start-up; without it the level's calls do
// nothing and its questions answer with the game camera's defaults.
class FrameRenderer {
 public:
  virtual void clearViewSlots() {}
  virtual void beginFrameTiming() {}
  virtual float viewAspect() const { return 4.0f / 3.0f; }
  virtual float nearPlane() const { return 1.0f; }
  virtual float farPlane() const { return 2000.0f; }
  // The view state kept from the previous level.
  virtual void resetLevelState() {}
  virtual void applyDisplayMode(std::uint32_t /*width*/, std::uint32_t /*height*/, std::int32_t /*vsync*/,
                                std::int32_t /*antialiasing*/) {}

 protected:
  ~FrameRenderer() = default;
};

void installFrameRenderer(FrameRenderer* renderer);
FrameRenderer* frameRenderer();

}  // namespace game::ports
