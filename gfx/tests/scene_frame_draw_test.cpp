// One whole frame through the scene graph, materials, the sun's shadow map,
// particles and the default font, drawn on llvmpipe through SDL's offscreen
// driver: against the stored reference image, and against what the CPU
// works out on its own for the sky, the lit and the shadowed ground, the
// box's faces, the particles and the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "gfx/tests/render_device_fixture.h"
#include "gfx/tests/scene_frame.h"
#include "gfx/tests/stb_decoder.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "scene/hdl_import.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;
using testing::SceneFrame;

constexpr std::uint32_t kW = SceneFrame::kWidth, kH = SceneFrame::kHeight;
// Per colour channel, between this frame and the stored one.
constexpr int kFrameTolerance = 3;
// Between a pixel and the CPU's colour for it (8-bit rounding of the lighting).
constexpr int kLightTolerance = 2;

glm::mat4 toGlm(const math::Matrix44& m) {
  // Row vectors: g * p is p times m.
  glm::mat4 g;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g[r][c] = m.m[r][c];
  return g;
}

// A node's world matrix, whose fourth column the renderer leaves unset.
glm::mat4 affineToGlm(const math::Matrix44& m) {
  glm::mat4 g = toGlm(m);
  for (int r = 0; r < 4; ++r) g[r][3] = r == 3 ? 1.0f : 0.0f;
  return g;
}

glm::vec3 unpack(std::uint32_t argb) {
  return {(argb >> 16 & 0xFF) / 255.0f, (argb >> 8 & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f};
}

std::uint32_t pack(glm::vec3 c) {
  auto channel = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return 0xFF000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

int channelDistance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16})
    worst = std::max(worst, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  return worst;
}

// What a ray meets first: nothing, the ground (lit or in the box's shadow)
// or a face of the box at a point of its texture.
struct Hit {
  enum Kind { kSky, kGround, kBox } kind = kSky;
  bool shadowed = false;
  int face = -1;  // along the local axis: 0 -x, 1 +x, 2 bottom, 3 top, 4 -z, 5 +z
  int quadrant = -1;
  glm::vec3 point{0};
  bool operator==(const Hit& o) const {
    return kind == o.kind && shadowed == o.shadowed && face == o.face && quadrant == o.quadrant;
  }
};

// The CPU's view of the scene: rays from the camera against the box (in its
// node's space) and the ground plane, and from the ground towards the sun.
class CpuScene {
 public:
  explicit CpuScene(const SceneFrame& scene)
      : unproject_(glm::inverse(toGlm(scene.camera.viewProjection))),
        project_(toGlm(scene.camera.viewProjection)),
        boxWorld_(affineToGlm(scene.boxWorld())),
        toBox_(glm::inverse(boxWorld_)) {
    const math::Vector4 s = SceneFrame::sun();
    sun_ = {s.x, s.y, s.z};
  }

  glm::vec3 sun() const { return sun_; }

  // The face's normal in the world.
  glm::vec3 normal(int face) const {
    glm::vec3 n(0);
    n[face / 2 == 0 ? 0 : face / 2 == 1 ? 1 : 2] = face % 2 ? 1.0f : -1.0f;
    return glm::normalize(glm::vec3(boxWorld_ * glm::vec4(n, 0)));
  }

  // The first thing under the screen point (pixels, y down).
  Hit at(float x, float y) const {
    glm::vec4 near = unproject_ * glm::vec4(x / kW * 2 - 1, 1 - y / kH * 2, 0.25f, 1);
    glm::vec4 far = unproject_ * glm::vec4(x / kW * 2 - 1, 1 - y / kH * 2, 0.75f, 1);
    const glm::vec3 eye = glm::vec3(near) / near.w, direction = glm::vec3(far) / far.w - eye;
    Hit hit;
    float t;
    int face;
    if (boxRay(eye, direction, &t, &face)) {
      glm::vec3 local = glm::vec3(toBox_ * glm::vec4(eye + t * direction, 1));
      hit.kind = Hit::kBox;
      hit.face = face;
      hit.point = local;
      glm::vec2 uv = faceUv(face, local);
      hit.quadrant = (uv.y >= 0.5f ? 2 : 0) + (uv.x >= 0.5f ? 1 : 0);
      return hit;
    }
    if (direction.y < 0) {
      glm::vec3 p = eye + (-eye.y / direction.y) * direction;
      if (std::fabs(p.x) < SceneFrame::kGroundHalf && std::fabs(p.z) < SceneFrame::kGroundHalf) {
        hit.kind = Hit::kGround;
        hit.point = p;
        hit.shadowed = boxRay(p, -sun_, &t, &face);
      }
    }
    return hit;
  }

  // The pixel of a world point (x right, y down).
  glm::vec2 screen(glm::vec3 p) const {
    glm::vec4 c = project_ * glm::vec4(p, 1);
    return {(c.x / c.w + 1) * 0.5f * kW, (1 - c.y / c.w) * 0.5f * kH};
  }

