// The game's frame renderer at 640 x 360 on llvmpipe, one view and two
// (split screen): 2,000 boxes over 32 materials of the scene's lit program,
// each also a shadow caster, through the shadow map, the water's (empty)
// passes, the scene passes, the post effects and the present. Beside it, in
// the same run, a plain OpenGL loop drawing the same items per view: the
// caster program into a shadow map, then per item the lit program's
// uniforms and one draw. Timed is the CPU's submission: until the last call
// returns; the glFinish after it is not timed.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/vels/options.h"
#include "game/render/frame_render.h"
#include "game/render/render_settings.h"
#include "game/render/tests/fake_frame_source.h"
#include "gfx/device/render_device.h"
#include "gfx/material/material.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/tests/scene_frame.h"
#include "gfx/tex/default_textures.h"
#include "math/types/matrix44.h"
#include "raw_gl_scene.h"
#include "render_engine.h"

namespace {

using gfx::testing::SceneFrame;
constexpr std::uint32_t kW = 640, kH = 360;
constexpr int kItems = 2000, kMaterials = 32, kColumns = 50;
constexpr float kSpacing = 3.0f;

std::uint32_t colourOf(int i) {
  const std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u;
  return 0xFF000000u | (x & 0x00FFFFFFu);
}

// The boxes' places: a grid in front of the cameras.
math::Matrix44 placeOf(int i) {
  math::Matrix44 m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  m.m[3][0] = (static_cast<float>(i % kColumns) - kColumns / 2.0f) * kSpacing;
  m.m[3][2] = static_cast<float>(i / kColumns) * kSpacing + 4.0f;
  return m;
}

void aim(gfx::Camera& c, float aspect, float x) {
  c.setNearPlane(0.5f);
  c.setFarPlane(400.0f);
  c.setFov(1.2f);
  c.setAspect(aspect);
  c.setPosition({x, 30, -20, 0});
  c.lookAt({x * 0.5f, 0, 60, 0}, {0, 1, 0, 0});
}

void timed(benchmark::State& state, const std::function<void()>& submit) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    submit();
    const auto end = std::chrono::steady_clock::now();
    glFinish();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void BM_FrameRender(benchmark::State& state) {
  const bool split = state.range(0) == 2;
  bench::Engine engine;
  if (!engine.start(kW, kH) || !vels::createRegistry()) return state.SkipWithError("the renderer cannot be started");
  vels::addOptionGroup("RHW");
  {
    SceneFrame scene;
    std::string error;
    if (!scene.start(SCENE_FRAME_DATA "/scene_frame.xml", &error)) return state.SkipWithError(error.c_str());
    game::RenderSettings::create();
    game::RenderSettingsEIData preset{};
    preset.settingType = 2;
    preset.yAngDirectLightDirection0 = -50;
    preset.shadowCamFarPlane = 120;
    preset.nearPlaneModificator = 0xFF808080;
    preset.colorRangeMultiplicator = 1;
    void* listener = nullptr;
    game::RenderSettings::get()->OnDataImport(&preset, &listener);
    game::RenderSettings::get()->setRenderSetting(2);

    std::vector<std::unique_ptr<gfx::Material>> materials;
    std::vector<gfx::tex::win32::Texture*> textures;
    for (int m = 0; m < kMaterials; ++m) {
      const std::uint32_t texel = colourOf(m);
      textures.push_back(gfx::tex::DefaultTextures::get()->registry.createTexture(1, 1, &texel, "box colour"));
      materials.emplace_back(scene.lit->createMaterial());
      gfx::Material& mat = *materials.back();
      mat.copyFrom(*scene.boxMaterial);
      mat.setTexture(mat.getParamIndex("DiffuseTexture"), textures.back());
    }
    std::deque<gfx::SceneNode> nodes;
    std::deque<gfx::RenderItem> items, casters;
    orn::testing::FakeFrameSource source;
    source.logging = false;
    for (int i = 0; i < kItems; ++i) {
      nodes.emplace_back();
      nodes.back().world = placeOf(i);
      items.emplace_back(&nodes.back(), scene.boxMesh.loadedEntity, materials[i % kMaterials].get());
      casters.emplace_back(&nodes.back(), scene.boxMesh.loadedEntity, scene.casterMaterial.get());
      source.layers[0].opaque.push_back(&items.back());
      source.casters.push_back(&casters.back());
    }
    source.split = split;
    orn::FrameRender::create(&source);
    orn::FrameRender& frame = *orn::FrameRender::get();
    aim(source.cameras[0], frame.getViewAspect(), -20);
    aim(source.cameras[1], frame.getViewAspect(), 20);
    gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
    // The first frame makes the post effects' materials.
    frame.render();
    rd.present();
    timed(state, [&] {
      frame.render();
      rd.present();
    });
    state.counters["items_per_view"] = kItems;
    orn::FrameRender::destroy();
    for (gfx::tex::win32::Texture* t : textures) gfx::tex::DefaultTextures::get()->destroyTexture(t);
  }
  vels::destroyRegistry();
}
BENCHMARK(BM_FrameRender)->Arg(1)->Arg(2)->ArgName("views")->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The peer: the same items per view straight through OpenGL.

void BM_RawGlSameDraws(benchmark::State& state) {
  const int views = static_cast<int>(state.range(0));
  bench::RawGlContext gl(kW, kH);
  if (!gl.ok()) return state.SkipWithError("no context");
  const GLuint lit = bench::program(bench::kLitVs, bench::kLitPs);
  const GLuint caster = bench::program(bench::kCasterVs, bench::kCasterPs);
  if (!lit || !caster) return state.SkipWithError("a program does not link");
  {
    bench::Mesh box(SceneFrame::boxVertices());
    std::vector<GLuint> textures;
    for (int m = 0; m < kMaterials; ++m) {
      const std::uint32_t texel = colourOf(m);
      textures.push_back(bench::texture(1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &texel, GL_NEAREST));
    }
    constexpr GLsizei kShadow = 2048;
    GLuint shadowMap, shadowTarget;
    glGenTextures(1, &shadowMap);
    glBindTexture(GL_TEXTURE_2D, shadowMap);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadow, kShadow, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glGenFramebuffers(1, &shadowTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
    glDrawBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    gfx::Camera cameras[2];
    const float aspect = static_cast<float>(kW) / kH / (views == 2 ? 2.0f : 1.0f);
    aim(cameras[0], aspect, -20);
    aim(cameras[1], aspect, 20);
    std::vector<math::Matrix44> worlds;
    for (int i = 0; i < kItems; ++i) worlds.push_back(placeOf(i));
    const GLint casterWvp = glGetUniformLocation(caster, "worldViewProjection");
    const GLint wvp = glGetUniformLocation(lit, "worldViewProjection"), world = glGetUniformLocation(lit, "world"),
                worldShadow = glGetUniformLocation(lit, "worldShadow");
    auto matrix = [](GLint at, const math::Matrix44& m) { glUniformMatrix4fv(at, 1, GL_FALSE, &m.m[0][0]); };
    const math::Matrix44 light = cameras[0].viewProjection;
    timed(state, [&] {
      for (int v = 0; v < views; ++v) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget);
        glViewport(0, 0, kShadow, kShadow);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(caster);
        for (const math::Matrix44& w : worlds) {
          matrix(casterWvp, bench::times(w, light));
          box.draw();
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(v * static_cast<GLint>(kW) / views, 0, static_cast<GLsizei>(kW) / views, kH);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(lit);
        glUniform1i(glGetUniformLocation(lit, "diffuse"), 0);
        glUniform1i(glGetUniformLocation(lit, "shadowMap"), 1);
        glUniform4f(glGetUniformLocation(lit, "sun"), 0, -0.8f, 0.6f, 0);
        glUniform4f(glGetUniformLocation(lit, "lighting"), SceneFrame::kAmbient, SceneFrame::kShadowBias, 0, 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowMap);
        glActiveTexture(GL_TEXTURE0);
        for (int i = 0; i < kItems; ++i) {
          glBindTexture(GL_TEXTURE_2D, textures[i % kMaterials]);
          matrix(wvp, bench::times(worlds[i], cameras[v].viewProjection));
          matrix(world, worlds[i]);
          matrix(worldShadow, bench::times(worlds[i], light));
          box.draw();
        }
      }
      SDL_GL_SwapWindow(gl.window());
    });
    state.counters["items_per_view"] = kItems;
    glDeleteFramebuffers(1, &shadowTarget);
    glDeleteTextures(1, &shadowMap);
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  }
  glDeleteProgram(lit);
  glDeleteProgram(caster);
}
BENCHMARK(BM_RawGlSameDraws)->Arg(1)->Arg(2)->ArgName("views")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
