#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/packing.hpp>
#include <vector>

#include "gfx/tests/builtin_shader_fixture.h"

namespace gfx {
namespace {

using namespace gfx::testing;
using platform::gpu::testing::Image;

// One particle as the particle-system manager writes it: 32 bytes, stream 1.
struct Instance {
  std::uint16_t position[4];  // view-space x, y, z, rotation (half floats)
  std::uint16_t size[4];      // width, height, centre offset x, y (half floats)
  std::int16_t atlas[4];      // centre u, v, half width, half height (normalised)
  float depthShift;
  std::uint32_t argb;
};
static_assert(sizeof(Instance) == 32);

struct Particle {
  glm::vec4 position;
  glm::vec4 size;
  glm::vec4 atlas;
  float depthShift;
  std::uint32_t argb;
};

std::uint16_t half(float v) { return glm::packHalf1x16(v); }
float unhalf(std::uint16_t h) { return glm::unpackHalf1x16(h); }
std::int16_t snorm(float v) { return static_cast<std::int16_t>(std::lround(v * 32767.0f)); }
float unsnorm(std::int16_t s) { return std::max(s / 32767.0f, -1.0f); }

Instance pack(const Particle& p) {
  return {{half(p.position.x), half(p.position.y), half(p.position.z), half(p.position.w)},
          {half(p.size.x), half(p.size.y), half(p.size.z), half(p.size.w)},
          {snorm(p.atlas.x), snorm(p.atlas.y), snorm(p.atlas.z), snorm(p.atlas.w)},
          p.depthShift,
          p.argb};
}

// What the vertex stage reads back from the packed instance.
Particle unpack(const Instance& i) {
  Particle p;
  for (int k = 0; k < 4; ++k) {
    p.position[k] = unhalf(i.position[k]);
    p.size[k] = unhalf(i.size[k]);
    p.atlas[k] = unsnorm(i.atlas[k]);
  }
  p.depthShift = i.depthShift;
  p.argb = i.argb;
  return p;
}

constexpr std::uint32_t kAtlasSize = 8;

// Coded texels; every fifth one is fully transparent.
std::vector<std::uint32_t> atlasTexels() {
  std::vector<std::uint32_t> t;
  for (std::uint32_t i = 0; i < kAtlasSize * kAtlasSize; ++i) {
    std::uint32_t a = i % 5 == 0 ? 0 : 0x30 + (i * 37 & 0xCF);
    t.push_back(a << 24 | (i * 32 & 0xFF) << 16 | (255 - i * 4) << 8 | (i * 91 & 0xFF));
  }
  return t;
}

// The particle material's blend: colour ONE and SRCALPHA, alpha ZERO and SRCALPHA, both added.
constexpr std::uint32_t kParticleBlend = 0x800411;

// The projection: clip = (x, y, 0.5 z - 0.5, z).
const glm::mat4 kProjection = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 1}, {0, 0, -0.5f, 0}};

constexpr float kTwoPi = 6.28318530718f;

struct Corner {
  glm::vec2 ndc;
  glm::vec2 uv;
};

Corner corner(const Particle& p, glm::vec2 c) {
  float angle = glm::fract(p.position.w / kTwoPi + 0.5f) * kTwoPi - 3.14159265359f;
  glm::vec2 o = (c - glm::vec2(0.5f)) * glm::vec2(p.size.x, p.size.y) + glm::vec2(p.size.z, p.size.w);
  glm::vec4 v{p.position.x + o.x * std::cos(angle) - o.y * std::sin(angle),
              p.position.y + o.x * std::sin(angle) + o.y * std::cos(angle), p.position.z, 1};
  glm::vec4 clip = timesRows(v, kProjection);
  glm::vec2 uv = (c * 2.0f - 1.0f) * glm::vec2(p.atlas.z, p.atlas.w) + glm::abs(glm::vec2(p.atlas.x, p.atlas.y));
  return {{clip.x / clip.w, clip.y / clip.w}, uv};
}

class ParticleProgramTest : public BuiltinShaderFixture {
 protected:
  void SetUp() override {
    BuiltinShaderFixture::SetUp();
    if (HasFatalFailure()) return;
    projection_ = toMatrix(kProjection);
    camera.setProjectionMatrix(&projection_);
  }

