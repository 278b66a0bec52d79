/*
 * Measures how much work a render-state cache takes off the driver. One prepared list of state
 * sets is played each frame in two ways: through gfx::RenderState and the device, and through
 * Direct, which turns each set into OpenGL calls without looking at the previous value. Both draw
 * an empty triangle after every hundred sets and report gl_calls_per_frame beside the time, so the
 * calls saved can be read next to the time saved. Each benchmark sets up its own window or
 * context, and both take the list from frame().
 */
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "raw_gl_context.h"
#include "gfx/state/render_state.h"
#include "platform/gpu/device.h"
#include "platform/window/window.h"

// 100 000 state sets a frame, nine in ten of them repeating the value already
// set, with a draw after every hundred: through the render-state cache and the
// device, and the same sets sent straight to OpenGL in a context of its own.
namespace {

namespace gpu = platform::gpu;

constexpr int kSetsPerFrame = 100000;
constexpr int kSetsPerDraw = 100;
constexpr int kSize = 64;

// kKinds is the number of kinds: it sizes the tables and serves as the modulus when the kinds take
// turns.
enum Kind : std::uint8_t { kBlend, kDepth, kCull, kAlpha, kSampler, kKinds };

struct Set {
  Kind kind;
  std::uint8_t which;  // 0 or 1: one of the two values of the kind
};

// The two values each kind alternates between, as words of the cache.
constexpr std::uint32_t kWords[kKinds][2] = {
    {gfx::RenderState::kDefaultBlend, 0xC40621}, {0x103, 0x102}, {0, 1}, {0, 0x980}, {0x901, 0x9201}};

// Goes through the five kinds in turn, so each gets 20,000 sets a frame; set 7 is a cull set,
// since 7 % 5 = 2. The set repeats its kind's current value unless the random number flips it
// first. The fixed seed makes the list the same in every run.
std::vector<Set> makeFrame() {
  std::vector<Set> sets;
  sets.reserve(kSetsPerFrame);
  std::uint8_t current[kKinds] = {};
  std::uint32_t x = 2463534242u;
  for (int i = 0; i < kSetsPerFrame; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    auto kind = static_cast<Kind>(i % kKinds);
    if (x % 10 == 0) current[kind] ^= 1;  // one set in ten changes the value
    sets.push_back({kind, current[kind]});
  }
  return sets;
}

const std::vector<Set>& frame() {
  // Made on the first call and then shared, so both benchmarks play the very same sets.
  static const std::vector<Set> sets = makeFrame();
  return sets;
}

constexpr const char* kVertexBody = R"(
layout(location = VEL_POSITION) in vec4 position;
void main() { velOutputPosition(position); }
)";
constexpr const char* kPixelBody = R"(
uniform sampler2D s0;
void main() { velOutput(texture(s0, vec2(0.5))); }
)";

// A triangle of no area: the draw takes the states but paints nothing.
constexpr float kTriangle[9] = {0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0.5f};

