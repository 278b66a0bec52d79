/*
 * Compares two pieces of geometry work with plain counterparts: morphVertices with a glm loop, and
 * an instanced draw with one draw call per tuft. Both morph benchmarks fill a MorphData from the
 * same fixed seed, so they blend identical numbers. Both grass benchmarks build a Scene, which
 * brings up an offscreen window, the render device and the render core, and draw through its
 * frame(), so clearing and presenting cost the same in each. A Scene must be asked ok() before
 * use, and whatever is made from it must be given back before it goes out of scope.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <glm/glm.hpp>

#include "gfx/device/render_device.h"
#include "gfx/device/vertex_declaration_setter.h"
#include "gfx/geo/blend_shape.h"
#include "gfx/geo/instance_container.h"
#include "gfx/geo/instance_proto.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/scene/camera.h"
#include "gfx/system/render_core.h"
#include "platform/gpu/device.h"
#include "platform/window/window.h"

// The morph of a 10,000-vertex mesh with four targets (positions and
// normals), beside the same blend over glm vectors; and 10,000 grass tufts a
// frame as one instanced draw, beside 10,000 draws of the tuft through the
// same device.
namespace {

namespace gpu = platform::gpu;

constexpr std::uint32_t kVertices = 10000;
constexpr std::uint32_t kTargets = 4;

// Slot 0 is the base shape and slots 1 to kTargets are the targets, each with four channels of
// vectors. The output has six floats per vertex, position then normal, 60,000 in all.
struct MorphData {
  std::vector<gfx::BlendShapeVector> vectors[kTargets + 1][4];
  gfx::BlendShapeData shapes[kTargets + 1];
  float weights[kTargets] = {0.1f, 0.4f, 0.25f, 0.7f};
  std::vector<float> out = std::vector<float>(kVertices * 6);

  MorphData() {
    // A fixed seed for a xorshift generator, so every MorphData holds the same values from run to
    // run.
    std::uint32_t x = 2463534242u;
    auto next = [&] {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      // Maps the number to -1.0 up to 0.999 in steps of 0.001: a remainder of 500 becomes -0.5.
      return static_cast<float>(x % 2000) / 1000.0f - 1.0f;
    };
    for (std::uint32_t s = 0; s <= kTargets; ++s) {
      for (auto& channel : vectors[s]) {
        channel.resize(kVertices);
        for (auto& v : channel) v = {next(), next(), next(), 0};
      }
      // The shape is built from pointers to the channels' storage, so the channels must keep their
      // size from here on.
      shapes[s] = {vectors[s][0].data(), vectors[s][1].data(), vectors[s][2].data(), vectors[s][3].data(), kVertices};
    }
  }
};

void BM_MorphPositionsNormals(benchmark::State& state) {
  MorphData d;
  for (auto _ : state) {
    // The first shape is the base; shapes + 1 makes the target array start at slot 1, in step with
    // weights[0].
    gfx::geo::morphVertices(gfx::geo::kMorphPositionsNormals, d.shapes[0], d.shapes + 1, d.weights, kTargets,
                            kVertices, d.out.data());
    benchmark::DoNotOptimize(d.out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_MorphPositionsNormals);

void BM_MorphPositionsNormalsGlm(benchmark::State& state) {
  MorphData d;
  // Only channels 0 and 1 are copied, the ones the loop below blends as position and normal. The
  // copying is done before timing starts.
  std::vector<glm::vec4> base[2], targets[kTargets][2];
  for (int c = 0; c < 2; ++c) {
    for (const auto& v : d.vectors[0][c]) base[c].emplace_back(v.x, v.y, v.z, 0);
    for (std::uint32_t k = 0; k < kTargets; ++k)
      for (const auto& v : d.vectors[k + 1][c]) targets[k][c].emplace_back(v.x, v.y, v.z, 0);
  }
  for (auto _ : state) {
    float* out = d.out.data();
    for (std::uint32_t v = 0; v < kVertices; ++v, out += 6) {
      glm::vec3 p(base[0][v]), n(base[1][v]);
      for (std::uint32_t k = 0; k < kTargets; ++k) {
        // Targets are added as offsets to the base, and the weights are not scaled to a sum of 1:
        // they add up to 1.45, so a base of 0 with 1 in every target gives 1.45.
        p += d.weights[k] * glm::vec3(targets[k][0][v]);
        n += d.weights[k] * glm::vec3(targets[k][1][v]);
      }
      // A weighted sum does not keep unit length, so the normal is scaled back after all targets
      // are in.
      n = glm::normalize(n);
      out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = n.x, out[4] = n.y, out[5] = n.z;
    }
    benchmark::DoNotOptimize(d.out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_MorphPositionsNormalsGlm);

constexpr std::uint32_t kTufts = 10000;
constexpr std::uint32_t kSize = 64;

// The offset arrives as a vertex attribute, fed from the instance data. kSingleProgram does the
// same sum but takes the offset from shader constant 0, which has to be set again before each
// draw.
constexpr const char* kTuftProgram = R"(
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_TEXCOORD1) in vec3 offset;
void main() { velOutputPosition(vec4(position.xyz * 0.01 + offset, 1.0)); }
)";
constexpr const char* kSingleProgram = R"(
layout(location = VEL_POSITION) in vec4 position;
void main() { velOutputPosition(vec4(position.xyz * 0.01 + vsC[0].xyz, 1.0)); }
)";
constexpr const char* kPixelProgram = "void main() { velOutput(vec4(0.0, 1.0, 0.0, 1.0)); }\n";

// The render device on llvmpipe with a tuft of two triangles made into buffers.
class Scene {
 public:
  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The chain stops at the first failure, and each step builds on the one before it: the device
    // needs the window, and the render core needs the device. A failure returns with ok_ still
    // false.
    if (!platform::window::createMainWindow("bench", kSize, kSize) ||
        !cstl::Singleton<gfx::system::RenderDevice>::create(gpu::createGlSystem()) ||
        !gfx::system::RenderDevice::get()->create({1, kSize, kSize, 0.0f, 32, 0, 1, platform::window::mainWindow()}) ||
        !gfx::system::initRenderCore())
      return;
    gpu::Device& d = device();
    const float corners[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    // Two triangles that share the edge between corners 1 and 2.
    const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    void* data = nullptr;
    d.createVertexBuffer(sizeof corners, gpu::USAGE_WRITEONLY, gpu::POOL_MANAGED, &buffers_.vertices);
    d.lock(buffers_.vertices, 0, 0, &data, 0);
    std::memcpy(data, corners, sizeof corners);
    d.unlock(buffers_.vertices);
    d.createIndexBuffer(sizeof indices, gpu::USAGE_WRITEONLY, gpu::FMT_INDEX16, gpu::POOL_MANAGED, &buffers_.indices);
    d.lock(buffers_.indices, 0, 0, &data, 0);
    std::memcpy(data, indices, sizeof indices);
    d.unlock(buffers_.indices);
    proto.vertexCount = 4;
    proto.indexCount = 6;
    proto.layout.addAttribute(gfx::geo::kSemanticPosition, 0, gfx::geo::kTypeFloat3);
    proto.buffers = &buffers_;
    // Semantic index 1 matches the VEL_TEXCOORD1 input of kTuftProgram, and Float3 matches the
    // glm::vec3 offsets.
    instanceLayout.addAttribute(gfx::geo::kSemanticTexCoord, 1, gfx::geo::kTypeFloat3);
    d.createVertexShader(kTuftProgram, &tuftVs);
    d.createVertexShader(kSingleProgram, &singleVs);
    d.createPixelShader(kPixelProgram, &ps);
    // A grid of 100 by 100 from -1 to 0.98 in steps of 0.02, which is also a tuft's width after
    // the shader's scale of 0.01. Tuft 250 lands at x = 50 / 50 - 1 = 0 and y = 2 / 50 - 1 =
    // -0.96; i / 100 is an integer division, so y stays the same along a row.
    for (std::uint32_t i = 0; i < kTufts; ++i)
      offsets.push_back({(i % 100) / 50.0f - 1, (i / 100) / 50.0f - 1, 0});
    ok_ = true;
  }
  ~Scene() {
    // Setup may have stopped early, so the device is looked up before use. Buffers and shaders are
    // released while it still exists, then the core, the device and the window go in the reverse
    // order of creation.
    if (gfx::system::RenderDevice::exists()) {
      if (gpu::Device* d = gfx::system::RenderDevice::get()->device) {
        d->release(buffers_.vertices);
        d->release(buffers_.indices);
        d->release(tuftVs);
        d->release(singleVs);
        d->release(ps);
      }
      gfx::system::shutdownRenderCore();
      gfx::system::RenderDevice::destroy();
    }
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }
  bool ok() const { return ok_; }
  gpu::Device& device() { return *gfx::system::RenderDevice::get()->device; }

  // Runs draw between beginScene and endScene on the cleared back buffer. No depth target is
  // passed, and only the colour is cleared.
  template <typename Draw>
  void frame(Draw draw) {
    gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
    rd.beginScene(rd.getBackBuffer(), nullptr);
    rd.clear(gpu::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    draw();
    rd.endScene(0);
    rd.present();
  }

  gfx::InstanceProto proto;
  gfx::geo::VertexLayout instanceLayout;
  std::vector<glm::vec3> offsets;
  gpu::ShaderHandle tuftVs, singleVs, ps;
  gfx::Camera camera;

 private:
  gfx::InstanceProto::Buffers buffers_;
  bool ok_ = false;
};

void BM_GrassOneInstancedDraw(benchmark::State& state) {
  Scene scene;
  if (!scene.ok()) return state.SkipWithError("no device");
  gfx::win32::InstanceContainerImpl* grass = scene.proto.createContainer(kTufts, scene.instanceLayout);
  for (auto _ : state) {
    scene.frame([&] {
      // The instances are written anew in every frame, so the measurement covers handing over
      // 10,000 offsets as well as the draw, just as the other benchmark pays for setting 10,000
      // constants.
      grass->beginInstances();
      grass->addInstances(scene.offsets.data(), nullptr, kTufts);
      grass->endInstances();
      scene.device().setVertexShader(scene.tuftVs);
      scene.device().setPixelShader(scene.ps);
      grass->render(nullptr, scene.camera);
    });
  }
  // Must happen before the function returns, since the Scene's destructor then takes the device
  // away.
  grass->destroyInstance(mem::getSystemDefaultPool(), nullptr);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTufts);
}
BENCHMARK(BM_GrassOneInstancedDraw)->Unit(benchmark::kMillisecond);

void BM_GrassSingleDraws(benchmark::State& state) {
  Scene scene;
  if (!scene.ok()) return state.SkipWithError("no device");
  // Describes the tuft's own vertices only, because the offset comes through a constant here. It
  // is fetched once, outside the timed loop.
  gpu::DeclarationHandle declaration = gfx::VertexDeclarationCache::get()->getDeclaration(scene.proto.layout);
  for (auto _ : state) {
    scene.frame([&] {
      gpu::Device& d = scene.device();
      d.setVertexShader(scene.singleVs);
      d.setPixelShader(scene.ps);
      gfx::VertexDeclarationSetter::get()->set(declaration);
      // Shaders, declaration and buffers are bound once per frame; the loop below changes nothing
      // but the constant, so the difference measured lies in the constant and the draw call.
      d.setStreamSource(0, scene.proto.buffers->vertices, 0, scene.proto.layout.stride);
      d.setIndices(scene.proto.buffers->indices);
      for (const glm::vec3& o : scene.offsets) {
        const float c[4] = {o.x, o.y, o.z, 0};
        d.setVertexShaderConstantF(0, c, 1);
        // Four vertices and two triangles, the six indices of one tuft.
        d.drawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 0, 4, 0, 2);
      }
    });
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTufts);
}
BENCHMARK(BM_GrassSingleDraws)->Unit(benchmark::kMillisecond);

}  // namespace
