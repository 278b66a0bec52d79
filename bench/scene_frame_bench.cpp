// The drawn-frame scene (a textured box lit by the sun on a ground plane,
// the box's shadow from a shadow map, three textured particles, a line of
// text) at 160 x 120 on llvmpipe: through the engine's scene graph,
// materials, shadow map, particles and font, and the same geometry with the
// same textures and programs drawn straight through OpenGL, in the same run.
// Frame time is the draw and the present; draws counts the draw calls a
// frame makes, gl_calls_per_frame the engine's calls into the driver.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material_system.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/scene_frame.h"
#include "gfx/tex/default_textures.h"
#include "platform/window/window.h"
#include "raw_gl_scene.h"
#include "render_engine.h"
#include "scene/hdl_import.h"

namespace {

using namespace bench;
using gfx::testing::SceneFrame;
// Times the same small scene twice, with SceneFrame as the common source of sizes, colours and
// vertices. The engine benchmark only loops over draw and present. The OpenGL one first starts the
// engine, copies matrices and glyph rectangles into plain locals, lets the engine go, and then
// opens its own context to build meshes, textures and programs. Each of its frames runs in a fixed
// order: shadow map, lit meshes, particles, text. Later passes rely on the GL state earlier ones
// leave, and the start of a frame sets back what the text pass changed.
constexpr int kW = SceneFrame::kWidth, kH = SceneFrame::kHeight;

void BM_SceneFrameThroughTheEngine(benchmark::State& state) {
  Engine engine;
  if (!engine.start(kW, kH)) {
    state.SkipWithError("the renderer cannot be started");
    return;
  }
  {
    SceneFrame scene;
    std::string error;
    if (!scene.start(SCENE_FRAME_DATA "/scene_frame.xml", &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
    // Read after the scene has started, so the calls that load it stay out of the average. Calls
    // made by the first frame alone are in it, spread over all iterations.
    const std::uint64_t calls = rd.device->callsIssued();
    for (auto _ : state) {
      scene.draw();
      rd.present();
    }
    state.counters["draws"] = scene.draws;
    state.counters["gl_calls_per_frame"] =
        static_cast<double>(rd.device->callsIssued() - calls) / static_cast<double>(state.iterations());
  }
}
BENCHMARK(BM_SceneFrameThroughTheEngine)->Unit(benchmark::kMillisecond);

// ---- The peer: the same frame in plain OpenGL 3.3.

// Particles and glyphs: position, texture coordinate and colour, the texture's
// colour (particles) or red channel as coverage (glyphs) times the colour.
constexpr const char* kSpriteVs = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
uniform mat4 viewProjection;
out vec2 vUv; out vec4 vColour;
void main() { vUv = uv; vColour = colour; gl_Position = viewProjection * position; })";
constexpr const char* kSpritePs = R"(#version 330 core
in vec2 vUv; in vec4 vColour;
uniform sampler2D sprite;
uniform int coverage;
out vec4 colour;
void main() {
  vec4 t = texture(sprite, vUv);
  if (coverage != 0) t = vec4(1.0, 1.0, 1.0, t.r);
  if (t.a < 1.0 / 255.0) discard;
  colour = t * vColour;
})";

// Ten floats in a row, 40 bytes without padding. The byte offsets in Sprites depend on this order:
// position at 0, texture coordinate at 16, colour at 24.
struct SpriteVertex {
  float x, y, z, w, u, v;
  float r, g, b, a;
};


// A stream of sprite quads rewritten every frame.
struct Sprites {
  // GL names owned by this object and deleted in its destructor, so it needs a current context for
  // its whole life and must not be copied.
  GLuint array = 0, buffer = 0;
  Sprites() {
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    // The buffer has to be bound before the attribute pointers are set, as each pointer call
    // records the buffer bound at that moment in the vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    const GLsizei stride = sizeof(SpriteVertex);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
  }
  ~Sprites() {
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &array);
  }
  void draw(const std::vector<SpriteVertex>& quads) const {
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Gives the buffer a whole new store under the same name. The attribute pointers stay valid,
    // and the driver need not wait for a draw that still reads last frame's data. An empty vector
    // is harmless here: sizeof does not evaluate quads[0], and zero vertices are drawn.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof quads[0]), quads.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size()));
  }
};

