/*
 * Carries what the effect kinds have in common: membership of one list at a time, two countdown
 * timers and the choice of kind for a record. The timers call back into kill and onLifetimeEnd,
 * which each kind defines for itself.
 */
#include "gfx/vfx/effects_holder.h"

#include <new>

#include "gfx/particle/anim_directional_params.h"
#include "gfx/vfx/animation_effects_holder.h"
#include "gfx/vfx/effects_holder_data.h"
#include "gfx/vfx/particle_effects_holder.h"
#include "gfx/vfx/sound_effects_holder.h"

namespace vfx {

void EffectsHolder::play(float duration) {
  resume();
  lifetime = duration;
}

void EffectsHolder::linkInto(EffectsHolderList& into) {
  unlink();
  into.insert(into.end(), this);
  list_ = &into;
}

void EffectsHolder::unlink() {
  if (list_) list_->remove(this);
  list_ = nullptr;
}

// A timer fires on the update after it drops below zero: at 0.5 with steps of 0.5 it goes to 0,
// then to -0.5, and the third update fires it.
void EffectsHolder::runTimers(float step) {
  if (killTimer != kStopped) {
    if (killTimer >= 0.0f) {
      killTimer -= step;
    } else {
      // The holder is still written to after this call, so kill must not delete it here.
      kill();
      killTimer = kStopped;
    }
  }
  if (lifetime != kStopped) {
    if (lifetime >= 0.0f) {
      lifetime -= step;
    } else {
      // Cleared before the callback, so a lifetime set inside onLifetimeEnd is kept.
      lifetime = kStopped;
      onLifetimeEnd();
    }
  }
}

void EffectsHolder::setSoundParameter(const char* name, float value) {
  if (auto* sound = dynamic_cast<SoundEffectsHolder*>(this); sound && active) sound->emitter.setGameParameter(name, value);
}

void EffectsHolder::postSoundEvent(const char* name) {
  if (auto* sound = dynamic_cast<SoundEffectsHolder*>(this); sound && active) sound->emitter.postEvent(name);
}

// A single item in one of the two modes is enough for false. Empty slots are skipped, and a record
// without items gives true.
bool playsCyclically(const EffectsHolderData& record) {
  for (std::uint32_t i = 0; i < record.particleCount; ++i) {
    const part::AnimDirectionalParams* params = record.particles[i].get();
    if (params && (params->playMode == part::kPlaying || params->playMode == part::kReversePlaying)) return false;
  }
  return true;
}

EffectsHolder* makeHolder(const EffectsHolderData* record) {
  if (!record) return nullptr;
  if (record->childGroupName) return new (std::nothrow) AnimationEffectsHolder(record);
  if (record->particleCount > 0) return new (std::nothrow) ParticleEffectsHolder(record);
  return new (std::nothrow) SoundEffectsHolder(record);
}

}  // namespace vfx
