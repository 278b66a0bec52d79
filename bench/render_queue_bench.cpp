#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "gfx/device/render_device.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_queue.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_entity.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/state/render_state.h"
#include "math/frustum/frustum.h"
#include "platform/gpu/recording_device.h"

// A frame's pass of 10 000 items over 64 materials of 8 shaders, half of them
// inside the frustum: culled, sorted (by shader and material, or back to
// front) and submitted by the render queue. Beside it, the same items culled
// by the same box test and sorted by std::sort with a comparator that reads
// material → shader through the pointers (or works the depth out at every
// comparison), then submitted by the same change-skipping loop. The shaders
// and entities only count, so the figures are the CPU's.
namespace {

constexpr int kItems = 10000;
constexpr int kShaders = 8;
constexpr int kMaterials = 64;

struct Counts {
  std::uint64_t shaders = 0, materials = 0;
};
Counts gCounts;

class CountingShader : public gfx::Shader {
 public:
  CountingShader() : Shader(nullptr, 0, 0) {}
  void setCameraConstants(const gfx::Camera&, std::uint32_t) override { ++gCounts.shaders; }
  void setObjectConstants(const gfx::SceneNode&, const gfx::Camera&, std::uint32_t) override {}
  void applyMaterial(const gfx::Material&, std::uint32_t) override { ++gCounts.materials; }
  void reservedOperation(void*, void*) override {}
};

class SilentEntity : public gfx::RenderEntity {
 public:
  void render(const gfx::SceneNode*, const gfx::Camera&) override { benchmark::ClobberMemory(); }
};

// The scene: items on a pseudo-random walk through the materials; the even
// ones in front of the camera, the odd ones behind it.
struct Scene {
  std::unique_ptr<CountingShader> shaders[kShaders];
  std::vector<std::unique_ptr<gfx::Material>> materials;
  std::deque<gfx::SceneNode> nodes;
  std::vector<gfx::RenderItem> items;
  math::AABB box{{-0.5f, -0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}};
  SilentEntity entity;
  gfx::Camera camera;

