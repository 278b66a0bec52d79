/*
 * Draws with packed state words on a device, reads the back buffer and compares pixels with values
 * computed on the CPU or listed in a table. The fixture wraps the device in a RenderState set to
 * its defaults; tests that need depth or stencil call bindDepth before they clear and draw. For
 * blending, blend() packs a word, the device renders with it, and blendExpected() unpacks the same
 * word to work out the colour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gfx/state/render_state.h"
#include "platform/gpu/device.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;

constexpr std::uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

class RenderStateDrawTest : public gpu::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // A fatal failure in the base returns only from the base's SetUp, so it has to be checked here
    // before the device is used.
    if (HasFatalFailure()) return;
    state_ = std::make_unique<gfx::RenderState>(&device());
    state_->setDefaults();
    useColorProgram();
  }

  // The state object goes before the device it points to. If SetUp stopped early, state_ is null
  // and the reset does nothing.
  void TearDown() override {
    state_.reset();
    if (depth_) device().release(depth_);
    GpuTest::TearDown();
  }

  // Releases the surface of an earlier call, so a test can switch formats in a loop. A failed
  // ASSERT leaves only this helper; the calling test runs on.
  void bindDepth(gpu::Format format) {
    if (depth_) device().release(depth_);
    ASSERT_EQ(device().createDepthStencilSurface(kWidth, kHeight, format, gpu::MULTISAMPLE_NONE, &depth_), gpu::OK);
    device().setDepthStencilSurface(depth_);
  }

  gfx::RenderState& state() { return *state_; }

  std::unique_ptr<gfx::RenderState> state_;
  gpu::SurfaceHandle depth_;
};

struct Rgba {
  float c[4];  // r, g, b, a
};

Rgba unpack(std::uint32_t argb) {
  return {{static_cast<float>(argb >> 16 & 0xFF) / 255, static_cast<float>(argb >> 8 & 0xFF) / 255,
           static_cast<float>(argb & 0xFF) / 255, static_cast<float>(argb >> 24) / 255}};
}

std::uint32_t pack(const Rgba& p) {
  // The clamp stands for the target's range: a sum above 1 becomes 255 and a negative difference
  // becomes 0.
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return byte(p.c[3]) << 24 | byte(p.c[0]) << 16 | byte(p.c[1]) << 8 | byte(p.c[2]);
}

// The blend of the words' indices, channel by channel, as the device defines it.
float factor(std::uint32_t index, const Rgba& s, const Rgba& d, int channel) {
  // Factors 2 to 5 apply one alpha to all channels, while 6 and 7 take the value of the channel
  // being blended.
  switch (index) {
    case 0: return 0;
    case 1: return 1;
    case 2: return s.c[3];
    case 3: return 1 - s.c[3];
    case 4: return d.c[3];
    case 5: return 1 - d.c[3];
    case 6: return s.c[channel];
    default: return d.c[channel];
  }
}

float combine(std::uint32_t op, float s, float d) {
  switch (op) {
    case 0: return s + d;
    case 1: return s - d;
    case 2: return std::min(s, d);
    case 3: return std::max(s, d);
    default: return d - s;
  }
}

std::uint32_t blendExpected(gfx::BlendState word, std::uint32_t src, std::uint32_t dst) {
  if (!(word & 1)) return src;
  Rgba s = unpack(src), d = unpack(dst), out{};
  for (int ch = 0; ch < 4; ++ch) {
    bool alpha = ch == 3;
    // Colour and alpha have their own fields: the operation at bit 1 or 14, the source factor at 4
    // or 17, the destination factor at 9 or 22.
    std::uint32_t op = word >> (alpha ? 14 : 1) & 7;
    std::uint32_t fs = word >> (alpha ? 17 : 4) & 31, fd = word >> (alpha ? 22 : 9) & 31;
    // Operations 2 and 3, minimum and maximum, ignore the factors.
    float ss = op >= 2 && op <= 3 ? s.c[ch] : s.c[ch] * factor(fs, s, d, ch);
    float dd = op >= 2 && op <= 3 ? d.c[ch] : d.c[ch] * factor(fd, s, d, ch);
    out.c[ch] = combine(op, ss, dd);
  }
  return pack(out);
}

gfx::BlendState blend(std::uint32_t op, std::uint32_t src, std::uint32_t dst, std::uint32_t opA, std::uint32_t srcA,
                      std::uint32_t dstA) {
  return 1 | op << 1 | src << 4 | dst << 9 | opA << 14 | srcA << 17 | dstA << 22;
}

TEST_F(RenderStateDrawTest, EachBlendRowRendersItsExpectedPixel) {
  constexpr std::uint32_t kSource = 0xC0806040, kDest = 0x80204060;
  std::vector<gfx::BlendState> words = {0, gfx::RenderState::kDefaultBlend};
  // Each factor is tried alone, first on the source and then on the destination, with the other
  // side multiplied by 0.
  for (std::uint32_t f = 0; f < 8; ++f) {
    words.push_back(blend(0, f, 0, 0, f, 0));
    words.push_back(blend(0, 0, f, 0, 0, f));
  }
  for (std::uint32_t op = 0; op < 5; ++op) words.push_back(blend(op, 1, 1, op, 1, 1));
  // Red is 128 · 192/255 + 32 · 63/255, about 104, while alpha keeps the source's 192. The whole
  // pixel comes to 0xC0685848.
  words.push_back(blend(0, 2, 3, 0, 1, 0));  // separate alpha
  // Destination minus scaled source: red, 32 - 96, clamps to 0 and blue, 96 - 48, gives 48. Alpha
  // runs the other way, 192 - 64 = 128.
  words.push_back(blend(4, 2, 1, 1, 1, 4));
  for (gfx::BlendState w : words) {
    state().setBlend(gfx::RenderState::kDefaultBlend);
    device().clear(gpu::CLEAR_TARGET, kDest, 1.0f, 0);
    state().setBlend(w);
    drawQuad(-1, 1, 1, -1, kSource);
    std::uint32_t got = readBackBuffer().at(kWidth / 2, kHeight / 2), want = blendExpected(w, kSource, kDest);
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(want >> shift & 0xFF), 2)
          << std::hex << "word 0x" << w << ": 0x" << got << ", expected 0x" << want;
  }
}

TEST_F(RenderStateDrawTest, EachDepthRowRendersItsExpectedPixel) {
  bindDepth(gpu::FMT_D32);
  const float depths[] = {0.25f, 0.5f, 0.75f};
  auto passes = [](std::uint32_t cmp, float z) {
    const float stored = 0.5f;
    switch (cmp) {
      case 0: return true;
      case 1: return false;
      case 2: return z < stored;
      case 3: return z <= stored;
      case 4: return z > stored;
      case 5: return z >= stored;
      case 6: return z == stored;
      default: return z != stored;
    }
  };
  for (std::uint32_t cmp = 0; cmp < 8; ++cmp) {
    device().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kBlack, 0.5f, 0);
    // The bare comparison index leaves the write byte at 0, so the stored depth stays at the
    // cleared 0.5.
    state().setDepth(cmp);
    // Three strips side by side, each a third of the width and at its own depth. The sample points
    // at 1/6, 3/6 and 5/6 of the width are their centres.
    for (int i = 0; i < 3; ++i) drawQuad(-1 + i * 2.0f / 3, 1, -1 + (i + 1) * 2.0f / 3, -1, kRed, depths[i]);
    Image image = readBackBuffer();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(image.at(kWidth * (2 * i + 1) / 6, kHeight / 2), passes(cmp, depths[i]) ? kRed : kBlack)
          << "comparison " << cmp << " at depth " << depths[i];
  }
}

TEST_F(RenderStateDrawTest, DepthWritesFollowTheWriteByte) {
  bindDepth(gpu::FMT_D24S8);
  struct Case {
    gfx::DepthState first;
    std::uint32_t expected;
  };
  // Red at 0.25, then blue at 0.3 with less: blue only where red left no depth.
  const Case cases[] = {{0x102, kRed}, {0x002, kBlue}, {0x000, kBlue}};
  // With 0x102 red stores 0.25 and blue at 0.3 fails. The other two words store nothing, so blue
  // meets the cleared 0.5 and passes.
  for (const Case& c : cases) {
    device().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kBlack, 0.5f, 0);
    state().setDepth(c.first);
    drawQuad(-1, 1, 1, -1, kRed, 0.25f);
    state().setDepth(0x102);
    drawQuad(-1, 1, 1, -1, kBlue, 0.3f);
    EXPECT_EQ(readBackBuffer().at(3, 3), c.expected) << std::hex << c.first;
  }
}

// A bias of -1 pulls a coplanar quad in front by one depth step, whatever the depth format.
TEST_F(RenderStateDrawTest, ADepthBiasOfOneStepSeparatesCoplanarQuads) {
  struct Case {
    gpu::Format format;
    float bias;
    std::uint32_t expected;
  };
  const Case cases[] = {{gpu::FMT_D24S8, -1.0f, kBlue}, {gpu::FMT_D24S8, 0.0f, kRed},
                        {gpu::FMT_D16, -1.0f, kBlue},   {gpu::FMT_D16, 0.0f, kRed}};
  for (const Case& c : cases) {
    bindDepth(c.format);
    device().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kBlack, 1.0f, 0);
    // Strict less with writes: at equal depth the second quad loses, so blue can appear only
    // through its bias.
    state().setDepth(0x102);
    // Clears the bias left by the round before, so red is stored at its plain depth.
    state().applyDepthBias({0.0f, 0.0f});
    drawQuad(-1, 1, 1, -1, kRed, 0.5f);
    state().applyDepthBias({c.bias, 0.0f});
    drawQuad(-1, 1, 1, -1, kBlue, 0.5f);
    EXPECT_EQ(readBackBuffer().at(5, 5), c.expected) << "format " << c.format << " bias " << c.bias;
  }
}

// Clockwise triangles take the front operations of two-sided stencil, as they take clockwise culling.
TEST_F(RenderStateDrawTest, TwoSidedStencilFollowsTheCullWinding) {
  bindDepth(gpu::FMT_D24S8);
  device().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER | gpu::CLEAR_STENCIL, kBlack, 1.0f, 0);
  // Comparison 0 without writes takes depth out of play, so the stencil alone decides.
  state().setDepth(0);
  state().setBlend(gfx::RenderState::kDefaultBlend);
  const std::uint32_t colourOff = 0;
  device().setRenderState(gpu::RS_COLORWRITEENABLE, colourOff);
  // Front: replace with the reference 5; back: invert (0 becomes 255).
  state().applyStencil({0, 2, 5, 0xFF, 0xFF, 5, 1, 1});
  // The top half is wound clockwise and the bottom half the other way, so afterwards the stencil
  // holds 5 above and 255 below.
  const gpu::testing::TestVertex clockwiseTop[] = {
      {-1, 1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 0, 0}, {1, 0, 0.5f, kRed, 0, 0}, {-1, 0, 0.5f, kRed, 0, 0}};
  const gpu::testing::TestVertex counterBottom[] = {
      {-1, 0, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0}, {1, -1, 0.5f, kRed, 0, 0}, {1, 0, 0.5f, kRed, 0, 0}};
  device().drawPrimitiveUP(gpu::PT_TRIANGLEFAN, 2, clockwiseTop, sizeof clockwiseTop[0]);
  device().drawPrimitiveUP(gpu::PT_TRIANGLEFAN, 2, counterBottom, sizeof counterBottom[0]);

  device().setRenderState(gpu::RS_COLORWRITEENABLE, 0xF);
  // Index 6 is equality, as in the depth table. Reference 5 then lets red into the top half only,
  // and 255 lets blue into the bottom half only.
  const std::uint16_t equal = 6 << 10;
  state().applyStencil({equal, 0, 0, 0xFF, 0xFF, 5, 1, 0});
  drawQuad(-1, 1, 1, -1, kRed);
  state().applyStencil({equal, 0, 0, 0xFF, 0xFF, 255, 1, 0});
  drawQuad(-1, 1, 1, -1, kBlue);
  EXPECT_TRUE(matches(readBackBuffer(), halves(kRed, kBlue), 0));
}

TEST_F(RenderStateDrawTest, CullModesWithAndWithoutTheFlip) {
  const gpu::testing::TestVertex clockwise[] = {
      {-1, 1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0}};
  struct Case {
    gfx::CullMode mode;
    bool flip;
    bool drawn;
  };
  const Case cases[] = {{gfx::CULL_NONE, false, true},         {gfx::CULL_CLOCKWISE, false, false},
                        {gfx::CULL_COUNTERCLOCKWISE, false, true}, {gfx::CULL_NONE, true, true},
                        {gfx::CULL_CLOCKWISE, true, true},     {gfx::CULL_COUNTERCLOCKWISE, true, false}};
  // A mode names the winding that is dropped. The flip swaps the two windings and leaves CULL_NONE
  // alone, so clockwise culling with the flip keeps this clockwise triangle.
  for (const Case& c : cases) {
    device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
    state().setCullFlip(c.flip);
    state().setCullMode(c.mode);
    device().drawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, clockwise, sizeof clockwise[0]);
    EXPECT_EQ(readBackBuffer().at(2, 2), c.drawn ? kRed : kBlack) << "mode " << c.mode << " flip " << c.flip;
  }
}

TEST_F(RenderStateDrawTest, BorderAddressingReadsOpaqueWhite) {
  gpu::TextureHandle texture;
  ASSERT_EQ(device().createTexture(1, 1, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &texture), gpu::OK);
  std::uint32_t black = kBlack;
  device().loadLevel(texture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, &black, 4);
  useTextureProgram(texture);
  // Texture coordinates run from -1 to 2, so the screen's centre falls at 0.5, inside the single
  // black texel, and the corners fall outside the texture.
  const gpu::testing::TestVertex v[] = {{-1, 1, 0.5f, kWhite, -1, -1},
                                        {1, 1, 0.5f, kWhite, 2, -1},
                                        {-1, -1, 0.5f, kWhite, -1, 2},
                                        {1, -1, 0.5f, kWhite, 2, 2}};
  struct Case {
    gfx::SamplerState word;
    std::uint32_t corner;
  };
  // Bits 17 and 20 hold the addressing of two axes. Mode 4 gives the white border at the corner;
  // with mode 2 the corner reads the texel and is black.
  const Case cases[] = {{0x901 | 4 << 17 | 4 << 20, kWhite}, {0x901 | 2 << 17 | 2 << 20, kBlack}};
  for (const Case& c : cases) {
    state().setSampler(0, c.word);
    device().drawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof v[0]);
    Image image = readBackBuffer();
    EXPECT_EQ(image.at(0, 0), c.corner) << std::hex << c.word;
    EXPECT_EQ(image.at(kWidth / 2, kHeight / 2), kBlack) << std::hex << c.word;
  }
  device().release(texture);
}

}  // namespace
