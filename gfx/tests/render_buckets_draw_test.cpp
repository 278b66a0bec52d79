#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <vector>

#include "gfx/device/render_device.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/dynamic_object.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "gfx/state/render_state_words.h"
#include "gfx/tests/render_device_fixture.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
namespace words = state_words;
using gpu::testing::Image;
using system::RenderDevice;

constexpr std::uint32_t kSize = 16;
constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0x800000FF;
// Less-or-equal without writes: the blended band must not hide what follows it.
constexpr std::uint32_t kDepthTestNoWrites = 3;

struct Vertex {
  float x, y, z;
  std::uint32_t argb;
};

// src over dst, colour channels only.
std::uint32_t over(std::uint32_t src, std::uint32_t dst) {
  float a = (src >> 24) / 255.0f;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    float c = (src >> shift & 0xFF) * a + (dst >> shift & 0xFF) * (1 - a);
    out |= static_cast<std::uint32_t>(std::lround(c)) << shift;
  }
  return out;
}

// Every pixel's colour channels within 3 of the expected frame's.
::testing::AssertionResult sameFrame(const Image& actual, const Image& expected) {
  int wrong = 0;
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  for (std::uint32_t y = 0; y < expected.height; ++y)
    for (std::uint32_t x = 0; x < expected.width; ++x)
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(actual.at(x, y) >> shift & 0xFF) - int(expected.at(x, y) >> shift & 0xFF)) > 3) {
          if (wrong++ < 4) {
            std::ostringstream pixel;
            pixel << "(" << x << ", " << y << ") " << std::hex << actual.at(x, y) << " against " << expected.at(x, y);
            result << pixel.str() << "; ";
          }
          break;
        }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return result << wrong << " pixels differ";
}

// The buckets driving two passes on llvmpipe with the built-in "DynObjColor".
class RenderBucketsDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("buckets test", kSize, kSize));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    shader_ = ShaderManager::get()->findShader("DynObjColor");
    ASSERT_NE(shader_, nullptr);
    ASSERT_TRUE(layout_.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3));
    ASSERT_TRUE(layout_.addAttribute(geo::kSemanticColor, 0, geo::kTypeColor));
    camera_.setAspect(1.0f);
    buckets_ = RenderBuckets::create();
    ASSERT_NE(buckets_, nullptr);
  }

  void TearDown() override {
    RenderBuckets::destroy(buckets_);
    objects_.clear();
    materials_.clear();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  RenderDevice& rd() { return *RenderDevice::get(); }

  Material* material(std::uint32_t blend, std::uint32_t depth) {
    materials_.emplace_back(shader_->createMaterial());
    Material* m = materials_.back().get();
    m->setPassState(0, Material::kCullWord, words::kNone);
    m->setPassState(0, Material::kBlendWord, blend);
    m->setPassState(0, Material::kDepthWord, depth);
    return m;
  }

  // A world-space rectangle facing the camera at depth z, its node there.
  RenderItem* rectangle(float bottom, float top, float z, std::uint32_t argb, Material* m) {
    auto object = std::make_unique<DynamicObject>(4 * sizeof(Vertex), DynamicObject::kTriangleStrip, 0);
    object->setVertexLayout(layout_);
    auto* v = static_cast<Vertex*>(object->lock(true));
    const Vertex strip[4] = {{-40, top, z, argb}, {40, top, z, argb}, {-40, bottom, z, argb}, {40, bottom, z, argb}};
    if (v) std::memcpy(v, strip, sizeof strip);
    object->unlock(4);
    nodes_.emplace_back();
    math::Matrix44::setTranslation(nodes_.back().world, {0, 0, z, 1});
    objects_.push_back(std::move(object));
    items_.emplace_back(&nodes_.back(), objects_.back().get(), m);
    return &items_.back();
  }

  Shader* shader_ = nullptr;
  geo::VertexLayout layout_;
  Camera camera_;
  RenderBuckets* buckets_ = nullptr;
  std::vector<std::unique_ptr<Material>> materials_;
  std::vector<std::unique_ptr<DynamicObject>> objects_;
  std::deque<SceneNode> nodes_;
  std::deque<RenderItem> items_;
};

// The blended band is nearer but drawn by the second pass: it lands over both
// opaque halves only when the opaque pass has drawn them first.
TEST_F(RenderBucketsDrawTest, TheBlendedPassLandsOverTheOpaqueOne) {
  Material* opaque = material(words::kBlendOff, words::kDepthLessEqualWrite);
  Material* blended = material(words::kBlendAlpha, kDepthTestNoWrites);
  // Half the view's height at depth z is z · tan(fov / 2); the band covers the middle half.
  const float slope = std::tan(camera_.fov / 2);
  int geometry = 0;
  const game::MeshDrawEntry layer0[] = {{rectangle(0, 40, 10, kRed, opaque), &geometry, 0},
                                        {rectangle(-40, 0, 10, kGreen, opaque), &geometry, 0}};
  const game::MeshDrawEntry layer1[] = {
      {rectangle(-0.5f * 5 * slope, 0.5f * 5 * slope, 5, kBlue, blended), &geometry, 1}};
  ASSERT_TRUE(buckets_->setLayerCapacity(0, 4));
  ASSERT_TRUE(buckets_->setLayerCapacity(1, 4));
  buckets_->addMeshItems(0, layer0);
  buckets_->addMeshItems(1, layer1);
  buckets_->createQueues(0, 1, 64);
  buckets_->createQueues(1, 1, 64);

  rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
  rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  buckets_->resetQueue(0, 0);
  buckets_->resetQueue(1, 0);
  ASSERT_NE(buckets_->beginPass(0, 0, RenderBuckets::kOpaquePass, camera_), nullptr);
  buckets_->addList(0, 0, buckets_->getOpaqueList(0), nullptr);
  buckets_->endPass(0, 0);
  ASSERT_NE(buckets_->beginPass(1, 0, RenderBuckets::kBlendedPass, camera_), nullptr);
  buckets_->addList(1, 0, buckets_->getBlendedList(1), nullptr);
  buckets_->endPass(1, 0);
  rd().endScene(0);
  Image frame = gfx::testing::readBackBuffer(kSize, kSize);
  rd().present();

  Image expected(kSize, kSize);
  for (std::uint32_t y = 0; y < kSize; ++y) {
    const std::uint32_t below = y < kSize / 2 ? kRed : kGreen;
    const bool banded = y >= kSize / 4 && y < 3 * kSize / 4;
    for (std::uint32_t x = 0; x < kSize; ++x) expected.at(x, y) = banded ? over(kBlue, below) : below;
  }
  EXPECT_TRUE(sameFrame(frame, expected));
}

}  // namespace
}  // namespace gfx
