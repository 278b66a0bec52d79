/*
 * Draws a two-letter text block with the real renderers and compares the back buffer's pixels with
 * the default font's coverage table. The block puts its glyphs into the HUD batch, which has to be
 * flushed inside the scene before anything can be read. The fixture starts the device, shaders,
 * immediate renderers and font library in that order, since they build on one another, and stops
 * them in reverse.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/font/text_block.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/rhw/render_target.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/render_device_fixture.h"
#include "gfx/tex/default_textures.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace font3 {
namespace {

namespace gpu = platform::gpu;
using gfx::system::RenderDevice;
using gpu::testing::Image;

constexpr std::uint32_t kWidth = 64, kHeight = 48;

// A text block through the default renderer into the HUD batch, on llvmpipe.
class TextDrawTest : public ::testing::Test {
 protected:
  // A fatal assertion inside a helper returns from that helper alone. The wrappers make SetUp stop
  // as well, so later steps do not run on a device that failed to start.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("text test", kWidth, kHeight));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startImmediateRenderers(false));
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(FontLibrary::create(FontLibrary::kGamePoolSize, true));
    font_ = FontLibrary::get()->createDefaultFont();
    ASSERT_NE(font_, nullptr);
  }

  // TearDown runs even when SetUp stopped early, so the library may not exist and is asked for
  // before the font is released.
  void TearDown() override {
    if (FontLibrary::exists()) FontLibrary::get()->releaseFont(font_);
    FontLibrary::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    gfx::testing::stopImmediateRenderers();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  RenderDevice& rd() { return *RenderDevice::get(); }

  Image read() { return gfx::testing::readBackBuffer(kWidth, kHeight); }

  Font* font_ = nullptr;
};

TEST_F(TextDrawTest, ABlockPutsItsGlyphsCoverageAtTheirPlaces) {
  const TextBlock::Rect rect{4, 2, 60, 46};
  TextBlock block(font_, u"AB", TextStyle(), &rect);
  block.setColor(0xFF00FF00);
  rd().beginScene(rd().getBackBuffer(), nullptr);
  rd().clear(gpu::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  block.render();
  // Rendering the block just fills the batch; this flush issues the draw and must come before
  // endScene.
  EXPECT_EQ(gfx::FastHUDRenderer::get()->flush(), gpu::OK);
  rd().endScene(0);
  // The pixels are read before present, as a back buffer's contents need not survive it.
  Image image = read();
  rd().present();

  const float baseline = rect.top + font_->getAscent();
  // The letters' 12 px cells overlap by 2 px: A covers columns 4 to 15 and B 14 to 25. The test
  // leaves out the shared 14 and 15 by checking A's first ten columns and B's last ten.
  struct Letter {
    char16_t code;
    float left;
    int firstColumn, lastColumn;  // the columns no other glyph covers
  } letters[] = {{u'A', 4, 0, 9}, {u'B', 4 + 12 - 2, 2, 11}};
  int inked = 0;
  for (const Letter& l : letters) {
    const Glyph* glyph = font_->findGlyph(l.code);
    ASSERT_NE(glyph, nullptr);
    // The glyph's top row lies its baseline height above the text's baseline.
    const int x0 = static_cast<int>(l.left), y0 = static_cast<int>(baseline) - glyph->baseline;
    for (int row = 0; row < glyph->height; ++row) {
      for (int column = l.firstColumn; column <= l.lastColumn; ++column) {
        // Green text on black makes the green channel equal to the coverage, so the table can be
        // compared with it directly. A difference of 3 allows for blending and rounding.
        const int coverage =
            kDefaultFontCoverage[(glyph->top + row) * FontLibrary::kDefaultTextureWidth + glyph->left + column];
        const std::uint32_t pixel = image.at(x0 + column, y0 + row);
        EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), coverage, 3)
            << char(l.code) << " at " << column << ", " << row;
        EXPECT_EQ(pixel & 0xFF00FF, 0u) << char(l.code) << " at " << column << ", " << row;
        // Counts the strongly covered pixels, since a blank table would match a blank image and
        // let the comparison pass.
        inked += coverage > 128;
      }
    }
  }
  EXPECT_GT(inked, 40) << "the letters have ink";
  // Outside the glyphs' cells nothing is drawn.
  EXPECT_EQ(image.at(1, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.at(40, 40) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace font3
