/*
 * Declares the particle kind of effect holder, which owns a scene node and borrows its systems
 * from a particle manager.
 */
#pragma once

#include "gfx/scene/scene_node.h"
#include "gfx/vfx/effects_holder.h"

namespace part {
class AnimDirectionalParticleSystem;
}

namespace vfx {

// The particle systems of a record's items, emitted from the holder's node.
class alignas(16) ParticleEffectsHolder : public EffectsHolder {
 public:
  // Must not fall below EffectsHolderData::kMaxParticles, or start would leave out the items
  // beyond it.
  static constexpr std::uint32_t kSlots = 8;
  static constexpr std::uint32_t kMaxParticles = 10000;

  explicit ParticleEffectsHolder(const EffectsHolderData* record) : EffectsHolder(record) {}
  ~ParticleEffectsHolder() override { release(); }

  void play(float duration) override;
  void onLifetimeEnd() override;
  void resume() override;
  void start(part::ParticleSystemManager* manager, bool controlFlag) override;
  void attach(gfx::SceneNode* parent, const math::Vector4* position) override;
  void kill() override;
  void release() override;
  void update(float step) override;
  void playWithRate(float newRate, float duration) override;

  float rate = -1.0f;  // below 0: emission is not the holder's
  // Null where an item has no parameters or no system could be made, so each use checks.
  part::AnimDirectionalParticleSystem* systems[kSlots] = {};
  // Set when the lifetime's end stops emission, cleared when resume restarts it.
  bool emissionStopped = false;
  // Not owned; it must outlive the holder, whose release returns the systems to it.
  part::ParticleSystemManager* particleManager = nullptr;
  gfx::SceneNode node;

 private:
  void setRate(float value);
  void restartAll();
  void stopAll();
};

}  // namespace vfx
