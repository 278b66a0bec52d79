/*
 * Each test runs against a small window and device that SetUp builds and TearDown takes down again
 * in reverse. A test fetches a program with shader, makes resources through helpers that record
 * the handles for release, sets the camera and node, and then draws between begin and end, which
 * hands back the back buffer as an image. The CPU side computes clip positions, rasterises them
 * and compares pixel by pixel, allowing one colour step and skipping pixels too close to an edge.
 */
#pragma once

// The render device on SDL's offscreen driver with the built-in shaders
// registered, for the tests that draw a built-in program with known inputs
// and compare where and what it draws with a CPU reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "gfx/device/device_wrappers.h"
#include "gfx/device/render_device.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/rhw/render_target.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/hw_shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "math/types/matrix44.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "platform/window/window.h"

namespace gfx::testing {

namespace gpu = platform::gpu;

inline constexpr std::uint32_t kTargetSize = 32;
// Drawn colours must differ from this value, because expectTriangle recognises covered pixels by
// comparing with it. Its four bytes are all different, so swapped channels show up.
inline constexpr std::uint32_t kClearColor = 0xFF204060;
// Point filtering, clamped.
inline constexpr std::uint32_t kPointClamp = 1 | 1u << 8 | 1u << 11 | 2u << 17 | 2u << 20;

// The result is ordered r, g, b, a although alpha is the top byte: 0xC0FF8040 becomes about (1,
// 0.502, 0.251, 0.753).
inline glm::vec4 unpackArgb(std::uint32_t argb) {
  return {(argb >> 16 & 0xFF) / 255.0f, (argb >> 8 & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f};
}

inline std::uint32_t packArgb(glm::vec4 c) {
  // Clamping keeps a value outside 0 to 1 from spilling into the neighbouring byte. Rounding is to
  // the nearest step, so 0.5 gives 127.5 and then 128.
  auto q = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return q(c.a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

// The largest difference of one channel, in steps of 1/255.
inline int channelDistance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  // Both bytes become signed before the subtraction, since an unsigned difference would wrap.
  // 0xFF204060 against 0xFF1F4060 gives 1.
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  return worst;
}

inline math::Matrix44 toMatrix(const glm::mat4& rowsOfM) {
  math::Matrix44 m;
  // Copied index for index: glm's m[r] becomes row r. A glm matrix built for M * v therefore
  // serves the row-vector convention without a transpose, and its translation lands in row 3.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = rowsOfM[r][c];
  return m;
}

// The row vector p times the matrix whose rows are m[0] ... m[3].
inline glm::vec4 timesRows(glm::vec4 p, const glm::mat4& m) {
  // This is the same sum as glm's m * p, so the tests can mix both spellings.
  return p.x * m[0] + p.y * m[1] + p.z * m[2] + p.w * m[3];
}

// A point of a rasterised triangle: its pixel, barycentric weights and
// whether its centre lies too near an edge for the result to be certain.
struct Covered {
  std::uint32_t x, y;
  // Weight i belongs to vertex i and the three sum to 1, though one can be slightly negative just
  // outside an edge. Interpolating with them is exact only where w is equal at all three vertices.
  float l[3];
  bool nearEdge;
};

// Visits every pixel centre that the triangle (normalised device x, y) covers.
template <class Visit>
void rasterize(const glm::vec2 (&p)[3], std::uint32_t size, Visit&& visit) {
  // Twice the signed area. Dividing by it makes the weights positive inside for either winding.
  float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
  // A degenerate triangle visits nothing, which also avoids dividing by zero.
  if (std::fabs(area) < 1e-12f) return;
  // A tolerance in barycentric weight, not in pixels.
  constexpr float kEdge = 2e-3f;
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x) {
      // Row 0 is the top, so y is flipped. With size 32, pixel (0, 0) has its centre at (-0.96875,
      // 0.96875).
      float px = (x + 0.5f) / size * 2 - 1, py = 1 - (y + 0.5f) / size * 2;
      float l1 = ((px - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (py - p[0].y)) / area;
      float l2 = ((p[1].x - p[0].x) * (py - p[0].y) - (px - p[0].x) * (p[1].y - p[0].y)) / area;
      float l0 = 1 - l1 - l2;
      // Pixels slightly outside are still visited, flagged as nearEdge, so that the caller can
      // exclude both sides of the edge.
      if (l0 < -kEdge || l1 < -kEdge || l2 < -kEdge) continue;
      visit(Covered{x, y, {l0, l1, l2}, l0 < kEdge || l1 < kEdge || l2 < kEdge});
    }
}

class BuiltinShaderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must precede the window's creation, because SDL reads the variable when its video subsystem
    // starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::createMainWindow("shader test", kTargetSize, kTargetSize))
        << platform::window::errorText();
    ASSERT_TRUE(cstl::Singleton<system::RenderDevice>::create(gpu::createGlSystem()));
    ASSERT_TRUE(rd().create({1, kTargetSize, kTargetSize, 0.0f, 32, 0, 1, platform::window::mainWindow()}));
    // RenderState takes the device pointer, so the render device has to be created first.
    ASSERT_TRUE(RenderState::create(rd().device));
    ASSERT_TRUE(MaterialSystem::create());
    ASSERT_TRUE(ShaderManager::create());
    ShaderManager::get()->registerBuiltinShaders();
  }

  // GoogleTest calls this even after a fatal failure in SetUp, hence the checks that the render
  // device and its inner device exist.
  void TearDown() override {
    ShaderManager::destroy();
    MaterialSystem::destroy();
    RenderState::destroy();
    if (system::RenderDevice::exists()) {
      if (gpu::Device* d = rd().device) {
        // Handles are released through the device, so this has to happen before the render device
        // is destroyed.
        for (gpu::TextureHandle t : textures_) d->release(t);
        for (gpu::DeclarationHandle h : declarations_) d->release(h);
        for (gpu::BufferHandle b : buffers_) d->release(b);
      }
      system::RenderDevice::destroy();
    }
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }

  system::RenderDevice& rd() { return *system::RenderDevice::get(); }
  gpu::Device& device() { return *rd().device; }

  // An unknown name is only a non-fatal failure and returns null, so callers must test the pointer
  // before using it.
  HWShader* shader(const char* name) {
    auto* s = static_cast<HWShader*>(ShaderManager::get()->findShader(name));
    EXPECT_NE(s, nullptr) << name;
    if (s) {
      EXPECT_TRUE(s->hasPrograms(0)) << name;
    }
    return s;
  }

  // The texels are tightly packed rows, width * height of them. The fixture releases the texture;
  // the caller must not.
  gpu::TextureHandle texture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& argb) {
    gpu::TextureHandle t;
    EXPECT_EQ(device().createTexture(width, height, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &t), gpu::OK);
    EXPECT_EQ(device().loadLevel(t, gpu::CUBEMAP_FACE_POSITIVE_X, 0, argb.data(), width * 4), gpu::OK);
    textures_.push_back(t);
    return t;
  }

