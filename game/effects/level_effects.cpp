/*
 * Passes the level's spark and trail calls on to their managers through one static object. Each
 * call first asks whether its manager exists and otherwise does nothing, so the level may call at
 * any time between start and stop.
 */
#include "game/effects/level_effects.h"

#include "game/effects/shared_effects.h"
#include "game/effects/sparks_manager.h"
#include "game/effects/trail_import.h"
#include "game/ports/level_effects.h"

namespace game::effects {

namespace {

// It has no state of its own, and its static lifetime keeps the installed pointer valid until
// stopLevelEffects replaces it with null.
struct Forward final : ports::LevelEffects {
  void updateSparks(float step) override {
    if (SparksManager::exists()) SparksManager::get()->update(step);
  }
  void renderSparks(const gfx::Camera& camera, gfx::RenderBuckets& buckets) override {
    if (SparksManager::exists()) SparksManager::get()->render(camera, buckets);
  }
  void updateTrails(float step, bool emitting, const gfx::SceneInstance* source) override {
    if (trail::TrailImport::exists()) trail::TrailImport::get()->update(step, emitting, source);
  }
  void resetTrails() override {
    if (trail::TrailImport::exists()) trail::TrailImport::get()->destroyInstances();
  }
  void renderTrails(gfx::RenderBuckets& buckets) override {
    if (trail::TrailImport::exists()) trail::TrailImport::get()->render(buckets);
  }
} gForward;

}  // namespace

bool startLevelEffects() {
  ports::installLevelEffects(&gForward);
  startSharedEffects();
  return true;
}

void stopLevelEffects() {
  stopSharedEffects();
  ports::installLevelEffects(nullptr);
}

}  // namespace game::effects
