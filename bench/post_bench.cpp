/*
 * Times a two-pass separable blur against a one-pass copy at one fixed size and reports each as
 * pixels written per second. The raw OpenGL benchmark builds and frees its own textures,
 * framebuffers and program in each call, while the two engine benchmarks share the render targets
 * that targets() makes on first use and keeps. Registration order matters: the raw benchmark
 * stands first, so its context is gone before targets() opens the engine's window and device. Each
 * benchmark skips itself with an error when its setup fails.
 */
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>

#include "raw_gl_context.h"
#include "gfx/device/render_device.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/post/blur_taps.h"
#include "gfx/post/post_passes.h"
#include "gfx/rhw/render_target.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tex/texture.h"
#include "platform/window/window.h"

// The widest blur (radius 11, six taps each way) of a 640 x 480 target, both
// directions through an intermediate, beside one compose of the same target:
// the blur's cost counted in full-screen copies. Beside them the same two
// passes straight to OpenGL (one program of six bilinear taps, two
// framebuffers), which runs first, in a context of its own. glFinish after
// each, so the figures are what llvmpipe takes, not what it queues.
namespace {

namespace gpu = platform::gpu;

constexpr std::uint32_t kWidth = 640, kHeight = 480;

struct Targets {
  gfx::rhw::RenderTarget* source = nullptr;
  gfx::rhw::RenderTarget* middle = nullptr;
  gfx::rhw::RenderTarget* out = nullptr;
};

const char* kRawVertex = R"(#version 330 core
layout(location = 0) in vec2 corner;
out vec2 uv;
void main() { uv = corner * 0.5 + 0.5; gl_Position = vec4(corner, 0.0, 1.0); })";

// The centre is read once and the other five taps in mirrored pairs, so a pixel costs 1 + 2 * 5 =
// 11 fetches. Brightness is kept only if weights[0] plus twice the sum of the other five comes to
// 1.
const char* kRawFragment = R"(#version 330 core
uniform sampler2D source;
uniform vec2 stepSize;
uniform float weights[6];
uniform float offsets[6];
in vec2 uv;
out vec4 colour;
void main() {
  vec4 sum = weights[0] * texture(source, uv);
  for (int j = 1; j < 6; ++j) {
    vec2 o = offsets[j] * stepSize;
    sum += weights[j] * (texture(source, uv + o) + texture(source, uv - o));
  }
  colour = sum;
})";

// Returns the texture and hands its framebuffer back through fbo. Both are left bound, so a caller
// making several must bind the one it wants before drawing. The null pixel pointer only allocates
// storage; the contents are undefined until something is drawn or cleared.
GLuint rawTarget(GLuint& fbo) {
  GLuint t;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps, and with a single level the texture would be
  // incomplete. Linear filtering also lets a tap placed between two texels blend both in one
  // fetch.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Taps beyond the border repeat the edge texel; the default wrap mode would bring in colour from
  // the opposite side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
  return t;
}

void BM_RawGlSeparableBlurRadius11(benchmark::State& state) {
  bench::RawGlContext gl(64);
  if (!gl.ok()) return state.SkipWithError("no context");
  GLuint program = glCreateProgram();
  glAttachShader(program, bench::compileStage(GL_VERTEX_SHADER, kRawVertex));
  glAttachShader(program, bench::compileStage(GL_FRAGMENT_SHADER, kRawFragment));
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // compileStage reports no errors itself, so a stage that failed to compile shows up here as a
  // failed link.
  if (!linked) return state.SkipWithError("the program does not link");
  glUseProgram(program);
  const gfx::system::BlurTaps taps = gfx::system::blurTaps(11.0f);
  glUniform1fv(glGetUniformLocation(program, "weights"), 6, taps.weights);
  glUniform1fv(glGetUniformLocation(program, "offsets"), 6, taps.offsets);
  GLint stepAt = glGetUniformLocation(program, "stepSize");
  GLuint fbo[3];
  GLuint source = rawTarget(fbo[0]), middle = rawTarget(fbo[1]), out = rawTarget(fbo[2]);
  // The last rawTarget call left fbo[2] bound. The source needs defined contents before the first
  // pass samples it.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo[0]);
  glClearColor(0.75f, 0.25f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  GLuint vao, vbo;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  // The initial viewport is the size of the 64 x 64 window, which would confine the passes to a
  // corner of the targets.
  glViewport(0, 0, kWidth, kHeight);
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo[1]);
    glBindTexture(GL_TEXTURE_2D, source);
    // Offsets count texels, so the step is one texel in texture coordinates: 1 / 640 across here,
    // then 1 / 480 down in the second pass, which reads what this one wrote.
    glUniform2f(stepAt, 1.0f / kWidth, 0.0f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo[2]);
    glBindTexture(GL_TEXTURE_2D, middle);
    glUniform2f(stepAt, 0.0f, 1.0f / kHeight);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
  }
  // Two passes of 640 x 480 make 614400 pixels an iteration, and kIsRate divides the total by the
  // elapsed time. The leading 2.0 keeps the product in floating point, clear of 32-bit overflow.
  state.counters["pixels"] = benchmark::Counter(2.0 * kWidth * kHeight * state.iterations(),
                                                benchmark::Counter::kIsRate);
  // These calls need the context current, which holds because gl is destroyed only when the
  // function returns.
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteFramebuffers(3, fbo);
  const GLuint textures[3] = {source, middle, out};
  glDeleteTextures(3, textures);
  glDeleteProgram(program);
}
// llvmpipe rasterises on worker threads, whose work the main thread's CPU time would miss, hence
// wall-clock time.
BENCHMARK(BM_RawGlSeparableBlurRadius11)->Unit(benchmark::kMillisecond)->UseRealTime();

// One renderer for the rest of the run; null targets when it cannot be had.
const Targets& targets() {
  // The initialiser runs once, however often the benchmarks are called. A failed setup is
  // remembered too, and is not tried again.
  static Targets t = [] {
    Targets made;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The chain stops at the first step that fails, so each step can count on those before it.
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
  // The middle target is not tested, since a compose goes straight from source to out.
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
