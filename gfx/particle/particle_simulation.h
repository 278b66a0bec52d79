#pragma once

#include <cstdint>

#include "gfx/particle/lanes.h"
#include "gfx/particle/particle_store.h"
#include "math/types/matrix44.h"

// The arithmetic of one system's update: how many particles it emits, how a
// new particle is drawn from the random generator, and how a run of
// particles is advanced by a time step, dropping the dead and gathering the
// box of the living. Four particles at a time.
namespace part {

class AnimDirectionalParticleSystem;

// The running box of an update, in the xyz lanes.
struct Bounds {
  lanes::F4 min, max;
};

// A random number in [0, 1] from the generator all systems share.
float randomUnit();

// The particles to emit this update. t0 is the normalised time before the
// playback advance, step the frame's step (0 while paused).
std::uint32_t emissionCount(AnimDirectionalParticleSystem& system, float step, bool wasPlaying, float t0);

// Emits count particles behind the emitter's path over the step at the
// writer, each advanced to the end of the frame; sets *follow to the
// emitter's velocity share that every particle of the system takes this frame.
void emitParticles(AnimDirectionalParticleSystem& system, ParticleVertexWriter& writer, const math::Matrix44& emitter,
                   float step, float t1, std::uint32_t count, math::Vector4* follow, Bounds* bounds);

// Advances count records from first (particle i by base + i x increment
// seconds) and writes the survivors at the writer.
void advanceParticles(const AnimDirectionalParticleSystem& system, ParticleVertexWriter& writer,
                      const ParticleRecord* first, std::uint32_t count, float base, float increment,
                      const math::Vector4& follow, Bounds* bounds);

}  // namespace part
