#pragma once

// The "Water" program worked out on the CPU: its vertex stage from the
// parameters and matrices a material holds, its pixel stage from the
// interpolated values and textures sampled as the sampler words say. The
// built-in program tests and the water's own drawing tests compare with it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <vector>

#include "gfx/tests/builtin_shader_fixture.h"

namespace gfx::testing {

// The vertex every water program reads (the ones it does not need are ignored).
struct WaterMeshVertex {
  glm::vec3 position;
  glm::vec2 t1, t2;
  glm::vec3 tangent, binormal, normal;
};
static_assert(sizeof(WaterMeshVertex) == 64);

// What the vertex programs pass on, interpolated over a triangle as the GPU
// does (every clip w is 1 where they are used, so linearly).
struct WaterVaryings {
  glm::vec4 waves{0}, reflection{0}, refraction{0};
  glm::vec3 tangent{0}, binormal{0}, normal{0}, view{0}, underWater{0};
  glm::vec2 foamUv{0}, foamOffsets{0}, uv{0};
  float depth = 0;

  WaterVaryings operator*(float k) const {
    return {waves * k,   reflection * k,  refraction * k,  tangent * k, binormal * k, normal * k, view * k,
            underWater * k, foamUv * k, foamOffsets * k, uv * k,       depth * k};
  }
  WaterVaryings operator+(const WaterVaryings& o) const {
    return {waves + o.waves,         reflection + o.reflection, refraction + o.refraction, tangent + o.tangent,
            binormal + o.binormal,   normal + o.normal,         view + o.view,             underWater + o.underWater,
            foamUv + o.foamUv,       foamOffsets + o.foamOffsets, uv + o.uv,              depth + o.depth};
  }
};

struct WaterVertexOut {
  glm::vec4 clip;
  WaterVaryings out;
};

// A small texture the CPU samples as the GPU does: point filtered and
// clamped, or (the water's normal map) linearly filtered and wrapped.
struct CpuTexture {
  std::uint32_t size = 4;
  std::vector<std::uint32_t> argb;
  bool linearWrapped = false;

  glm::vec4 texel(int x, int y) const {
    const int n = static_cast<int>(size);
    x = ((x % n) + n) % n;
    y = ((y % n) + n) % n;
    return unpackArgb(argb[static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)]);
  }

  glm::vec4 sample(glm::vec2 uv, bool* uncertain) const {
    if (linearWrapped) {
      // Continuous everywhere: nothing here makes a pixel uncertain.
      const glm::vec2 t = uv * static_cast<float>(size) - 0.5f;
      const glm::vec2 base = glm::floor(t), f = t - base;
      const int x = static_cast<int>(base.x), y = static_cast<int>(base.y);
      return glm::mix(glm::mix(texel(x, y), texel(x + 1, y), f.x), glm::mix(texel(x, y + 1), texel(x + 1, y + 1), f.x),
                      f.y);
    }
    int at[2];
    for (int k = 0; k < 2; ++k) {
      float t = uv[k] * static_cast<float>(size);
      if (t > -0.02f && t < size + 0.02f && std::fabs(t - std::round(t)) < 0.02f) *uncertain = true;
      at[k] = std::clamp(static_cast<int>(std::floor(t)), 0, static_cast<int>(size) - 1);
    }
    return texel(at[0], at[1]);
  }
  glm::vec4 project(glm::vec4 c, bool* uncertain) const { return sample(glm::vec2(c) / c.w, uncertain); }
};

// Texels that all differ, alpha from 0x40 up.
inline CpuTexture codedTexture(std::uint32_t seed) {
  CpuTexture t;
  for (std::uint32_t i = 0; i < t.size * t.size; ++i) {
    std::uint32_t a = 0x40 + ((i * 71 + seed * 13) & 0xBF), r = (i * 53 + seed * 29) & 0xFF;
    std::uint32_t g = (i * 97 + seed * 7) & 0xFF, b = (255 - i * 15 + seed * 41) & 0xFF;
    t.argb.push_back(a << 24 | r << 16 | g << 8 | b);
  }
  return t;
}

inline float saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline glm::vec3 saturate(glm::vec3 v) { return glm::clamp(v, 0.0f, 1.0f); }

using WaterParams = std::map<std::string, glm::vec4>;
using WaterMatrices = std::map<std::string, glm::mat4>;

// The surface programs ("Water", and "ShoreLine" before its foam) over one
// set of inputs. Matrices are glm matrices whose column i is row i of the
// row-vector matrix the program multiplies by.
struct WaterSurfaceReference {
  const WaterParams& params;
  const WaterMatrices& matrices;
  glm::mat4 world;
  glm::mat4 viewProjection;
  glm::vec3 eye;
  const CpuTexture& normalMap;
  const CpuTexture& reflectionMap;
  const CpuTexture& refractionMap;

  glm::vec4 p(const char* name) const { return params.at(name); }
  float x(const char* name) const { return params.at(name).x; }