void BM_StateSetsThroughCache(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!platform::window::createMainWindow("bench", kSize, kSize)) {
    state.SkipWithError("no window");
    return;
  }
  {
    // The inner block makes the cache and the device go out of scope before the window they draw
    // to is destroyed.
    auto system = gpu::createGlSystem();
    gpu::PresentParameters p;
    p.width = p.height = kSize;
    // Presenting does not wait for the display, which would otherwise set the frame time.
    p.presentInterval = gpu::PRESENT_INTERVAL_IMMEDIATE;
    p.window = platform::window::mainWindow();
    std::unique_ptr<gpu::Device> device;
    if (system->createDevice(gpu::kCreateHardwareVertexProcessing, p, &device) != gpu::OK) {
      state.SkipWithError("no device");
      return;
    }
    gpu::ShaderHandle vs, ps;
    device->createVertexShader(kVertexBody, &vs);
    device->createPixelShader(kPixelBody, &ps);
    const gpu::VertexElement elements[] = {{0, 0, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_POSITION, 0},
                                           gpu::kDeclEnd};
    gpu::DeclarationHandle declaration;
    device->createVertexDeclaration(elements, &declaration);
    gpu::BufferHandle buffer;
    device->createVertexBuffer(sizeof kTriangle, 0, gpu::POOL_MANAGED, &buffer);
    void* data = nullptr;
    device->lock(buffer, 0, 0, &data, 0);
    std::memcpy(data, kTriangle, sizeof kTriangle);
    device->unlock(buffer);
    device->setVertexShader(vs);
    device->setPixelShader(ps);
    device->setVertexDeclaration(declaration);
    // The stride of 12 bytes is three floats, in line with the FLOAT3 element declared above.
    device->setStreamSource(0, buffer, 0, 12);

    gfx::RenderState cache(device.get());
    // Starts the cache from its defaults. This comes before the call counter is read, so its calls
    // are not charged to the frames.
    cache.setDefaults();
    // The device has already issued calls for the setup; subtracting this start value leaves those
    // of the loop.
    std::uint64_t calls = device->callsIssued();
    for (auto _ : state) {
      int n = 0;
      for (const Set& s : frame()) {
        std::uint32_t w = kWords[s.kind][s.which];
        switch (s.kind) {
          case kBlend: cache.setBlend(w); break;
          case kDepth: cache.setDepth(w); break;
          case kCull: cache.setCullMode(static_cast<gfx::CullMode>(w)); break;
          case kAlpha: cache.setAlphaTest(w); break;
          // Only kSampler is left for this branch; it sets sampler 0, the one the pixel shader
          // reads.
          default: cache.setSampler(0, w); break;
        }
        // Counts before testing, so the draws follow sets 100, 200 and so on, 1000 in a frame.
        if (++n % kSetsPerDraw == 0) device->drawPrimitive(gpu::PT_TRIANGLELIST, 0, 1);
      }
      device->present();
    }
    state.counters["gl_calls_per_frame"] =
        static_cast<double>(device->callsIssued() - calls) / static_cast<double>(state.iterations());
    device->release(buffer);
    device->release(declaration);
    device->release(vs);
    device->release(ps);
  }
  platform::window::destroyMainWindow();
  platform::window::shutdownVideo();
}
BENCHMARK(BM_StateSetsThroughCache)->Unit(benchmark::kMillisecond);

// The peer: every set goes to the driver as the calls it stands for.
struct Direct {
  std::uint64_t calls = 0;
  GLint alphaLocation = -1;
  GLuint sampler = 0;

  // Every call to be counted passes through here, so the counter matches what is sent. Parameter
  // types are deduced from the arguments, which is why callers spell out GLenum{...} for constants
  // that are plain integers.
  template <typename F, typename... A>
  void issue(F f, A... args) {
    ++calls;
    f(args...);
  }

