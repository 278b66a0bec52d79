#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>

#include "gfx/device/render_device.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/post/post_passes.h"
#include "gfx/rhw/render_target.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tex/texture.h"
#include "platform/window/window.h"

// The widest blur (radius 11, six taps each way) of a 640 x 480 target, both
// directions through an intermediate, beside one compose of the same target:
// the blur's cost counted in full-screen copies. glFinish after each, so the
// figures are what llvmpipe takes, not what it queues.
namespace {

namespace gpu = platform::gpu;

constexpr std::uint32_t kWidth = 640, kHeight = 480;

struct Targets {
  gfx::rhw::RenderTarget* source = nullptr;
  gfx::rhw::RenderTarget* middle = nullptr;
  gfx::rhw::RenderTarget* out = nullptr;
};

// One renderer for the whole run; null targets when it cannot be had.
const Targets& targets() {
  static Targets t = [] {
    Targets made;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!platform::window::createMainWindow("bench", 64, 64) ||
        !cstl::Singleton<gfx::system::RenderDevice>::create(gpu::createGlSystem()) ||
        !gfx::system::RenderDevice::get()->create({1, 64, 64, 0.0f, 32, 0, 1, platform::window::mainWindow()}) ||
        !gfx::system::initRenderCore() || !gfx::MaterialSystem::create() || !gfx::ShaderManager::create())
      return made;
    gfx::ShaderManager::get()->registerBuiltinShaders();
    if (!gfx::PolyRenderer::create()) return made;
    made.source = gfx::rhw::createRenderTarget(kWidth, kHeight, 0, 0, gfx::rhw::kTargetTexture);
    made.middle = gfx::rhw::createRenderTarget(kWidth, kHeight, 0, 0, gfx::rhw::kTargetTexture);
    made.out = gfx::rhw::createRenderTarget(kWidth, kHeight, 0, 0, gfx::rhw::kTargetTexture);
    if (made.source) {
      gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
      rd.beginScene(made.source, nullptr);
      rd.clear(gpu::CLEAR_TARGET, 0xFF8040C0, 1.0f, 0);
      rd.endScene(0);
    }
    return made;
  }();
  return t;
}

void BM_SeparableBlurRadius11(benchmark::State& state) {
  const Targets& t = targets();
  if (!t.source || !t.middle || !t.out) return state.SkipWithError("no device");
  for (auto _ : state) {
    gfx::system::separableBlur(t.out, t.middle, t.source->getTextureObject(), 11.0f, true);
    glFinish();
  }
  state.counters["pixels"] = benchmark::Counter(2.0 * kWidth * kHeight * state.iterations(),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SeparableBlurRadius11)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeSameTarget(benchmark::State& state) {
  const Targets& t = targets();
  if (!t.source || !t.out) return state.SkipWithError("no device");
  for (auto _ : state) {
    gfx::system::compose(t.source->getTextureObject(), t.out, 0x20010, 0, 0, true, true);
    glFinish();
  }
  state.counters["pixels"] = benchmark::Counter(1.0 * kWidth * kHeight * state.iterations(),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposeSameTarget)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
