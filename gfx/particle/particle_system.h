#pragma once

#include <cstdint>

#include "gfx/particle/particle_store.h"
#include "gfx/particle/playback_controller.h"
#include "math/types/vector4.h"

namespace gfx {
class Material;
struct SceneNode;
}  // namespace gfx
namespace math {
struct Matrix44;
}

namespace part {

struct AnimDirectionalParams;
class Renderer;

// Turns three random numbers in [0, 1) into three direction axes and a
// point in the emitter's space, used in place of the emitter matrix's rows.
class EmitterShape {
 public:
  virtual ~EmitterShape() = default;
  virtual void sample(float r0, float r1, float r2, math::Vector4 out[4]) const = 0;
};

// One running particle effect: its run of live particles in the shared store.
class ParticleSystem {
 public:
  virtual ~ParticleSystem() = default;
  // True while the system is alive.
  virtual bool update(float step, std::uint32_t layerMask) = 0;
  virtual bool isFinished() const { return true; }
  virtual void restart() {}
  virtual void stopEmission() {}
  virtual bool hasNoShape() const { return false; }
  static const char* getTypeName() { return "part::ParticleSystem"; }

  std::uint32_t particleCount = 0;
  gfx::Material* material = nullptr;
  Renderer* renderer = nullptr;
  gfx::SceneNode* emitterNode = nullptr;
  const EmitterShape* shape = nullptr;
  std::int32_t registryIndex = -1;
  std::uint32_t layerMask = 0xFFFFFFFFu;
};

class alignas(16) AnimDirectionalParticleSystem : public ParticleSystem {
 public:
  // The record is not owned; it outlives the system.
  AnimDirectionalParticleSystem(ParticleVertexBuffer* store, std::uint32_t maxParticles,
                                const AnimDirectionalParams* params, gfx::SceneNode* emitter, Renderer* renderer,
                                const EmitterShape* shape);

  // Emits, advances the old particles by the step and gathers the bounds.
  // A system the mask leaves out copies its run unchanged into the current
  // buffer (the next swap reuses the one it lay in) and only answers
  // whether it is alive.
  bool update(float step, std::uint32_t mask) override;
  bool isFinished() const override { return particleCount == 0 && playback.state == PlaybackController::kStopped; }
  void restart() override;
  void stopEmission() override { playback.setState(PlaybackController::kStopped); }
  bool hasNoShape() const override { return shape == nullptr; }

  void syncPlaybackFromParams();
  void overridePlayMode(std::int32_t mode);

  const AnimDirectionalParams* params;
  PlaybackController playback;
  math::Vector4 up = {0, 1, 0, 0};
  math::Vector4 emitterPosition = {0, 0, 0, 0};
  float transformScale = 1;
  ParticleVertexBuffer* vertexBuffer;
  ParticleRecord* particlesBegin = nullptr;
  ParticleRecord* particlesEnd = nullptr;
  std::uint32_t maxParticles;
  math::Vector4 boundsMin = {0, 0, 0, 0};
  math::Vector4 boundsMax = {0, 0, 0, 0};
  float emissionRemainder = 0;
  float ratePosition = 0;
  bool emitterSeen = false;
  bool rateControlled = false;
  bool playbackOverride = false;
};

// The largest length of the matrix's first three rows.
float emitterScale(const math::Matrix44& m);

}  // namespace part