  // Sends the set even when it repeats the value in force. A set costs one or three calls for
  // blend, three for depth, one or two for cull, one for alpha and six for the sampler.
  void send(const Set& s) {
    bool second = s.which;
    switch (s.kind) {
      case kBlend:
        if (!second) {
          issue(glDisable, GL_BLEND);
          return;
        }
        issue(glEnable, GL_BLEND);
        issue(glBlendFuncSeparate, GLenum{GL_SRC_ALPHA}, GLenum{GL_ONE_MINUS_SRC_ALPHA}, GLenum{GL_SRC_ALPHA},
              GLenum{GL_ONE_MINUS_SRC_ALPHA});
        issue(glBlendEquationSeparate, GLenum{GL_FUNC_ADD}, GLenum{GL_FUNC_ADD});
        return;
      case kDepth:
        issue(glEnable, GL_DEPTH_TEST);
        issue(glDepthFunc, second ? GL_LESS : GL_LEQUAL);
        issue(glDepthMask, GLboolean{GL_TRUE});
        return;
      case kCull:
        if (!second) {
          issue(glDisable, GL_CULL_FACE);
          return;
        }
        issue(glEnable, GL_CULL_FACE);
        issue(glCullFace, GLenum{GL_FRONT});
        return;
      // The core profile has no alpha test, so the state is a uniform and the fragment shader
      // discards. glUniform4i acts on the program in use, so that program must be current. The
      // shader here reads only the first component, the on/off switch.
      case kAlpha: issue(glUniform4i, alphaLocation, second ? 1 : 0, 5, 128, 0); return;
      default: {
        GLint filter = second ? GL_LINEAR : GL_NEAREST;
        issue(glSamplerParameteri, sampler, GLenum{GL_TEXTURE_WRAP_S}, GLint{GL_REPEAT});
        issue(glSamplerParameteri, sampler, GLenum{GL_TEXTURE_WRAP_T}, GLint{GL_REPEAT});
        issue(glSamplerParameterf, sampler, GLenum{GL_TEXTURE_LOD_BIAS}, 0.0f);
        // Only minification can use mipmaps, so the linear case needs the mipmap filter here and
        // the plain one for magnification.
        issue(glSamplerParameteri, sampler, GLenum{GL_TEXTURE_MIN_FILTER}, second ? GL_LINEAR_MIPMAP_LINEAR : filter);
        issue(glSamplerParameteri, sampler, GLenum{GL_TEXTURE_MAG_FILTER}, filter);
        issue(glSamplerParameterf, sampler, GLenum{GL_TEXTURE_MAX_ANISOTROPY_EXT}, 1.0f);
        return;
      }
    }
  }
};

void BM_StateSetsStraightToGl(benchmark::State& state) {
  bench::RawGlContext gl(kSize);
  if (!gl.ok()) {
    state.SkipWithError("no context");
    return;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, bench::compileStage(GL_VERTEX_SHADER, "#version 330 core\nlayout(location = 0) in vec4 p;\n"
                                                    "void main() { gl_Position = p; }\n"));
  glAttachShader(program, bench::compileStage(GL_FRAGMENT_SHADER, "#version 330 core\nuniform ivec4 alphaTest;\n"
                                                      "uniform sampler2D s0;\nout vec4 c;\n"
                                                      "void main() { c = texture(s0, vec2(0.5));\n"
                                                      "  if (alphaTest.x != 0 && c.a * 255.0 <= 128.0) discard; }\n"));
  glLinkProgram(program);
  glUseProgram(program);
  Direct direct;
  // Locations exist only after linking. alphaTest gets one because the shader's discard depends on
  // it.
  direct.alphaLocation = glGetUniformLocation(program, "alphaTest");
  glGenSamplers(1, &direct.sampler);
  // Bound to unit 0, where s0 points without being set, since uniforms start at zero after
  // linking.
  glBindSampler(0, direct.sampler);
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  // The core profile needs a bound vertex array before attributes can be set or drawn.
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof kTriangle, kTriangle, GL_STATIC_DRAW);
  // Takes its data from the buffer bound to GL_ARRAY_BUFFER at this moment, so the binding has to
  // come first.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
  glEnableVertexAttribArray(0);

  for (auto _ : state) {
    int n = 0;
    for (const Set& s : frame()) {
      direct.send(s);
      // Draws go through issue as well and add 1000 calls a frame.
      if (++n % kSetsPerDraw == 0) direct.issue(glDrawArrays, GLenum{GL_TRIANGLES}, 0, 3);
    }
    SDL_GL_SwapWindow(gl.window());
  }
  // No start value is subtracted here: the setup calls above bypass issue, so the counter holds
  // only the loop's calls.
  state.counters["gl_calls_per_frame"] = static_cast<double>(direct.calls) / static_cast<double>(state.iterations());
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteSamplers(1, &direct.sampler);
  glDeleteProgram(program);
}
BENCHMARK(BM_StateSetsStraightToGl)->Unit(benchmark::kMillisecond);

}  // namespace