 private:
  // The texture coordinate on a face, as the scene's box lays its quads.
  static glm::vec2 faceUv(int face, glm::vec3 p) {
    const float h = SceneFrame::kBoxHalf, t = SceneFrame::kBoxHeight;
    switch (face) {
      case 3: return {(p.x + h) / (2 * h), (h - p.z) / (2 * h)};
      case 2: return {(p.x + h) / (2 * h), (p.z + h) / (2 * h)};
      case 4: return {(p.x + h) / (2 * h), (t - p.y) / t};
      case 5: return {(h - p.x) / (2 * h), (t - p.y) / t};
      case 1: return {(p.z + h) / (2 * h), (t - p.y) / t};
      default: return {(h - p.z) / (2 * h), (t - p.y) / t};
    }
  }

  // The world ray's entry into the box: its distance and the face it enters by.
  bool boxRay(glm::vec3 origin, glm::vec3 direction, float* t, int* face) const {
    glm::vec3 o = glm::vec3(toBox_ * glm::vec4(origin, 1)), d = glm::vec3(toBox_ * glm::vec4(direction, 0));
    const glm::vec3 lo(-SceneFrame::kBoxHalf, 0, -SceneFrame::kBoxHalf);
    const glm::vec3 hi(SceneFrame::kBoxHalf, SceneFrame::kBoxHeight, SceneFrame::kBoxHalf);
    float t0 = 1e-4f, t1 = 1e30f;
    int entry = -1;
    for (int a = 0; a < 3; ++a) {
      if (std::fabs(d[a]) < 1e-9f) {
        if (o[a] < lo[a] || o[a] > hi[a]) return false;
        continue;
      }
      float ta = (lo[a] - o[a]) / d[a], tb = (hi[a] - o[a]) / d[a];
      int enteredBy = 2 * a + (ta < tb ? 0 : 1);
      if (std::min(ta, tb) > t0) {
        t0 = std::min(ta, tb);
        entry = enteredBy;
      }
      t1 = std::min(t1, std::max(ta, tb));
    }
    if (t0 > t1 || entry < 0) return false;
    *t = t0;
    *face = entry;
    return true;
  }

  glm::vec3 sun_;
  glm::mat4 unproject_, project_, boxWorld_, toBox_;
};

class SceneFrameDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tables_.create());
    ASSERT_NO_FATAL_FAILURE(testing::startRenderDevice("scene frame", kW, kH));
    ASSERT_NO_FATAL_FAILURE(testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(testing::startImmediateRenderers(false));
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    std::string error;
    ASSERT_TRUE(scene_.start(SCENE_FRAME_DATA "/scene_frame.xml", &error)) << error;
  }
  void TearDown() override {
    scene_.stop();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    testing::stopImmediateRenderers();
    testing::stopShaders();
    testing::stopRenderDevice();
  }

  Image drawFrame(bool withText) {
    scene_.draw(withText);
    Image frame = testing::readBackBuffer(kW, kH);
    system::RenderDevice::get()->present();
    return frame;
  }

  // The frame into the folder VEL_SAVE_FRAMES names, when it names one.
  static void save(const Image& frame, const char* name) {
    const char* folder = std::getenv("VEL_SAVE_FRAMES");
    if (!folder || !*folder) return;
    const std::string path = std::string(folder) + "/" + name + ".png";
    EXPECT_TRUE(gpu::testing::writePng(path, frame)) << path;
  }

  // Pixels the particles or the text line may cover.
  std::vector<bool> overlays(const CpuScene& cpu) const {
    std::vector<bool> covered(kW * kH, false);
    for (const SceneFrame::ParticleSpot& spot : SceneFrame::kParticles) {
      glm::vec2 c = cpu.screen({spot.x, spot.y, spot.z});
      glm::vec2 edge = cpu.screen({spot.x + SceneFrame::kParticleSize, spot.y, spot.z});
      const float r = glm::length(edge - c) + 2;
      for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x)
          if (std::fabs(x + 0.5f - c.x) < r && std::fabs(y + 0.5f - c.y) < r) covered[y * kW + x] = true;
    }
    const float bottom = SceneFrame::kTextTop + scene_.font->getLineHeight() + 2;
    for (std::uint32_t y = 0; y < kH && y < bottom; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) covered[y * kW + x] = true;
    return covered;
  }

  testing::DataTables tables_;
  SceneFrame scene_;
};

