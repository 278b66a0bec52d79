/*
 * Times one synthetic HUD frame three ways as Google Benchmark cases. The first case brings up a
 * window, the render device and the renderer singletons, then sends quads through drawTriangles,
 * flush and present. The other two share rawHudFrames, which opens its own GL context and differs
 * between them in the upload step alone. Both paths take their quads from glyph() and their sizes
 * from the constants below, so a change there moves all three cases together.
 */
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raw_gl_context.h"
#include "gfx/device/render_device.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "platform/window/window.h"

// A HUD-heavy frame: 10 000 glyph quads in runs of 40, each run on the next of
// 50 textures, through the HUD batch and the polygon renderer's streaming ring
// (an unsynchronised map after the previous draw, the buffer orphaned when
// full). Beside it, the same 250 draws of 240 vertices straight to OpenGL,
// streamed the same way and by plain glBufferSubData per draw.
namespace {

namespace gpu = platform::gpu;

constexpr int kQuads = 10000;
constexpr int kRun = 40;
constexpr int kTextures = 50;
constexpr int kSize = 256;
// 10000 / 40 gives 250 runs over 50 textures, so each texture comes round five times a frame.
constexpr int kDraws = kQuads / kRun;  // each run changes the texture, and 40 quads fit one batch

// Glyph i's corners in pixels, 8 x 8 cells over the target.
void glyph(int i, gfx::HudInputVertex out[4]) {
  // The grid is 32 x 32 cells and wraps after 1024 glyphs: glyph 1000 sits at column 8, row 31, so
  // (64, 248), and glyph 1024 is back at (0, 0).
  float x = static_cast<float>(i % 32 * 8), y = static_cast<float>(i / 32 % 32 * 8);
  // The corners go round the edge of the quad, which both the fan in the batch case and the 0-1-2,
  // 0-2-3 split in the raw cases depend on.
  out[0] = {x, y, 0, 0};
  out[1] = {x + 7, y, 1, 0};
  out[2] = {x + 7, y + 7, 1, 1};
  out[3] = {x, y + 7, 0, 1};
}

void frameCounters(benchmark::State& state) {
  // Both counters are constants of the workload, not measurements.
  state.counters["draws_per_frame"] = kDraws;
  state.counters["quads_per_frame"] = kQuads;
}

void BM_HudFrameThroughTheBatchAndRing(benchmark::State& state) {
  // SDL picks its video driver when video starts, so this has to come before the window is made.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // The order matters: the device's create call takes the window made by the first step, and a
  // failure stops the chain.
  if (!platform::window::createMainWindow("bench", kSize, kSize) ||
      !cstl::Singleton<gfx::system::RenderDevice>::create(gpu::createGlSystem()) ||
      !gfx::system::RenderDevice::get()->create({1, kSize, kSize, 0.0f, 32, 0, 1, platform::window::mainWindow()})) {
    state.SkipWithError("no device");
    return;
  }
  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  gfx::system::initRenderCore();
  gfx::MaterialSystem::create();
  gfx::ShaderManager::create();
  gfx::ShaderManager::get()->registerBuiltinShaders();
  gfx::tex::DefaultTextures::create();
  gfx::PolyRenderer::create();
  if (gfx::FastHUDRenderer::create() && gfx::FastHUDRenderer::get()->init()) {
    gfx::FastHUDRenderer& hud = *gfx::FastHUDRenderer::get();
    std::vector<const gfx::tex::Texture*> textures;
    for (int t = 0; t < kTextures; ++t) {
      // The last texel holds t, so no two of the 50 textures have the same contents.
      const std::uint32_t texels[4] = {0xFFFFFFFF, 0x80FFFFFF, 0xFF808080, static_cast<std::uint32_t>(t)};
      textures.push_back(gfx::tex::DefaultTextures::get()->registry.createTexture(2, 2, texels, "glyphs"));
    }
    // Read after the setup and texture uploads, so their calls stay out of the per-frame figure.
    std::uint64_t calls = rd.device->callsIssued();
    for (auto _ : state) {
      rd.beginScene(rd.getBackBuffer(), nullptr);
      for (int i = 0; i < kQuads; ++i) {
        gfx::HudInputVertex quad[4];
        glyph(i, quad);
        // The texture changes every 40 quads and wraps after 2000: quad 1999 uses texture 49, quad
        // 2000 texture 0 again.
        hud.drawTriangles(quad, 4, 0xFFFFFFFF, textures[i / kRun % kTextures], 0, gfx::kPolyFan);
      }
      // The last run has no texture change after it to push it out, so it is flushed while the
      // scene is still open.
      hud.flush();
      rd.endScene(0);
      rd.present();
    }
    frameCounters(state);
    state.counters["gl_calls_per_frame"] =
        static_cast<double>(rd.device->callsIssued() - calls) / static_cast<double>(state.iterations());
  } else {
    state.SkipWithError("no HUD");
  }
  // Teardown mirrors the setup in reverse, and also runs when the HUD renderer failed to start.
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
BENCHMARK(BM_HudFrameThroughTheBatchAndRing)->Unit(benchmark::kMillisecond);

// 24 bytes without padding: position at 0, colour at 12, texture coordinates at 16. The attribute
// pointers below spell these offsets out as numbers.
struct RawVertex {
  float x, y, z;
  std::uint32_t argb;
  float u, v;
};

// Ring appends each run behind the previous one; BufferSubData rewrites the start of the same
// buffer for every draw.
enum class Upload { Ring, BufferSubData };

// The peers: the same vertices made on the CPU run by run, one texture bind
// and one draw a run.
void rawHudFrames(benchmark::State& state, Upload upload) {
  bench::RawGlContext gl(kSize);
  if (!gl.ok()) {
    state.SkipWithError("no context");
    return;
  }
  GLuint program = glCreateProgram();
  // Pixels become clip coordinates with y pointing down: x 0 maps to -1 and 256 to 1, y 0 to 1.
  // The 128 is half of kSize, so the two must change together.
  glAttachShader(program, bench::compileStage(GL_VERTEX_SHADER,
                                              "#version 330 core\nlayout(location = 0) in vec3 p;\n"
                                              "layout(location = 1) in vec4 c;\nlayout(location = 2) in vec2 t;\n"
                                              "out vec4 vc;\nout vec2 vt;\n"
                                              "void main() { vc = c; vt = t; gl_Position = vec4(p.x / 128.0 - 1.0, "
                                              "1.0 - p.y / 128.0, p.z, 1.0); }\n"));
  glAttachShader(program, bench::compileStage(GL_FRAGMENT_SHADER,
                                              "#version 330 core\nin vec4 vc;\nin vec2 vt;\nuniform sampler2D s;\n"
                                              "out vec4 o;\nvoid main() { o = texture(s, vt) * vc; }\n"));
  glLinkProgram(program);
  glUseProgram(program);
  GLuint textures[kTextures];
  glGenTextures(kTextures, textures);
  for (int t = 0; t < kTextures; ++t) {
    const std::uint32_t texels[4] = {0xFFFFFFFF, 0x80FFFFFF, 0xFF808080, static_cast<std::uint32_t>(t)};
    glBindTexture(GL_TEXTURE_2D, textures[t]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    // The default minifying filter expects mipmaps, and with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Takes the size of the polygon renderer's own ring, so the raw ring is orphaned at a comparable
  // rate.
  constexpr GLsizeiptr kRingBytes = gfx::win32::PolyRenderer::kRingBytes;
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, kRingBytes, nullptr, GL_STREAM_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(RawVertex), nullptr);
  // GL_BGRA matches a 0xAARRGGBB word as a little-endian machine stores it, and GL requires such
  // an attribute to be normalised.
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(RawVertex), reinterpret_cast<void*>(12));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(RawVertex), reinterpret_cast<void*>(16));
  for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);

