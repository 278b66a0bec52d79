/*
 * Gives tests a small back buffer and helpers that make coloured rectangles, as render items ready
 * for drawing, and read the result back. SetUp starts the device, then the shaders, then describes
 * the vertex format; TearDown undoes this in reverse after freeing what was made. The helpers hand
 * out raw pointers, while the fixture owns the objects behind them.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "gfx/device/render_device.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/material/material.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/dynamic_object.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/tests/render_device_fixture.h"
#include "math/types/matrix44.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace gfx::testing {

// src over dst, colour channels only.
inline std::uint32_t over(std::uint32_t src, std::uint32_t dst) {
  // Blends by the source alpha and rounds each channel; the top byte of the result stays 0, so
  // callers must leave alpha out of a comparison. 0x80FF0000 over 0xFF0000FF has a = 0.502 and
  // gives 0x0080007F.
  float a = (src >> 24) / 255.0f;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    float c = (src >> shift & 0xFF) * a + (dst >> shift & 0xFF) * (1 - a);
    out |= static_cast<std::uint32_t>(std::lround(c)) << shift;
  }
  return out;
}

// Flat-coloured rectangles facing the camera, drawn on llvmpipe into a
// kSize × kSize back buffer with the built-in "DynObjColor".
class ColoredRectanglesTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kSize = 16;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startRenderDevice("colored rectangles", kSize, kSize));
    ASSERT_NO_FATAL_FAILURE(startShaders());
    shader_ = ShaderManager::get()->findShader("DynObjColor");
    ASSERT_NE(shader_, nullptr);
    // The attributes must be added in the order and with the sizes of Vertex: three floats, then
    // the packed colour.
    ASSERT_TRUE(layout_.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3));
    ASSERT_TRUE(layout_.addAttribute(geo::kSemanticColor, 0, geo::kTypeColor));
    camera_.setAspect(1.0f);
  }

  void TearDown() override {
    // Objects and materials go before the shaders and device they were made with. Pointers from
    // material() and rectangle() must not be used after this.
    objects_.clear();
    materials_.clear();
    stopShaders();
    stopRenderDevice();
  }

  system::RenderDevice& rd() { return *system::RenderDevice::get(); }

  Material* material(std::uint32_t blend, std::uint32_t depth) {
    materials_.emplace_back(shader_->createMaterial());
    Material* m = materials_.back().get();
    m->setPassState(0, Material::kCullWord, 0);
    m->setPassState(0, Material::kBlendWord, blend);
    m->setPassState(0, Material::kDepthWord, depth);
    return m;
  }

  // A world-space rectangle across the view at depth z, its node there for the sort.
  RenderItem* rectangle(float bottom, float top, float z, std::uint32_t argb, Material* m) {
    auto object = std::make_unique<DynamicObject>(4 * sizeof(Vertex), DynamicObject::kTriangleStrip, 0);
    object->setVertexLayout(layout_);
    auto* v = static_cast<Vertex*>(object->lock(true));
    // From the default camera, 40 units to each side fill the width up to a depth of about 96, so
    // only bottom and top shape the picture.
    const Vertex strip[4] = {{-40, top, z, argb}, {40, top, z, argb}, {-40, bottom, z, argb}, {40, bottom, z, argb}};
    // The copy is skipped if lock gives no memory.
    if (v) std::memcpy(v, strip, sizeof strip);
    object->unlock(4);
    nodes_.emplace_back();
    math::Matrix44::setTranslation(nodes_.back().world, {0, 0, z, 1});
    objects_.push_back(std::move(object));
    items_.emplace_back(&nodes_.back(), objects_.back().get(), m);
    return &items_.back();
  }

  platform::gpu::testing::Image read() { return readBackBuffer(kSize, kSize); }

  Camera camera_;

 private:
  struct Vertex {
    float x, y, z;
    std::uint32_t argb;
  };

  Shader* shader_ = nullptr;
  geo::VertexLayout layout_;
  std::vector<std::unique_ptr<Material>> materials_;
  std::vector<std::unique_ptr<DynamicObject>> objects_;
  // A deque keeps its elements in place when it grows at the end, so the node and item pointers
  // already handed out stay valid. A vector would move them.
  std::deque<SceneNode> nodes_;
  std::deque<RenderItem> items_;
};

}  // namespace gfx::testing
