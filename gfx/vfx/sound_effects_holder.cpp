/*
 * Plays one sound event per holder and keeps its emitter on a scene node. start() posts the event,
 * attach() sets the first position, and each update() moves the emitter and derives its velocity
 * from the distance covered since the last one. The stored position carries that state between
 * calls, and the flags record whether the holder is running.
 */
#include "gfx/vfx/sound_effects_holder.h"

#include "gfx/scene/scene_node.h"
#include "gfx/vfx/effects_holder_data.h"
#include "gfx/vfx/effects_holder_manager.h"

namespace vfx {

namespace {
const float kStill[4] = {0, 0, 0, 0};

math::Vector4 translationOf(const gfx::SceneNode& node) {
  return {node.world.m[3][0], node.world.m[3][1], node.world.m[3][2], 0.0f};
}
}  // namespace

void SoundEffectsHolder::start(part::ParticleSystemManager*, bool) {
  if (active) return;
  emitter.postEvent(data->name);
  active = true;
  playing = true;
  persistent = true;
}

void SoundEffectsHolder::attach(gfx::SceneNode* parent, const math::Vector4*) {
  node = parent;
  if (!parent) return;
  // Stored as well as sent, so the first update measures motion from here and not from the origin.
  position = translationOf(*parent);
  emitter.setPosition(&position.x, kStill);
}

void SoundEffectsHolder::update(float step) {
  if (!active) return;
  if (node) {
    math::Vector4 now = translationOf(*node);
    // A zero step gives no velocity rather than a division by zero.
    float perSecond = step != 0.0f ? 1.0f / step : 0.0f;
    const float velocity[4] = {(now.x - position.x) * perSecond, (now.y - position.y) * perSecond,
                               (now.z - position.z) * perSecond, 0.0f};
    emitter.setPosition(&now.x, velocity);
    position = now;
  }
  runTimers(step);
}

void SoundEffectsHolder::resume() {
  if (!idle) return;
  if (EffectsHolderManager::exists()) EffectsHolderManager::get()->activate(this);
  playing = true;
}

void SoundEffectsHolder::kill() {
  // An idle holder is destroyed on the spot, so no member may be touched after that call.
  if (idle) {
    destroyEffectsHolder(this);
    return;
  }
  playing = false;
  persistent = false;
  active = false;
}

void SoundEffectsHolder::release() {
  emitter.release();
  active = false;
  playing = false;
}

}  // namespace vfx
