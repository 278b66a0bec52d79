/*
 * Declares an effects holder that plays a sound and borrows the scene node it follows.
 */
#pragma once

#include "gfx/vfx/effects_holder.h"
#include "math/types/vector4.h"
#include "sound/emitter_handle.h"

namespace vfx {

// The sound event named like its record, on an emitter that follows the node.
class alignas(16) SoundEffectsHolder : public EffectsHolder {
 public:
  explicit SoundEffectsHolder(const EffectsHolderData* record) : EffectsHolder(record) {}
  // Inside a destructor the call resolves to this class's release(), so the emitter is let go
  // before the base part is destroyed.
  ~SoundEffectsHolder() override { release(); }

  void onLifetimeEnd() override { playing = false; }
  void resume() override;
  void start(part::ParticleSystemManager* manager, bool controlFlag) override;
  void attach(gfx::SceneNode* parent, const math::Vector4* position) override;
  void kill() override;
  void release() override;
  void update(float step) override;
  // The first argument is dropped, so only the duration takes effect here.
  void playWithRate(float, float duration) override { play(duration); }

  sound::EmitterHandle emitter;
  gfx::SceneNode* node = nullptr;
  math::Vector4 position = {0, 0, 0, 0};
};

}  // namespace vfx