TEST_F(SceneFrameDrawTest, TheFrameMatchesItsReferenceAndWhatTheCpuWorksOut) {
  Image frame = drawFrame(true);
  EXPECT_EQ(scene_.particles->instancesThisFrame(), 3u) << "every particle went out";
  Image plain = drawFrame(false);
  save(frame, "scene_frame");
  save(plain, "scene_frame_without_text");

  // The whole frame against the reference.
  Image reference;
  ASSERT_TRUE(testing::readPng(SCENE_FRAME_DATA "/scene_frame.png", &reference)) << "no reference image";
  ASSERT_EQ(reference.width, kW);
  ASSERT_EQ(reference.height, kH);
  EXPECT_TRUE(gpu::testing::colourMatches(frame, reference, kFrameTolerance));

  // Sky, ground and box where the CPU's rays say, away from every outline,
  // shadow border and texture quadrant border, and from the overlays.
  const CpuScene cpu(scene_);
  const std::vector<bool> covered = overlays(cpu);
  const glm::vec3 up(0, 1, 0), towardsSun = -cpu.sun();
  const float groundLambert = std::max(glm::dot(up, towardsSun), 0.0f);
  const float a = SceneFrame::kAmbient;
  int counts[5] = {};  // sky, lit ground, shadowed ground, lit box faces, box faces turned away
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      if (covered[y * kW + x]) continue;
      const Hit hit = cpu.at(x + 0.5f, y + 0.5f);
      bool sure = true;
      for (float dx : {-0.6f, 0.6f})
        for (float dy : {-0.6f, 0.6f}) sure = sure && cpu.at(x + 0.5f + dx, y + 0.5f + dy) == hit;
      // The map's texels blur the shadow's outline by about a tenth of a unit.
      if (hit.kind == Hit::kGround)
        for (float dx : {-0.15f, 0.15f})
          for (float dz : {-0.15f, 0.15f}) {
            glm::vec2 near = cpu.screen(hit.point + glm::vec3(dx, 0, dz));
            sure = sure && cpu.at(near.x, near.y).shadowed == hit.shadowed;
          }
      if (!sure) continue;
      std::uint32_t want = SceneFrame::kSky;
      if (hit.kind == Hit::kGround) {
        want = pack(unpack(SceneFrame::kGroundColour) * (a + (1 - a) * groundLambert * (hit.shadowed ? 0.0f : 1.0f)));
        ++counts[hit.shadowed ? 2 : 1];
      } else if (hit.kind == Hit::kBox) {
        const float lambert = std::max(glm::dot(cpu.normal(hit.face), towardsSun), 0.0f);
        want = pack(unpack(SceneFrame::kBoxColours[hit.quadrant]) * (a + (1 - a) * lambert));
        ++counts[lambert > 0 ? 3 : 4];
      } else {
        ++counts[0];
      }
      EXPECT_LE(channelDistance(plain.at(x, y), want), kLightTolerance)
          << "pixel " << x << ", " << y << " kind " << hit.kind << " face " << hit.face << std::hex << " got "
          << plain.at(x, y) << " want " << want;
    }
  EXPECT_GT(counts[0], 300) << "sky";
  EXPECT_GT(counts[1], 4000) << "lit ground";
  EXPECT_GT(counts[2], 100) << "the box's shadow";
  EXPECT_GT(counts[3], 500) << "the box's faces in the sun";
  EXPECT_GT(counts[4], 100) << "the box's faces turned away";

  // Each particle's middle: the atlas's middle texel in the particle's colour.
  for (const SceneFrame::ParticleSpot& spot : SceneFrame::kParticles) {
    glm::vec2 c = cpu.screen({spot.x, spot.y, spot.z});
    const std::uint32_t want = pack(unpack(SceneFrame::atlasTexel(3, 3)) * unpack(spot.argb));
    const std::uint32_t got = frame.at(static_cast<std::uint32_t>(c.x), static_cast<std::uint32_t>(c.y));
    EXPECT_LE(channelDistance(got, want), kLightTolerance) << spot.x << std::hex << " got " << got << " want " << want;
  }

  // The text: each glyph's coverage from the font's cells blended over the
  // frame without text, at the glyph boxes the font's metrics give; nothing
  // changes outside them.
  const font3::Font& font = *scene_.font;
  ASSERT_FLOAT_EQ(font.getScale(), 1.0f);
  std::vector<glm::vec3> text(kW * kH);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = unpack(plain.pixels[i]);
  const glm::vec3 ink = unpack(SceneFrame::kTextColour);
  float pen = SceneFrame::kTextLeft;
  const int baseline = static_cast<int>(SceneFrame::kTextTop + font.getAscent());
  const font3::Glyph* previous = nullptr;
  int inked = 0;
  for (const char16_t* c = SceneFrame::kText; *c; ++c) {
    pen += font.getKerning(previous, *c);
    const font3::Glyph* glyph = font.findGlyph(*c);
    ASSERT_NE(glyph, nullptr) << static_cast<int>(*c);
    const int x0 = static_cast<int>(pen), y0 = baseline - glyph->baseline;
    for (int row = 0; row < glyph->height; ++row)
      for (int column = 0; column < glyph->width; ++column) {
        const float cover = font3::kDefaultFontCoverage[(glyph->top + row) * font3::FontLibrary::kDefaultTextureWidth +
                                                        glyph->left + column] /
                            255.0f;
        glm::vec3& p = text[(y0 + row) * kW + x0 + column];
        p = p * (1 - cover) + ink * cover;
        inked += cover > 0.5f;
      }
    pen += glyph->width * font.getScale() + font.getSpacing();
    previous = glyph;
  }
  EXPECT_GT(inked, 100) << "the line has ink";
  int wrong = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (channelDistance(frame.pixels[i], pack(text[i])) > kFrameTolerance && ++wrong <= 10)
      ADD_FAILURE() << "text pixel " << i % kW << ", " << i / kW << std::hex << " got " << frame.pixels[i] << " want "
                    << pack(text[i]);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace gfx
