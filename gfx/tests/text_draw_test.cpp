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
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::createMainWindow("text test", kWidth, kHeight)) << platform::window::errorText();
    ASSERT_TRUE(cstl::Singleton<RenderDevice>::create(gpu::createGlSystem()));
    ASSERT_TRUE(rd().create({1, kWidth, kHeight, 0.0f, 32, 0, 1, platform::window::mainWindow()}));
    ASSERT_TRUE(gfx::system::initRenderCore());
    ASSERT_TRUE(gfx::MaterialSystem::create());
    ASSERT_TRUE(gfx::ShaderManager::create());
    gfx::ShaderManager::get()->registerBuiltinShaders();
    ASSERT_TRUE(gfx::tex::DefaultTextures::create());
    ASSERT_TRUE(gfx::PolyRenderer::create());
    ASSERT_TRUE(gfx::FastHUDRenderer::create());
    ASSERT_TRUE(gfx::FastHUDRenderer::get()->init());
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(FontLibrary::create(FontLibrary::kGamePoolSize, true));
    font_ = FontLibrary::get()->createDefaultFont();
    ASSERT_NE(font_, nullptr);
  }

  void TearDown() override {
    if (FontLibrary::exists()) FontLibrary::get()->releaseFont(font_);
    FontLibrary::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    gfx::FastHUDRenderer::destroy();
    gfx::PolyRenderer::destroy();
    gfx::tex::DefaultTextures::destroy();
    gfx::ShaderManager::destroy();
    gfx::MaterialSystem::destroy();
    gfx::system::shutdownRenderCore();
    RenderDevice::destroy();
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }

  RenderDevice& rd() { return *RenderDevice::get(); }

  Image read() {
    gpu::Device& device = *rd().device;
    gpu::SurfaceHandle surface = rd().getBackBuffer()->surfaces->surface, copy;
    Image image(kWidth, kHeight);
    EXPECT_EQ(device.createOffscreenPlainSurface(kWidth, kHeight, gpu::FMT_A8R8G8B8, gpu::POOL_SYSTEMMEM, &copy),
              gpu::OK);
    gpu::LockedRect locked{};
    if (device.getRenderTargetData(surface, copy) == gpu::OK &&
        device.lockRect(copy, &locked, gpu::LOCK_READONLY) == gpu::OK) {
      for (std::uint32_t y = 0; y < kHeight; ++y)
        std::memcpy(&image.at(0, y), static_cast<const std::uint8_t*>(locked.bits) + y * locked.pitch, kWidth * 4);
      device.unlockRect(copy);
    } else {
      ADD_FAILURE() << "the back buffer cannot be read";
    }
    device.release(copy);
    return image;
  }

  Font* font_ = nullptr;
};

TEST_F(TextDrawTest, ABlockPutsItsGlyphsCoverageAtTheirPlaces) {
  const TextBlock::Rect rect{4, 2, 60, 46};
  TextBlock block(font_, u"AB", TextStyle(), &rect);
  block.setColor(0xFF00FF00);
  rd().beginScene(rd().getBackBuffer(), nullptr);
  rd().clear(gpu::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  block.render();
  EXPECT_EQ(gfx::FastHUDRenderer::get()->flush(), gpu::OK);
  rd().endScene(0);
  Image image = read();
  rd().present();

  const float baseline = rect.top + font_->getAscent();
  struct Letter {
    char16_t code;
    float left;
    int firstColumn, lastColumn;  // the columns no other glyph covers
  } letters[] = {{u'A', 4, 0, 9}, {u'B', 4 + 12 - 2, 2, 11}};
  int inked = 0;
  for (const Letter& l : letters) {
    const Glyph* glyph = font_->findGlyph(l.code);
    ASSERT_NE(glyph, nullptr);
    const int x0 = static_cast<int>(l.left), y0 = static_cast<int>(baseline) - glyph->baseline;
    for (int row = 0; row < glyph->height; ++row) {
      for (int column = l.firstColumn; column <= l.lastColumn; ++column) {
        const int coverage =
            kDefaultFontCoverage[(glyph->top + row) * FontLibrary::kDefaultTextureWidth + glyph->left + column];
        const std::uint32_t pixel = image.at(x0 + column, y0 + row);
        EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), coverage, 3)
            << char(l.code) << " at " << column << ", " << row;
        EXPECT_EQ(pixel & 0xFF00FF, 0u) << char(l.code) << " at " << column << ", " << row;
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