  gpu::DeclarationHandle declaration(const std::vector<gpu::VertexElement>& elements) {
    std::vector<gpu::VertexElement> all = elements;
    // The create call receives no count, so the list needs its end marker. Callers pass only the
    // real elements.
    all.push_back(gpu::kDeclEnd);
    gpu::DeclarationHandle h;
    EXPECT_EQ(device().createVertexDeclaration(all.data(), &h), gpu::OK);
    declarations_.push_back(h);
    return h;
  }

  gpu::BufferHandle vertexBuffer(const void* data, std::uint32_t bytes) {
    gpu::BufferHandle b;
    EXPECT_EQ(device().createVertexBuffer(bytes, gpu::USAGE_WRITEONLY, gpu::POOL_DEFAULT, &b), gpu::OK);
    fill(b, data, bytes);
    return b;
  }

  gpu::BufferHandle indexBuffer(const std::uint32_t* indices, std::uint32_t count) {
    gpu::BufferHandle b;
    EXPECT_EQ(device().createIndexBuffer(count * 4, gpu::USAGE_WRITEONLY, gpu::FMT_INDEX32, gpu::POOL_DEFAULT, &b),
              gpu::OK);
    fill(b, indices, count * 4);
    return b;
  }

  void setFloats(Material& m, const char* name, const float* values, std::uint32_t count = 4) {
    // A failed ASSERT leaves only this helper; the calling test carries on. The array must hold
    // count floats, four by default.
    ASSERT_TRUE(m.hasParam(name)) << name;
    EXPECT_TRUE(m.setFloatArray(m.getParamIndex(name), values, count)) << name;
  }

  void setTexture(Material& m, const char* name, gpu::TextureHandle t, std::uint32_t sampler = kPointClamp) {
    ASSERT_TRUE(m.hasParam(name)) << name;
    std::int32_t index = m.getParamIndex(name);
    // The material receives the handle's value, and ownership stays with whoever created the
    // texture.
    EXPECT_TRUE(m.setWords(index, &t.value, 1)) << name;
    EXPECT_TRUE(m.setSamplerState(index, sampler)) << name;
  }