  Scene() {
    for (auto& s : shaders) s = std::make_unique<CountingShader>();
    for (int m = 0; m < kMaterials; ++m) materials.push_back(std::make_unique<gfx::Material>(shaders[m % kShaders].get()));
    std::uint32_t x = 12345;
    for (int i = 0; i < kItems; ++i) {
      x = x * 214013 + 2531011;
      float depth = 5.0f + static_cast<float>(x >> 16 & 0x3FF) * 0.1f;
      nodes.emplace_back();
      math::Matrix44::setTranslation(nodes.back().world, {0, 0, i % 2 ? -depth : depth, 1});
      gfx::RenderItem item(&nodes.back(), &entity, materials[x >> 8 & (kMaterials - 1)].get());
      item.bounds = &box;
      items.push_back(item);
    }
  }
};

// The device the queue's marker and state reset go to, over the recording fake.
class FakeDevice {
 public:
  FakeDevice() {
    cstl::Singleton<gfx::system::RenderDevice>::create(std::make_unique<platform::gpu::RecordingSystem>());
    gfx::system::RenderDevice::get()->create({1, 64, 48, 0.0f, 32, 1, 1, 0});
    gfx::RenderState::create(gfx::system::RenderDevice::get()->device);
  }
  ~FakeDevice() {
    gfx::RenderState::destroy();
    gfx::system::RenderDevice::destroy();
  }
  void clearCalls() { static_cast<platform::gpu::RecordingDevice*>(gfx::system::RenderDevice::get()->device)->clearCalls(); }
};

void frameCounters(benchmark::State& state) {
  double frames = static_cast<double>(state.iterations());
  state.counters["shader_changes"] = static_cast<double>(gCounts.shaders) / frames;
  state.counters["material_changes"] = static_cast<double>(gCounts.materials) / frames;
}

void passFrames(benchmark::State& state, std::uint32_t flags) {
  FakeDevice device;
  Scene scene;
  gfx::RenderQueue* queue = gfx::RenderQueue::create("async_renderer", kItems, 8);
  gCounts = {};
  for (auto _ : state) {
    queue->reset();
    gfx::RenderPass* pass = queue->beginPass(scene.camera, flags, "bench");
    for (const gfx::RenderItem& item : scene.items) gfx::RenderQueue::addItem(pass, item, nullptr);
    gfx::RenderQueue::endPass(pass);
    device.clearCalls();
  }
  frameCounters(state);
  gfx::RenderQueue::destroy(queue);
}

void BM_PassByShaderAndMaterial(benchmark::State& state) { passFrames(state, gfx::RenderPass::kSortByShader); }
BENCHMARK(BM_PassByShaderAndMaterial)->Unit(benchmark::kMicrosecond);

void BM_PassBackToFront(benchmark::State& state) { passFrames(state, gfx::RenderPass::kSortByNodeDepth); }
BENCHMARK(BM_PassBackToFront)->Unit(benchmark::kMicrosecond);

void BM_PassUnsorted(benchmark::State& state) { passFrames(state, 0); }
BENCHMARK(BM_PassUnsorted)->Unit(benchmark::kMicrosecond);

// The peers: a vector copy, the same cull, std::sort and the same skipping submission.
template <typename Less>
void naiveFrames(benchmark::State& state, Less less) {
  Scene scene;
  std::vector<gfx::RenderItem> items;
  items.reserve(kItems);
  gCounts = {};
  for (auto _ : state) {
    math::Frustum frustum;
    frustum.setFromMatrix(scene.camera.viewProjection);
    items.clear();
    for (const gfx::RenderItem& item : scene.items)
      if (math::testBoxAgainstFrustumPlanes(frustum, item.node->world, *item.bounds)) items.push_back(item);
    std::sort(items.begin(), items.end(), less);
    const gfx::Shader* shader = nullptr;
    const gfx::Material* material = nullptr;
    for (const gfx::RenderItem& item : items) {
      gfx::Shader* s = item.material->getShader();
      if (s != shader) s->setCameraConstants(scene.camera, 0);
      s->setObjectConstants(*item.node, scene.camera, 0);
      if (item.material != material) s->applyMaterial(*item.material, 0);
      item.entity->render(item.node, scene.camera);
      shader = s;
      material = item.material;
    }
  }
  frameCounters(state);
}

void BM_StdSortThroughPointersByShaderAndMaterial(benchmark::State& state) {
  naiveFrames(state, [](const gfx::RenderItem& a, const gfx::RenderItem& b) {
    std::uintptr_t sa = reinterpret_cast<std::uintptr_t>(a.material->getShader());
    std::uintptr_t sb = reinterpret_cast<std::uintptr_t>(b.material->getShader());
    if (sa != sb) return sa < sb;
    return reinterpret_cast<std::uintptr_t>(a.material) < reinterpret_cast<std::uintptr_t>(b.material);
  });
}
BENCHMARK(BM_StdSortThroughPointersByShaderAndMaterial)->Unit(benchmark::kMicrosecond);

void BM_StdSortThroughPointersBackToFront(benchmark::State& state) {
  gfx::Camera camera;
  const math::Matrix44& c = camera.cameraToWorld;
  math::Vector4 view{-c.m[2][0], -c.m[2][1], -c.m[2][2], 0};
  auto depth = [&](const gfx::RenderItem& i) {
    const math::Matrix44& w = i.node->world;
    return (w.m[3][0] - camera.position.x) * view.x + (w.m[3][1] - camera.position.y) * view.y +
           (w.m[3][2] - camera.position.z) * view.z;
  };
  naiveFrames(state, [&](const gfx::RenderItem& a, const gfx::RenderItem& b) { return depth(a) > depth(b); });
}
BENCHMARK(BM_StdSortThroughPointersBackToFront)->Unit(benchmark::kMicrosecond);

}  // namespace
