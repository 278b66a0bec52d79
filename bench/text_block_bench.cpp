/*
 * Times font layout and glyph replay on an offscreen window. Each benchmark starts the whole
 * renderer stack for itself, builds one block from the same generated text and skips with an error
 * when no font came out. The first then times rebuilding the lines, the second whole frames up to
 * present, and the third the baked glyphs sent through two affectors into a renderer that draws
 * nothing. Setup and teardown stay outside the timed loops.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/font/text_block.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tex/default_textures.h"
#include "platform/window/window.h"

// A text block of 256 lines and 20,000 UTF-16 characters in the default
// font: laid out and baked once, beside its replay through the HUD batch
// (llvmpipe's drawing included) and through the chain alone, which a frame
// pays instead. Raw glyph layout speed has its FreeType peer
// in font_bench.
namespace {

namespace gpu = platform::gpu;

constexpr int kLines = 256;
// Edge in pixels of both the window and the device's back buffer, so the two agree.
constexpr int kSize = 256;

// Each line is 13 words of 6 characters and a newline, 79 in all, so 256 lines give 20,224
// characters.
std::u16string text() {
  std::u16string t;
  for (int line = 0; line < kLines; ++line) {
    for (int word = 0; word < 13; ++word) t += u"Words ";
    t += u"\n";
  }
  return t;
}

// The renderers the replay draws through, on llvmpipe.
class Renderers {
 public:
  // Each step runs only if the ones before it succeeded, since && stops at the first failure. Any
  // failure leaves font_ null, which is what the benchmarks test.
  Renderers() {
    // Must come before the window is made, because SDL reads the variable when its video starts.
    // The final 1 replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ok_ = platform::window::createMainWindow("bench", kSize, kSize) &&
          cstl::Singleton<gfx::system::RenderDevice>::create(gpu::createGlSystem()) &&
          gfx::system::RenderDevice::get()->create({1, kSize, kSize, 0.0f, 32, 0, 1, platform::window::mainWindow()}) &&
          gfx::system::initRenderCore() && gfx::MaterialSystem::create() && gfx::ShaderManager::create();
    if (!ok_) return;
    gfx::ShaderManager::get()->registerBuiltinShaders();
    ok_ = gfx::tex::DefaultTextures::create() && gfx::PolyRenderer::create() && gfx::FastHUDRenderer::create() &&
          gfx::FastHUDRenderer::get()->init() && sbf2::HDL_IMPORT_CLASS::createInstance() &&
          font3::FontLibrary::create(8u << 20, true);
    font_ = ok_ ? font3::FontLibrary::get()->createDefaultFont() : nullptr;
  }
  // Tears down in the reverse order of the constructor, the font before its library and the window
  // last. It also runs after a start that failed halfway. The benchmark library may call a
  // function several times to settle the iteration count, so the next start relies on this one
  // being undone.
  ~Renderers() {
    if (font3::FontLibrary::exists()) font3::FontLibrary::get()->releaseFont(font_);
    font3::FontLibrary::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    gfx::FastHUDRenderer::destroy();
    gfx::PolyRenderer::destroy();
    gfx::tex::DefaultTextures::destroy();
    gfx::ShaderManager::destroy();
    gfx::MaterialSystem::destroy();
    gfx::system::shutdownRenderCore();
    gfx::system::RenderDevice::destroy();
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }
  // Null when any step of the start failed.
  font3::Font* font() const { return font_; }

 private:
  bool ok_ = false;
  font3::Font* font_ = nullptr;
};

void BM_TextBlockLayoutAndBake(benchmark::State& state) {
  Renderers renderers;
  if (!renderers.font()) {
    state.SkipWithError("no renderers");
    return;
  }
  const std::u16string t = text();
  const font3::TextBlock::Rect rect{0, 0, 2000, 20000};
  // Declared after renderers, so it is destroyed first, while its font and the library still
  // exist.
  font3::TextBlock block(renderers.font(), t.c_str(), font3::TextStyle(), &rect);
  for (auto _ : state) block.rebuildLines();
  state.counters["characters"] = static_cast<double>(t.size());
  state.counters["glyphs"] = block.getBaker().count;
}
BENCHMARK(BM_TextBlockLayoutAndBake)->Unit(benchmark::kMicrosecond);

void BM_TextBlockReplayThroughTheHud(benchmark::State& state) {
  Renderers renderers;
  if (!renderers.font()) {
    state.SkipWithError("no renderers");
    return;
  }
  const std::u16string t = text();
  const font3::TextBlock::Rect rect{0, 0, 2000, 20000};
  font3::TextBlock block(renderers.font(), t.c_str(), font3::TextStyle(), &rect);
  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  for (auto _ : state) {
    rd.beginScene(rd.getBackBuffer(), nullptr);
    block.render();
    // Flushed before the scene ends, so that the batched glyphs are drawn within the frame being
    // timed.
    gfx::FastHUDRenderer::get()->flush();
    rd.endScene(0);
    rd.present();
  }
  state.counters["glyphs"] = block.getBaker().count;
}
BENCHMARK(BM_TextBlockReplayThroughTheHud)->Unit(benchmark::kMicrosecond);

// The replay's own share: the baked glyphs through a clip and a recolour
// into a renderer that only counts, as an owner replaying the baker would.
class CountingRenderer : public font3::FontRenderer {
 public:
  // Adding up the colours gives each call a result that depends on the run it received.
  void render(const font3::GlyphRun& run) override { sum += run.colour; }
  std::uint64_t sum = 0;
};

void BM_TextBlockReplayWithoutDrawing(benchmark::State& state) {
  Renderers renderers;
  if (!renderers.font()) {
    state.SkipWithError("no renderers");
    return;
  }
  const std::u16string t = text();
  const font3::TextBlock::Rect rect{0, 0, 2000, 20000};
  font3::TextBlock block(renderers.font(), t.c_str(), font3::TextStyle(), &rect);
  CountingRenderer counter;
  // The chain is built from its end: glyphs enter at clip, pass to recolour and arrive at counter.
  // Each target is declared before the affector that is given its address, and so outlives it.
  font3::FontCustomRecolorRenderAffector recolour(&counter, 0xFFFFFFFF);
  font3::FontClipRenderAffector clip(&recolour);
  clip.setClipRect(rect.left, rect.top, rect.right, rect.bottom);
  for (auto _ : state) block.getBaker().render(&clip);
  benchmark::DoNotOptimize(counter.sum);
  state.counters["glyphs"] = block.getBaker().count;
}
BENCHMARK(BM_TextBlockReplayWithoutDrawing)->Unit(benchmark::kMicrosecond);

}  // namespace