  // Draws the particles as the screen-aligned renderer does: one indexed,
  // instanced draw of the four corners.
  Image draw(const std::vector<Particle>& particles, float depth, bool blended) {
    HWShader* s = shader("ScreenAlignedParticle");
    if (!s) return {};
    std::unique_ptr<Material> m(s->createMaterial());
    setTexture(*m, "ParticleTexture", texture(kAtlasSize, kAtlasSize, atlasTexels()));
    std::vector<Instance> instances;
    for (const Particle& p : particles) instances.push_back(pack(p));
    const std::uint32_t corners[4] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00};
    const std::uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    gpu::BufferHandle cornerBuffer = vertexBuffer(corners, sizeof corners);
    gpu::BufferHandle instanceBuffer =
        vertexBuffer(instances.data(), static_cast<std::uint32_t>(instances.size() * sizeof(Instance)));
    gpu::BufferHandle indexBuf = indexBuffer(indices, 6);
    gpu::DeclarationHandle decl = declaration({{0, 0, gpu::DECLTYPE_COLOR, 0, gpu::DECLUSAGE_TEXCOORD, 0},
                                               {1, 0, gpu::DECLTYPE_FLOAT16_4, 0, gpu::DECLUSAGE_POSITION, 0},
                                               {1, 8, gpu::DECLTYPE_FLOAT16_4, 0, gpu::DECLUSAGE_TEXCOORD, 1},
                                               {1, 16, gpu::DECLTYPE_SHORT4N, 0, gpu::DECLUSAGE_TEXCOORD, 2},
                                               {1, 24, gpu::DECLTYPE_FLOAT1, 0, gpu::DECLUSAGE_TEXCOORD, 3},
                                               {1, 28, gpu::DECLTYPE_COLOR, 0, gpu::DECLUSAGE_COLOR, 0}});
    begin(*s, *m);
    rd().clear(gpu::CLEAR_ZBUFFER, 0, depth, 0);
    if (blended) RenderState::get()->setBlend(kParticleBlend);
    gfx::setVertexDeclaration(decl);
    auto count = static_cast<std::uint32_t>(particles.size());
    device().setStreamSource(0, cornerBuffer, 0, 4);
    device().setStreamSourceFreq(0, gpu::kStreamIndexedData | count);
    device().setStreamSource(1, instanceBuffer, 0, sizeof(Instance));
    device().setStreamSourceFreq(1, gpu::kStreamInstanceData | 1);
    device().setIndices(indexBuf);
    EXPECT_EQ(device().drawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 0, 4, 0, 2), gpu::OK);
    device().setStreamSourceFreq(0, 1);
    device().setStreamSourceFreq(1, 1);
    return end();
  }

  // The reference: each particle's two triangles with the program's colour,
  // pixels whose result is not certain (an edge, a texel border) marked.
  void reference(const std::vector<Particle>& particles, Image* image, std::vector<bool>* uncertain,
                 const std::vector<bool>& hidden, bool blended) {
    *image = Image(kTargetSize, kTargetSize, kClearColor);
    uncertain->assign(kTargetSize * kTargetSize, false);
    discarded_.clear();
    std::vector<std::uint32_t> texels = atlasTexels();
    for (std::size_t n = 0; n < particles.size(); ++n) {
      Particle p = unpack(pack(particles[n]));
      const Corner c[4] = {corner(p, {0, 0}), corner(p, {1, 0}), corner(p, {0, 1}), corner(p, {1, 1})};
      const int triangles[2][3] = {{0, 1, 2}, {2, 1, 3}};
      float mode = p.atlas.x > 0 ? 1.0f : p.atlas.x < 0 ? 0.0f : 0.5f;
      for (const auto& t : triangles) {
        const glm::vec2 ndc[3] = {c[t[0]].ndc, c[t[1]].ndc, c[t[2]].ndc};
        rasterize(ndc, kTargetSize, [&](const Covered& px) {
          std::size_t at = px.y * kTargetSize + px.x;
          glm::vec2 uv = px.l[0] * c[t[0]].uv + px.l[1] * c[t[1]].uv + px.l[2] * c[t[2]].uv;
          glm::vec2 texel = uv * static_cast<float>(kAtlasSize);
          glm::vec2 f = glm::fract(texel);
          if (px.nearEdge || f.x < 0.02f || f.x > 0.98f || f.y < 0.02f || f.y > 0.98f) (*uncertain)[at] = true;
          if (hidden[n]) return;
          auto tx = static_cast<std::uint32_t>(std::clamp(texel.x, 0.0f, kAtlasSize - 1.0f));
          auto ty = static_cast<std::uint32_t>(std::clamp(texel.y, 0.0f, kAtlasSize - 1.0f));
          glm::vec4 s = unpackArgb(texels[ty * kAtlasSize + tx]) * unpackArgb(p.argb);
          if (s.a < 1.0f / 255.0f) {
            discarded_.push_back(at);
            return;
          }
          glm::vec4 out{glm::vec3(s) * s.a, 1.0f - mode * s.a};
          if (blended) {
            glm::vec4 target = unpackArgb(image->pixels[at]);
            out = {glm::vec3(out) + glm::vec3(target) * out.a, target.a * out.a};
          }
          image->pixels[at] = packArgb(out);
        });
      }
    }
  }

  void expectMatches(const std::vector<Particle>& particles, float depth, const std::vector<bool>& hidden,
                     bool blended = false) {
    Image actual = draw(particles, depth, blended);
    Image expected;
    std::vector<bool> uncertain;
    reference(particles, &expected, &uncertain, hidden, blended);
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
    std::uint32_t compared = 0, discarded = 0;
    for (std::size_t at : discarded_) discarded += !uncertain[at];
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
      if (uncertain[i]) continue;
      ++compared;
      EXPECT_LE(channelDistance(actual.pixels[i], expected.pixels[i]), 1)
          << "pixel " << i % kTargetSize << ", " << i / kTargetSize << std::hex << " got " << actual.pixels[i]
          << " want " << expected.pixels[i];
    }
    EXPECT_GT(compared, kTargetSize * kTargetSize / 2);
    EXPECT_GT(discarded, 0u) << "some pixels are discarded";
  }

  math::Matrix44 projection_;
  std::vector<std::size_t> discarded_;  // covered pixels whose alpha is too small to draw
};