  // The vertex stage from a position already in object space.
  WaterVertexOut vertex(glm::vec3 position, const WaterMeshVertex& in) const {
    glm::vec4 w = world * glm::vec4(position, 1);
    glm::vec3 h{w.x, w.z, 1};
    WaterVaryings o;
    o.waves = {glm::dot(h, glm::vec3(p("Wave1Transform0"))), glm::dot(h, glm::vec3(p("Wave1Transform1"))),
               glm::dot(h, glm::vec3(p("Wave2Transform0"))), glm::dot(h, glm::vec3(p("Wave2Transform1")))};
    // Row i of the inverse transpose (held one row a register) dotted with the direction.
    glm::mat3 rowsDotted = glm::inverse(glm::mat3(world));
    o.tangent = rowsDotted * in.tangent;
    o.binormal = rowsDotted * in.binormal;
    o.normal = rowsDotted * in.normal;
    o.view = eye - glm::vec3(w);
    auto projective = [](glm::vec4 c) {
      return glm::vec4(0.5f * c.x + 0.5f * c.w, -0.5f * c.y + 0.5f * c.w, c.z, c.w);
    };
    o.reflection = projective(timesRows(w, matrices.at("ReflectionViewProjection")));
    o.refraction = projective(timesRows(w, matrices.at("RefractionViewProjection")));
    return {timesRows(w, viewProjection), o};
  }

  // The colour before the foam; blended is the blended wave normal.
  glm::vec3 colour(const WaterVaryings& v, glm::vec3* blended, bool* unsure) const {
    auto wave = [&](glm::vec2 uv) { return glm::vec3(normalMap.sample({uv.y, uv.x}, unsure)) * 2.0f - 1.0f; };
    glm::vec3 n = glm::normalize(glm::mix(wave({v.waves.x, v.waves.y}), wave({v.waves.z, v.waves.w}),
                                          x("WaveBlendFactor")));
    *blended = n;
    glm::vec3 w = n.x * v.tangent + n.y * v.binormal + n.z * v.normal;
    glm::vec4 r = reflectionMap.project(v.reflection + glm::vec4(n.x, n.y, 0, 0) * x("ReflectionDistortionAmount"),
                                        unsure);
    glm::vec4 f = refractionMap.project(v.refraction - glm::vec4(n.x, n.y, 0, 0) * x("RefractionDistortionAmount"),
                                        unsure);
    glm::vec3 view = glm::normalize(v.view);
    float fresnel = saturate(p("FresnelPowerFactors").x * (1 - view.y) + p("FresnelPowerFactors").y);
    float reflected = glm::mix(x("FresnelMinValue"), x("FresnelMaxValue"), fresnel * fresnel) * f.a;
    glm::vec3 light = p("LightDirInWorldSpace");
    glm::vec3 h = view - light + glm::vec3(w.x, 0, w.z) * x("SpecularDistortion");
    glm::vec3 spec =
        std::pow(saturate(h.y / glm::length(h)) * (1 - r.a), x("CosinePower")) * glm::vec3(p("Specular")) * f.a;
    float diffuse = x("DiffuseInfluence") * (saturate(glm::dot(w, -light) * (1 - r.a)) - 1) + 1;
    glm::vec3 refracted = glm::vec3(f) * x("RefractionAmount");
    glm::vec3 c = refracted + reflected * (x("ReflectionAmount") * glm::vec3(r) - refracted) + glm::vec3(p("Color"));
    c = saturate(c * diffuse + spec);
    glm::vec3 fogged = x("FogDensity") * v.view;
    float g = (1 - std::exp2(-1.44269504089f * glm::dot(fogged, fogged))) * x("FogMaxValue");
    return glm::mix(c, glm::vec3(p("FogColor")), g);
  }
};

// Rasterises the triangles through the vertex stage and shades every
// covered pixel; uncertain marks the pixels too near an edge or a texel
// boundary to compare.
template <class Vertex, class VertexStage, class PixelStage>
void shadeTriangles(const std::vector<Vertex>& triangles, std::uint32_t size, VertexStage&& vertexStage,
                    PixelStage&& pixelStage, platform::gpu::testing::Image* expected, std::vector<bool>* uncertain) {
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const WaterVertexOut v[3] = {vertexStage(triangles[t]), vertexStage(triangles[t + 1]),
                                 vertexStage(triangles[t + 2])};
    const glm::vec2 ndc[3] = {glm::vec2(v[0].clip) / v[0].clip.w, glm::vec2(v[1].clip) / v[1].clip.w,
                              glm::vec2(v[2].clip) / v[2].clip.w};
    rasterize(ndc, size, [&](const Covered& c) {
      bool unsure = c.nearEdge;
      WaterVaryings at = v[0].out * c.l[0] + v[1].out * c.l[1] + v[2].out * c.l[2];
      expected->at(c.x, c.y) = packArgb(pixelStage(at, &unsure));
      if (unsure) (*uncertain)[c.y * size + c.x] = true;
    });
  }
}

}  // namespace gfx::testing
