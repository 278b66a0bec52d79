#pragma once

namespace gfx {
struct Camera;
class RenderBuckets;
struct SceneInstance;
}  // namespace gfx

namespace game::ports {

// The sparks and the trails the level steps and draws; whoever builds them
// installs this. Without it the calls do nothing.
class LevelEffects {
 public:
  virtual void updateSparks(float /*step*/) {}
  virtual void renderSparks(const gfx::Camera&, gfx::RenderBuckets&) {}
  // The trails copy the source (the camera vehicle's instance) while it emits.
  virtual void updateTrails(float /*step*/, bool /*emitting*/, const gfx::SceneInstance* /*source*/) {}
  // The copies of the trails' previous source go.
  virtual void resetTrails() {}
  virtual void renderTrails(gfx::RenderBuckets&) {}

 protected:
  ~LevelEffects() = default;
};

void installLevelEffects(LevelEffects* effects);
LevelEffects* levelEffects();

}  // namespace game::ports
