#pragma once

namespace gfx {
struct Camera;
struct SceneNode;
}  // namespace gfx

namespace game::ports {

// The sparks and the trails the level steps and draws; whoever builds them
// installs this. Without it the calls do nothing.
class LevelEffects {
 public:
  virtual void updateSparks(float /*step*/) {}
  virtual void renderSparks(const gfx::Camera&) {}
  // The slow-motion trigger and the camera vehicle's node drive the trails.
  virtual void updateTrails(float /*step*/, bool /*trigger*/, gfx::SceneNode* /*node*/) {}
  virtual void resetTrails(gfx::SceneNode* /*node*/) {}
  virtual void renderTrails(const gfx::Camera&) {}

 protected:
  ~LevelEffects() = default;
};

void installLevelEffects(LevelEffects* effects);
LevelEffects* levelEffects();

}  // namespace game::ports
