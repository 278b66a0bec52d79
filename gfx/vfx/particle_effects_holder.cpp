/*
 * Runs up to eight particle systems from one node and decides when the holder is finished. Start
 * makes the systems, attach places the node, and update watches the systems, driving their rate
 * when it is positive. The flags playing, active and persistent carry the outcome to the manager,
 * which parks or destroys the holder on its next update.
 */
#include "gfx/vfx/particle_effects_holder.h"

#include <algorithm>

#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_system_manager.h"
#include "gfx/vfx/effects_holder_data.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "math/types/matrix44.h"

namespace vfx {

namespace {
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
}

void ParticleEffectsHolder::start(part::ParticleSystemManager* manager, bool controlFlag) {
  if (active) return;
  particleManager = manager;
  std::uint32_t items = std::min(data->particleCount, kSlots);
  // Without a manager no system is made, yet the holder still becomes active; its first update
  // then finds nothing unfinished.
  for (std::uint32_t i = 0; i < items && manager; ++i) {
    const part::AnimDirectionalParams* params = data->particles[i].get();
    if (!params) continue;
    systems[i] = manager->createAnimDirectionalSystem(kMaxParticles, params, &node, nullptr, kAllLayers);
    if (systems[i]) systems[i]->rateControlled = controlFlag;
  }
  active = true;
  playing = true;
  persistent = playsCyclically(*data);
}

void ParticleEffectsHolder::attach(gfx::SceneNode* parent, const math::Vector4* position) {
  math::Matrix44 inverse;
  if (parent) {
    node.attachTo(parent, true);
    // The inverse below is taken from the parent's world matrix, so that has to be current.
    parent->updateWorldMatrix();
    math::Matrix44::inverse(inverse, parent->world);
  } else {
    math::Matrix44::inverse(inverse, node.world);
  }
  if (position) {
    math::Matrix44 local = node.local;
    math::Vector4 at;
    // Position is in world space and is brought into the parent's: with an unrotated, unscaled
    // parent at (10, 0, 0), a position of (12, 0, 0) becomes a local (2, 0, 0).
    math::transformPoint(at, {position->x, position->y, position->z, 1.0f}, inverse);
    local.m[3][0] = at.x, local.m[3][1] = at.y, local.m[3][2] = at.z;
    node.setLocalMatrix(local);
  }
  node.updateWorldMatrix();
}

// Reaches only systems started with the control flag, but the rate is remembered either way.
void ParticleEffectsHolder::setRate(float value) {
  if (value == rate) return;
  for (part::AnimDirectionalParticleSystem* s : systems)
    if (s && s->rateControlled) s->ratePosition = value;
  rate = value;
}

void ParticleEffectsHolder::restartAll() {
  for (part::AnimDirectionalParticleSystem* s : systems)
    if (s) s->restart();
}

void ParticleEffectsHolder::stopAll() {
  for (part::AnimDirectionalParticleSystem* s : systems)
    if (s) s->stopEmission();
}

void ParticleEffectsHolder::play(float duration) {
  resume();
  lifetime = duration;
  // Rate 2 with duration 4 is stored as 0.5, so the first update's lifetime * rate gives 4 * 0.5 =
  // 2 again. The systems are not touched here.
  if (duration != kStopped && duration > 0.0f && rate > 0.0f) rate = rate / duration;
}

void ParticleEffectsHolder::playWithRate(float newRate, float duration) {
  setRate(newRate);
  play(duration);
}

void ParticleEffectsHolder::update(float step) {
  if (!active) return;
  // At rate 0 the holder counts as playing only while a system still has particles.
  playing = rate != 0.0f;
  bool unfinished = false;
  for (part::AnimDirectionalParticleSystem* s : systems) {
    if (!s || s->isFinished()) continue;
    unfinished = true;
    if (s->particleCount > 0) playing = true;
  }
  if (unfinished) {
    // Compounds each frame by design; the rate curve's sample clamps it.
    if (rate > 0.0f && lifetime != kStopped && lifetime != 0.0f) setRate(std::max(0.0f, lifetime * rate));
    runTimers(step);
    return;
  }
  // All systems are done. A persistent holder without a kill timer is parked by the manager's next
  // update; clearing active gets the others destroyed.
  playing = false;
  if (!persistent || killTimer != kStopped) active = false;
}

// Acts only when the rate is negative. The flag tells resume that the systems need a restart.
void ParticleEffectsHolder::onLifetimeEnd() {
  if (rate >= 0.0f || emissionStopped) return;
  stopAll();
  emissionStopped = true;
}

void ParticleEffectsHolder::resume() {
  if (idle) {
    if (EffectsHolderManager::exists()) EffectsHolderManager::get()->activate(this);
    if (rate < 0.0f) {
      restartAll();
      emissionStopped = false;
    }
    // Without this the next update would park the holder again.
    playing = true;
  } else if (emissionStopped) {
    restartAll();
    emissionStopped = false;
  }
}

// An idle holder deletes itself, so the caller must not touch it afterwards. An active one stops
// emitting and, no longer persistent, is destroyed after its systems finish.
void ParticleEffectsHolder::kill() {
  if (idle) {
    destroyEffectsHolder(this);
    return;
  }
  stopAll();
  persistent = false;
}

// Also run by the destructor; emptied slots make a second call harmless to the systems.
void ParticleEffectsHolder::release() {
  node.detach();
  for (part::AnimDirectionalParticleSystem*& s : systems) {
    if (s && particleManager) particleManager->destroySystem(s);
    s = nullptr;
  }
  playing = false;
  active = false;
}

}  // namespace vfx