  std::vector<RawVertex> batch(kRun * 6);
  // Lives outside the frame loop, so the ring carries on from one frame to the next.
  GLintptr head = 0;
  for (auto _ : state) {
    for (int r = 0; r < kDraws; ++r) {
      for (int q = 0; q < kRun; ++q) {
        gfx::HudInputVertex c[4];
        glyph(r * kRun + q, c);
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k) batch[q * 6 + k] = {c[order[k]].x, c[order[k]].y, 0, 0xFFFFFFFF, c[order[k]].u, c[order[k]].v};
      }
      GLsizeiptr bytes = static_cast<GLsizeiptr>(batch.size() * sizeof(RawVertex));
      GLint first = 0;
      if (upload == Upload::Ring) {
        // One run is 240 vertices, 5760 bytes. When it no longer fits, fresh storage replaces the
        // old, which pending draws may still read. The unsynchronised map relies on this: no range
        // is written twice in the same storage.
        if (head + bytes > kRingBytes) {
          glBufferData(GL_ARRAY_BUFFER, kRingBytes, nullptr, GL_STREAM_DRAW);
          head = 0;
        }
        void* p = glMapBufferRange(GL_ARRAY_BUFFER, head, bytes,
                                   GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        std::memcpy(p, batch.data(), static_cast<std::size_t>(bytes));
        glUnmapBuffer(GL_ARRAY_BUFFER);
        // The second run starts at byte 5760, which is vertex 240.
        first = static_cast<GLint>(head / static_cast<GLintptr>(sizeof(RawVertex)));
        head += bytes;  // whole vertices, so the next draw starts at a vertex index
      } else {
        // Offset 0 keeps first at 0. GL must still let earlier draws see the old bytes, so the
        // driver has to copy or wait.
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, batch.data());
      }
      glBindTexture(GL_TEXTURE_2D, textures[r % kTextures]);
      glDrawArrays(GL_TRIANGLES, first, static_cast<GLsizei>(batch.size()));
    }
    SDL_GL_SwapWindow(gl.window());
  }
  frameCounters(state);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteTextures(kTextures, textures);
  glDeleteProgram(program);
}

void BM_HudFrameStraightToGlRing(benchmark::State& state) { rawHudFrames(state, Upload::Ring); }
BENCHMARK(BM_HudFrameStraightToGlRing)->Unit(benchmark::kMillisecond);

void BM_HudFrameStraightToGlBufferSubData(benchmark::State& state) { rawHudFrames(state, Upload::BufferSubData); }
BENCHMARK(BM_HudFrameStraightToGlBufferSubData)->Unit(benchmark::kMillisecond);

}  // namespace