// Two triangles of a quad from its corners (top-left, top-right, bottom-left, bottom-right).
void addQuad(std::vector<SpriteVertex>& out, const SpriteVertex (&c)[4]) {
  // Both triangles share the edge from top-right to bottom-left and run the same way round, so a
  // quad costs six vertices and keeps one winding.
  for (int i : {0, 1, 2, 2, 1, 3}) out.push_back(c[i]);
}

// The shift binds tighter than the mask, so the byte is moved down first: 0x00FF8040 with shift 8
// gives 0x80, and 128 / 255 is about 0.502. Shifts 16, 8 and 0 pick red, green and blue.
float channel(std::uint32_t argb, int shift) { return (argb >> shift & 0xFF) / 255.0f; }

void BM_SceneFrameStraightToGl(benchmark::State& state) {
  // The scene's matrices, textures and text layout come from the engine's
  // objects, made once on the engine's own (hidden) device and left before
  // the peer's context is made.
  std::vector<std::uint32_t> boxTexels, atlasTexels;
  // Rows outside, columns inside: the texel at x 1, y 2 lands at index 9, the row order in which
  // OpenGL reads an upload.
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) boxTexels.push_back(SceneFrame::boxTexel(x, y));
  for (std::uint32_t y = 0; y < SceneFrame::kAtlasSize; ++y)
    for (std::uint32_t x = 0; x < SceneFrame::kAtlasSize; ++x) atlasTexels.push_back(SceneFrame::atlasTexel(x, y));
  const std::uint32_t groundTexels[4] = {SceneFrame::kGroundColour, SceneFrame::kGroundColour,
                                         SceneFrame::kGroundColour, SceneFrame::kGroundColour};
  math::Matrix44 viewProjection, shadowProjection, boxWorld, cameraToWorld;
  struct Glyph {
    float x0, y0, x1, y1, u0, v0, u1, v1;
  };
  std::vector<Glyph> glyphs;
  {
    Engine engine;
    SceneFrame scene;
    std::string error;
    if (!engine.start(kW, kH) || !scene.start(SCENE_FRAME_DATA "/scene_frame.xml", &error)) {
      state.SkipWithError("the scene cannot be made");
      return;
    }
    viewProjection = scene.camera.viewProjection;
    cameraToWorld = scene.camera.cameraToWorld;
    shadowProjection = scene.shadow.viewProjection;
    boxWorld = scene.boxWorld();
    const font3::Font& font = *scene.font;
    float pen = SceneFrame::kTextLeft;
    const float baseline = SceneFrame::kTextTop + font.getAscent();
    const font3::Glyph* previous = nullptr;
    // Held as floats so that the divisions below give fractions of the texture instead of whole
    // numbers.
    constexpr float tw = font3::FontLibrary::kDefaultTextureWidth, th = font3::FontLibrary::kDefaultTextureHeight;
    for (const char16_t* c = SceneFrame::kText; *c; ++c) {
      // Kerning belongs to the pair of previous glyph and this character, so it moves the pen
      // before the glyph is placed. With pen 10, kerning -1, width 7 and spacing 1, the glyph
      // starts at 9 and the next pen is 17. A character without a glyph adds no rectangle or
      // width, and leaves no previous glyph for the next pair.
      pen += font.getKerning(previous, *c);
      const font3::Glyph* g = font.findGlyph(*c);
      if (g) {
        const float top = baseline - g->baseline;
        glyphs.push_back({pen, top, pen + g->width, top + g->height, g->left / tw, g->top / th, g->right / tw,
                          g->bottom / th});
        pen += g->width;
      }
      pen += font.getSpacing();
      previous = g;
    }
  }
  // Vectors are rows here, with the translation in the last row. The last column must be 0, 0, 0,
  // 1 for w to stay 1 through the full 4 x 4 products below; otherwise the translations and
  // projections that follow would go wrong.
  for (int r = 0; r < 3; ++r) boxWorld.m[r][3] = 0;
  boxWorld.m[3][3] = 1;
  const math::Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // The engine's depth runs 0..1 in clip space, OpenGL's -1..1; the map then
  // stores the engine's depth, and the map's clip space goes to its texture
  // space (v upwards) with the depth as it is.
  const math::Matrix44 toTexture{{{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
  // Maps z to 2z - w: with w 1, depth 0 becomes -1, 0.5 becomes 0 and 1 stays 1. The viewport
  // transform then halves and shifts it back to the engine's value.
  const math::Matrix44 depthRange{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}}};
  // Leaves depthRange out on purpose of the comparison: the reference depth must be in 0..1, as
  // the map stores it.
  const math::Matrix44 shadowTexture = times(shadowProjection, toTexture);

  bench::RawGlContext gl(kW, kH);
  if (!gl.ok()) {
    state.SkipWithError("no context");
    return;
  }
  const GLuint lit = program(kLitVs, kLitPs), caster = program(kCasterVs, kCasterPs),
               sprite = program(kSpriteVs, kSpritePs);
  if (!lit || !caster || !sprite) {
    state.SkipWithError("a program does not link");
    return;
  }
  {
    Mesh ground(SceneFrame::groundVertices()), box(SceneFrame::boxVertices());
    Sprites sprites;
    const GLuint boxTexture = texture(4, 4, GL_BGRA, GL_UNSIGNED_BYTE, boxTexels.data(), GL_NEAREST);
    const GLuint groundTexture = texture(2, 2, GL_BGRA, GL_UNSIGNED_BYTE, groundTexels, GL_NEAREST);
    const GLuint atlas = texture(SceneFrame::kAtlasSize, SceneFrame::kAtlasSize, GL_BGRA, GL_UNSIGNED_BYTE,
                                 atlasTexels.data(), GL_LINEAR);
    const GLuint fontTexture = texture(font3::FontLibrary::kDefaultTextureWidth,
                                       font3::FontLibrary::kDefaultTextureHeight, GL_RED, GL_UNSIGNED_BYTE,
                                       font3::kDefaultFontCoverage, GL_LINEAR);
    GLuint shadowMap, shadowTarget;
    glGenTextures(1, &shadowMap);
    glBindTexture(GL_TEXTURE_2D, shadowMap);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, SceneFrame::kShadowMapSize, SceneFrame::kShadowMapSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Outside the map a lookup reads the border depth of 1, which no reference depth exceeds after
    // clamping, so the comparison passes there and nothing beyond the map's edge counts as
    // shadowed.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float border[4] = {1, 1, 1, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    // Makes a lookup return the result of the comparison instead of the depth. With linear
    // filtering the driver can blend the results of neighbouring texels, which softens the
    // shadow's edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
    // The target has only a depth attachment, so colour drawing and reading are switched off. This
    // is state of the bound framebuffer and needs setting once.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    auto uniform = [](GLuint p, const char* name) { return glGetUniformLocation(p, name); };
    // No transpose: a row-vector matrix stored by rows has the same memory layout as its transpose
    // stored by columns, so the shader's matrix * vector equals vector * matrix here.
    auto matrix = [](GLint at, const math::Matrix44& m) { glUniformMatrix4fv(at, 1, GL_FALSE, &m.m[0][0]); };
    const math::Vector4 sun = SceneFrame::sun();
    // The first two rows of cameraToWorld are the camera's right and up axes in world space, which
    // span the particle quads.
    const float right[3] = {cameraToWorld.m[0][0], cameraToWorld.m[0][1], cameraToWorld.m[0][2]};
    const float up[3] = {cameraToWorld.m[1][0], cameraToWorld.m[1][1], cameraToWorld.m[1][2]};
    std::vector<SpriteVertex> particles, text;
    int draws = 0;
    for (auto _ : state) {
      draws = 0;
      // The box into the shadow map.
      glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget);
      glViewport(0, 0, SceneFrame::kShadowMapSize, SceneFrame::kShadowMapSize);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      // Must come before the clear, because glClear leaves depth alone while depth writes are off,
      // and the previous frame's particle pass turned them off.
      glDepthMask(GL_TRUE);
      glDisable(GL_BLEND);
      glClear(GL_DEPTH_BUFFER_BIT);
      glUseProgram(caster);
      // The leftmost matrix applies first: box to world, world to the light's clip space, then the
      // depth range.
      matrix(uniform(caster, "worldViewProjection"), times(times(boxWorld, shadowProjection), depthRange));
      box.draw();
      ++draws;

      // The lit meshes.
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, kW, kH);
      glClearColor(channel(SceneFrame::kSky, 16), channel(SceneFrame::kSky, 8), channel(SceneFrame::kSky, 0), 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glUseProgram(lit);
      glUniform4f(uniform(lit, "sun"), sun.x, sun.y, sun.z, 0);
      glUniform4f(uniform(lit, "lighting"), SceneFrame::kAmbient, SceneFrame::kShadowBias, 0, 0);
      glUniform1i(uniform(lit, "diffuse"), 0);
      glUniform1i(uniform(lit, "shadowMap"), 1);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, shadowMap);
      // Unit 0 is made active last, so every later texture bind in the frame goes to it and the
      // shadow map stays on unit 1.
      glActiveTexture(GL_TEXTURE0);
      for (const auto& [mesh, world, tex] : {std::tuple{&ground, identity, groundTexture},
                                             std::tuple{&box, boxWorld, boxTexture}}) {
        glBindTexture(GL_TEXTURE_2D, tex);
        matrix(uniform(lit, "worldViewProjection"), times(times(world, viewProjection), depthRange));
        matrix(uniform(lit, "world"), world);
        matrix(uniform(lit, "worldShadow"), times(world, shadowTexture));
        mesh->draw();
        ++draws;
      }

      // The particles facing the camera, premultiplied over the frame.
      particles.clear();
      const float h = SceneFrame::kParticleSize / 2;
      for (const SceneFrame::ParticleSpot& s : SceneFrame::kParticles) {
        const float r = channel(s.argb, 16), g = channel(s.argb, 8), b = channel(s.argb, 0);
        auto corner = [&](float sx, float sy, float u, float v) {
          // Steps half a particle from the centre along the camera's axes. With h 0.5, right (1,
          // 0, 0) and up (0, 1, 0), corner (-1, 1) lies at the centre plus (-0.5, 0.5, 0). Vertex
          // alpha is 1, so the alpha byte of argb goes unused.
          return SpriteVertex{s.x + (sx * right[0] + sy * up[0]) * h, s.y + (sx * right[1] + sy * up[1]) * h,
                              s.z + (sx * right[2] + sy * up[2]) * h, 1, u, v, r, g, b, 1};
        };
        addQuad(particles, {corner(-1, 1, 0, 0), corner(1, 1, 1, 0), corner(-1, -1, 0, 1), corner(1, -1, 1, 1)});
      }
      glUseProgram(sprite);
      glUniform1i(uniform(sprite, "sprite"), 0);
      glUniform1i(uniform(sprite, "coverage"), 0);
      matrix(uniform(sprite, "viewProjection"), times(viewProjection, depthRange));
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      // The depth test stays on, so the box can hide particles, but they write no depth and cannot
      // cut into one another.
      glDepthMask(GL_FALSE);
      glBindTexture(GL_TEXTURE_2D, atlas);
      sprites.draw(particles);
      ++draws;

      // The text in pixels, over everything.
      text.clear();
      const float c[4] = {channel(SceneFrame::kTextColour, 16), channel(SceneFrame::kTextColour, 8),
                          channel(SceneFrame::kTextColour, 0), 1};
      for (const Glyph& g : glyphs) {
        auto corner = [&](float x, float y, float u, float v) {
          // Pixels to clip space with y turned over: at 160 x 120, pixel (0, 0) goes to (-1, 1),
          // (80, 60) to (0, 0) and (160, 120) to (1, -1).
          return SpriteVertex{x / kW * 2 - 1, 1 - y / kH * 2, 0, 1, u, v, c[0], c[1], c[2], c[3]};
        };
        addQuad(text, {corner(g.x0, g.y0, g.u0, g.v0), corner(g.x1, g.y0, g.u1, g.v0),
                       corner(g.x0, g.y1, g.u0, g.v1), corner(g.x1, g.y1, g.u1, g.v1)});
      }
      glDisable(GL_DEPTH_TEST);
      // Glyph coverage arrives in alpha with the colour not multiplied by it, so the blend does
      // the multiplying, unlike for the particles.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glUniform1i(uniform(sprite, "coverage"), 1);
      matrix(uniform(sprite, "viewProjection"), identity);
      glBindTexture(GL_TEXTURE_2D, fontTexture);
      sprites.draw(text);
      ++draws;
      SDL_GL_SwapWindow(gl.window());
    }
    // The last frame's count, 5: one shadow caster, two lit meshes, one batch of particles and one
    // of text.
    state.counters["draws"] = draws;
    const GLuint textures[] = {boxTexture, groundTexture, atlas, fontTexture, shadowMap};
    glDeleteTextures(5, textures);
    glDeleteFramebuffers(1, &shadowTarget);
  }
  glDeleteProgram(lit);
  glDeleteProgram(caster);
  glDeleteProgram(sprite);
}
BENCHMARK(BM_SceneFrameStraightToGl)->Unit(benchmark::kMillisecond);

}  // namespace
