/*
 * Runs one particle effect through a frame: playback moves on, new particles are emitted, the old
 * run is advanced from where it lay into the shared store's current buffer, and the bounds are
 * taken from the survivors. The system owns no particle memory, only a begin, an end and a count
 * into the store. Each update therefore has to place the run anew, even when the layer mask skips
 * the system, since the store switches buffers between frames.
 */
#include "gfx/particle/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/material/material.h"
#include "gfx/particle/anim_directional_params.h"
#include "gfx/particle/particle_simulation.h"
#include "gfx/particle/renderer.h"
#include "gfx/scene/scene_node.h"

namespace part {

namespace {

constexpr float kLargest = 3.4028235e38f;
constexpr char kTextureParam[] = "ParticleTexture";

}  // namespace

float emitterScale(const math::Matrix44& m) {
  float largest = 0;
  for (int r = 0; r < 3; ++r)
    largest = std::max(largest, std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]));
  return largest;
}

AnimDirectionalParticleSystem::AnimDirectionalParticleSystem(ParticleVertexBuffer* store, std::uint32_t maxParticles,
                                                             const AnimDirectionalParams* params,
                                                             gfx::SceneNode* emitter, Renderer* renderer,
                                                             const EmitterShape* shape)
    : params(params), vertexBuffer(store), maxParticles(maxParticles) {
  this->renderer = renderer;
  this->emitterNode = emitter;
  this->shape = shape;
  material = renderer ? renderer->getMaterial() : nullptr;
  // The record can only lower the limit; zero or a negative value leaves the argument as it is.
  if (params->maxParticles > 0 && static_cast<std::uint32_t>(params->maxParticles) < maxParticles)
    this->maxParticles = static_cast<std::uint32_t>(params->maxParticles);
  // The material is the renderer's, shared: the last system made decides the batch's texture.
  if (material && params->texture.get() && material->hasParam(kTextureParam))
    material->setTextureRef(material->getParamIndex(kTextureParam), params->texture);
  playback.setRange(std::max(params->playStart, 0.0f), params->playEnd);
  playback.setMode(params->playMode);
  playback.restart();
}

void AnimDirectionalParticleSystem::restart() {
  playback.restart();
  // The next update then takes the emitter's present position as its starting point, so a moved
  // emitter leaves no trail. Living particles are kept.
  emitterSeen = false;
}

void AnimDirectionalParticleSystem::syncPlaybackFromParams() {
  bool differs = params->playMode != playback.playMode || params->playStart != playback.start ||
                 params->playEnd != playback.end;
  // Restarting on a difference alone lets an unchanged record keep its running time. Once
  // overridePlayMode has been called, the record is not followed here any more.
  if (playbackOverride || !differs) return;
  playback.setMode(params->playMode);
  playback.setRange(std::max(params->playStart, 0.0f), std::min(params->playEnd, 1.0f));
  playback.restart();
}

void AnimDirectionalParticleSystem::overridePlayMode(std::int32_t mode) {
  playbackOverride = true;
  playback.setMode(mode);
}

bool AnimDirectionalParticleSystem::update(float step, std::uint32_t mask) {
  ParticleVertexBuffer& store = *vertexBuffer;
  if (!(mask & layerMask)) {
    // Left as they are, but moved: the next swap reuses the buffer they lie in.
    std::uint32_t n = std::min(particleCount, store.freeRecords());
    if (n && particlesBegin != store.writePointer)
      std::memmove(static_cast<void*>(store.writePointer), particlesBegin, n * sizeof(ParticleRecord));
    particlesBegin = store.writePointer;
    // Set from the old write pointer, so this has to come before the store advances past the run.
    // If the store is short of room, the particles at the end of the run are lost.
    particlesEnd = particlesBegin + n;
    particleCount = n;
    store.advance(n);
    return !isFinished();
  }
  if (!params->curveTable) {
    // A record that was never imported has no life curves to advance by.
    particleCount = 0;
    // Leaves an empty run in the current buffer instead of pointers into one that will be reused.
    particlesBegin = particlesEnd = store.writePointer;
    return !isFinished();
  }
  // Read before playback advances, so the step in which playback ends still emits.
  bool wasPlaying = playback.state == PlaybackController::kPlaying;
  if (playback.state == PlaybackController::kPaused) step = 0;
  const AnimDirectionalParams& p = *params;
  float t0 = playback.time;
  float advance = p.useFixedStep && p.fixedStep > 0.0001f ? p.fixedStep : step;
  // Playback runs in fractions of the duration: a step of 0.02 with a duration of 4 advances it by
  // 0.005. A duration near zero does not advance it at all.
  playback.advance(std::fabs(p.duration) < 0.0001f ? 0 : advance / p.duration);
  float t1 = playback.state == PlaybackController::kPlaying ? playback.time : 0;
  static const math::Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  const math::Matrix44& world = emitterNode ? emitterNode->world : kIdentity;
  transformScale = p.scaleWithTransform ? emitterScale(world) : 1.0f;
  std::uint32_t n = emissionCount(*this, step, wasPlaying, t0);

  ParticleVertexWriter writer(&store);
  ParticleRecord* begin = writer.current();
  // An inverted box, so the first living particle sets both corners.
  Bounds box{lanes::splat(kLargest), lanes::splat(-kLargest)};
  math::Vector4 follow;
  // Goes before the old run because it sets follow, which the old particles need too. New
  // particles therefore lie in front of the old ones.
  emitParticles(*this, writer, world, step, t1, n, &follow, &box);
  // particlesBegin still points to the previous run here; it may be replaced only after this has
  // read it.
  if (particleCount) advanceParticles(*this, writer, particlesBegin, particleCount, step, 0, follow, &box);
  writer.commit();
  particlesBegin = begin;
  particlesEnd = store.writePointer;
  particleCount = static_cast<std::uint32_t>(particlesEnd - particlesBegin);
  // With no survivors the box is still inverted, so the bounds shrink to the emitter's position.
  if (particleCount == 0) {
    boundsMin = boundsMax = emitterPosition;
  } else {
    // The fourth lane holds rotations, because whole position quads were compared; only x, y and z
    // are bounds.
    _mm_store_ps(&boundsMin.x, box.min);
    _mm_store_ps(&boundsMax.x, box.max);
  }
  return !isFinished();
}

}  // namespace part