  // Clears the back buffer, sets the frame's states and applies the shader's camera, object and material values.
  void begin(HWShader& s, const Material& m) {
    rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
    rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER | gpu::CLEAR_STENCIL, kClearColor, 1.0f, 0);
    // The frame's defaults: depth test less-or-equal, no blending.
    RenderState::get()->setDefaults();
    // Camera and node are handed over here, so a test must fill them in before begin. State that
    // differs from the frame's defaults is set after begin.
    s.setCameraConstants(camera, 0);
    s.setObjectConstants(node, camera, 0);
    s.applyMaterial(m, 0);
    // Both windings: the tests place triangles without minding their order.
    RenderState::get()->setCullMode(CULL_NONE);
  }

  platform::gpu::testing::Image end() {
    rd().endScene(0);
    return read();
  }

  // The vertex programs are checked by where a triangle lands: the CPU works
  // out its three clip positions and rasterises them, the program draws them.
  platform::gpu::testing::Image drawTriangle(HWShader& s, const Material& m, gpu::DeclarationHandle decl,
                                             const void* vertices, std::uint32_t stride) {
    begin(s, m);
    gfx::setVertexDeclaration(decl);
    // The three vertices are read straight from the caller's memory, stride bytes apart, without a
    // vertex buffer.
    EXPECT_EQ(device().drawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, vertices, stride), gpu::OK);
    return end();
  }

  void expectTriangle(const platform::gpu::testing::Image& actual, const glm::vec4 (&clip)[3], std::uint32_t colour) {
    // The perspective divide needs a nonzero w. Nothing is clipped and depth is ignored, so the
    // vertices must lie where neither would remove pixels.
    const glm::vec2 ndc[3] = {glm::vec2(clip[0]) / clip[0].w, glm::vec2(clip[1]) / clip[1].w,
                              glm::vec2(clip[2]) / clip[2].w};
    platform::gpu::testing::Image expected(kTargetSize, kTargetSize, kClearColor);
    std::vector<bool> uncertain(kTargetSize * kTargetSize, false);
    rasterize(ndc, kTargetSize, [&](const Covered& p) {
      expected.at(p.x, p.y) = colour;
      uncertain[p.y * kTargetSize + p.x] = p.nearEdge;
    });
    std::uint32_t covered = 0;
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
      // Counted from the expected image, edge pixels included, so a triangle that misses the
      // screen cannot pass by comparing background with background.
      covered += expected.pixels[i] != kClearColor;
      if (uncertain[i]) continue;
      EXPECT_LE(channelDistance(actual.pixels[i], expected.pixels[i]), 1)
          << "pixel " << i % kTargetSize << ", " << i / kTargetSize << std::hex << " got " << actual.pixels[i]
          << " want " << expected.pixels[i];
    }
    EXPECT_GT(covered, 20u) << "the triangle is on screen";
  }

  platform::gpu::testing::Image read() {
    // The back buffer's surface is only borrowed from the render target; the system-memory copy is
    // created here and released below.
    gpu::SurfaceHandle surface = rd().getBackBuffer()->surfaces->surface, copy;
    platform::gpu::testing::Image image(kTargetSize, kTargetSize);
    EXPECT_EQ(device().createOffscreenPlainSurface(kTargetSize, kTargetSize, gpu::FMT_A8R8G8B8, gpu::POOL_SYSTEMMEM,
                                                   &copy),
              gpu::OK);
    gpu::LockedRect locked{};
    if (device().getRenderTargetData(surface, copy) == gpu::OK &&
        device().lockRect(copy, &locked, gpu::LOCK_READONLY) == gpu::OK) {
      // Copied row by row, because the locked pitch may be larger than the 128 bytes of one row.
      for (std::uint32_t y = 0; y < kTargetSize; ++y)
        std::memcpy(&image.at(0, y), static_cast<const std::uint8_t*>(locked.bits) + y * locked.pitch,
                    kTargetSize * 4);
      device().unlockRect(copy);
    } else {
      ADD_FAILURE() << "the back buffer cannot be read";
    }
    device().release(copy);
    return image;
  }

  Camera camera;
  SceneNode node;

 private:
  void fill(gpu::BufferHandle b, const void* data, std::uint32_t bytes) {
    // Recorded before the lock, so TearDown releases the buffer even if the lock fails.
    buffers_.push_back(b);
    void* at = nullptr;
    ASSERT_EQ(device().lock(b, 0, bytes, &at, 0), gpu::OK);
    std::memcpy(at, data, bytes);
    device().unlock(b);
  }

  // Surfaces and textures that a test creates directly on the device are not in these lists, and
  // the test releases them itself.
  std::vector<gpu::TextureHandle> textures_;
  std::vector<gpu::DeclarationHandle> declarations_;
  std::vector<gpu::BufferHandle> buffers_;
};

}  // namespace gfx::testing
