#pragma once

#include <cstdint>

namespace gfx {
struct Camera;
}

// What the manager turns particles into for drawing: a 32-byte instance per
// visible particle and a sort record keyed by its distance along the view.
namespace part {

class AnimDirectionalParticleSystem;

struct ParticleInstance {
  std::uint16_t position[4];  // half floats: view x, y, depth, rotation in radians
  std::uint16_t size[4];      // half floats: quad width, height, centre offset x, y
  std::int16_t atlas[4];      // atlas centre u (negated: additive), v, half width, half height
  float shaderValue;
  std::uint32_t color;
};
static_assert(sizeof(ParticleInstance) == 32);

struct SortRecord {
  std::uint32_t index;
  std::uint32_t key;  // the bit pattern of the float distance
  std::uint32_t index2, index3;
};
static_assert(sizeof(SortRecord) == 16);

// The instances of one system's visible particles, at most room, written
// from records[0] and instances[0]; the sort records name them from base
// on. The count written. A system outside the camera's frustum, or whose texture is not
// there to size the atlas frames by, gives none.
std::uint32_t generateInstances(const AnimDirectionalParticleSystem& system, const gfx::Camera& camera,
                                std::uint32_t base, std::uint32_t room, SortRecord* records,
                                ParticleInstance* instances);

// Sorts n records (a multiple of 4) by descending key, stably: farthest
// first. The result is in records; scratch takes as many.
void radixSort(SortRecord* records, SortRecord* scratch, std::uint32_t n);

}  // namespace part
