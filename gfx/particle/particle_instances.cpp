#include "gfx/particle/particle_instances.h"

#include <cmath>
#include <cstring>

#include "gfx/particle/anim_directional_params.h"
#include "gfx/particle/lanes.h"
#include "gfx/particle/particle_system.h"
#include "gfx/scene/camera.h"
#include "gfx/tex/texture.h"
#include "math/frustum/frustum.h"

namespace part {

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr std::uint32_t kRadixBlock = 2048;

float dot3(const float a[4], float x, float y, float z) { return a[0] * x + a[1] * y + a[2] * z; }

// Four half floats by the truncating conversion.
void halves(float a, float b, float c, float d, std::uint16_t out[4]) {
  alignas(16) std::int32_t h[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(h), lanes::toHalf(_mm_set_ps(d, c, b, a)));
  for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint16_t>(h[k]);
}

// A texel coordinate times 32767 of the texture size, truncated, 0 when
// negative, kept as its low 16 bits.
std::int16_t atlasShort(float v) {
  float t = std::trunc(v);
  if (!(t > 0)) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(std::fmin(t, 4294967295.0f))));
}

std::uint32_t bitsOf(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

std::uint32_t generateInstances(const AnimDirectionalParticleSystem& s, const gfx::Camera& camera,
                                std::uint32_t base, std::uint32_t room, SortRecord* records,
                                ParticleInstance* instances) {
  const AnimDirectionalParams& p = *s.params;
  math::Frustum frustum;
  frustum.setFromMatrix(camera.viewProjection);
  math::AABB box{{s.boundsMin.x, s.boundsMin.y, s.boundsMin.z, 0}, {s.boundsMax.x, s.boundsMax.y, s.boundsMax.z, 0}};
  if (!frustum.intersectsAABB(box)) return 0;
  // Without the texture's size the atlas frames cannot be placed.
  const auto* texture = static_cast<const gfx::tex::Texture*>(p.texture.get());
  if (!texture || texture->width == 0 || texture->height == 0 || !p.atlasFrames) return 0;
  float su = 1.0f / texture->width, sv = 1.0f / texture->height;
  bool animated = p.atlasColumns + p.atlasRows > 2;
  std::int32_t variant = p.alignToVelocity + (animated ? 2 : 0);
  if (variant < 0 || variant > 3) return 0;
  std::int32_t frames = p.atlasColumns * p.atlasRows;
  if (animated && frames <= 0) return 0;
  const float(*V)[4] = camera.view.m;
  const float* R = camera.cameraToWorld.m[0];
  const float* U = camera.cameraToWorld.m[1];
  const float* B = camera.cameraToWorld.m[2];
  // Our view space looks down its negative z axis: the near plane lies at -near.
  float nearDepth = -camera.nearPlane;
  float scale = s.transformScale;
  std::uint32_t slot = 0;
  for (const ParticleRecord* r = s.particlesBegin; r != s.particlesEnd && slot < room; ++r) {
    float vx = r->x * V[0][0] + r->y * V[1][0] + r->z * V[2][0] + V[3][0];
    float vy = r->x * V[0][1] + r->y * V[1][1] + r->z * V[2][1] + V[3][1];
    float vz = r->x * V[0][2] + r->y * V[1][2] + r->z * V[2][2] + V[3][2];
    float depth = p.fixedDepth > 0 ? nearDepth : vz;
    float d = -dot3(B, r->x - camera.position.x, r->y - camera.position.y, r->z - camera.position.z);
    float rotation = (variant & 1) ? std::atan2(dot3(R, r->vx, r->vy, r->vz), -dot3(U, r->vx, r->vy, r->vz))
                                   : r->rotation * kDegrees;
    std::int32_t f = 0;
    if (variant >= 2) {
      float age = (r->lifetime - r->remaining) * p.atlasFrameRate;
      std::int64_t k = age > 0 && std::isfinite(age) ? static_cast<std::int64_t>(age) : 0;
      f = static_cast<std::int32_t>(k % frames);
    }
    const AnimDirectionalParticleFrame& frame = p.atlasFrames[f];
    float fullHeight = frame.height + frame.marginTop + frame.marginBottom;
    float fullWidth = frame.width + frame.marginLeft + frame.marginRight;
    float wq = r->size * r->sizeMultiplier * p.quadWidth * scale;
    float hq = r->size * r->sizeMultiplier * p.quadHeight * scale;
    float width = wq * frame.width / fullWidth, height = hq * frame.height / fullHeight;
    float ox = wq * ((0.5f * frame.width + frame.marginLeft) / fullWidth - 0.5f);
    float oy = hq * ((0.5f * frame.height + frame.marginTop) / fullHeight - 0.5f);
    ParticleInstance& out = instances[slot];
    halves(vx, vy, depth, rotation, out.position);
    halves(width, height, ox, oy, out.size);
    std::int16_t u = atlasShort((frame.x + 0.5f * frame.width) * 32767 * su);
    out.atlas[0] = p.additiveBlend > 0 ? static_cast<std::int16_t>(-u) : u;
    out.atlas[1] = atlasShort((frame.y + 0.5f * frame.height) * 32767 * sv);
    out.atlas[2] = atlasShort(frame.width * 32767 * su * 0.5f);
    out.atlas[3] = atlasShort(frame.height * 32767 * sv * 0.5f);
    out.shaderValue = p.shaderValue;
    out.color = r->color;
    records[slot] = {base + slot, bitsOf(d), base + slot, base + slot};
    bool kept = (r->color >> 24) != 0 && p.drawDepthMin < d && d < p.drawDepthMax && width * height > 0;
    if (kept) ++slot;
  }
  return slot;
}

void radixSort(SortRecord* records, SortRecord* scratch, std::uint32_t n) {
  std::uint32_t counts[4][256] = {};
  for (std::uint32_t start = 0; start < n; start += kRadixBlock) {
    std::uint32_t end = start + kRadixBlock < n ? start + kRadixBlock : n;
    for (std::uint32_t i = start; i < end; ++i) {
      std::uint32_t k = ~records[i].key;
      for (int pass = 0; pass < 4; ++pass) ++counts[pass][k >> (8 * pass) & 0xFF];
    }
  }
  for (auto& histogram : counts) {
    std::uint32_t sum = 0;
    for (std::uint32_t& c : histogram) {
      std::uint32_t here = c;
      c = sum;
      sum += here;
    }
  }
  SortRecord* from = records;
  SortRecord* to = scratch;
  for (int pass = 0; pass < 4; ++pass) {
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t digit = ~from[i].key >> (8 * pass) & 0xFF;
      to[counts[pass][digit]++] = from[i];
    }
    SortRecord* t = from;
    from = to;
    to = t;
  }
}

}  // namespace part