// Over-blended (atlas u positive), added (negative) and a half-and-half one
// (zero u), rotated, with the angle a few turns out.
const std::vector<Particle> kParticles = {
    {{-1.0f, 1.0f, 2.0f, 0.4f}, {1.5f, 1.2f, 0.1f, -0.05f}, {0.5f, 0.5f, 0.5f, 0.5f}, 0.0f, 0xFFFFFFFF},
    {{1.0f, 1.0f, 2.0f, -0.7f + 3 * kTwoPi}, {1.4f, 1.4f, 0, 0}, {-0.5f, 0.5f, 0.5f, 0.5f}, 1.0f, 0xC0FF8040},
    {{0.0f, -1.1f, 2.0f, 2.5f}, {2.0f, 1.0f, 0.2f, 0.1f}, {0.0f, 0.375f, 0.5f, 0.375f}, 0.0f, 0xFF80FF80},
};

TEST_F(ParticleProgramTest, EachInstanceDrawsItsRotatedQuadWithItsBlendMode) {
  expectMatches(kParticles, 1.0f, {false, false, false});
}

// The depth comes from the point moved by the instance's shift: 0.25 at
// z = 2, and 1/3 moved to z = 3, behind a depth of 0.3.
TEST_F(ParticleProgramTest, TheDepthShiftMovesOnlyTheDepth) {
  expectMatches(kParticles, 0.3f, {false, true, false});
}

// With the particle material's blend the output's alpha is what the target
// keeps: the premultiplied colour goes over it (atlas u positive) or is added
// to it (negative).
TEST_F(ParticleProgramTest, UnderTheParticleBlendTheAtlasSignChoosesOverOrAdded) {
  expectMatches(kParticles, 1.0f, {false, false, false}, true);
}

}  // namespace
}  // namespace gfx
