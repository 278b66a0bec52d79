/*
 * Gives material tests a material of the test shader and two one-pixel textures on the recording
 * device. The material goes before the textures it may name, and both go before the base fixture's
 * teardown.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "gfx/material/material.h"
#include "gfx/tests/recording_render_device.h"
#include "gfx/tests/test_shader.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"

namespace gfx::testing {

// The offset is in bytes and is not checked, so offset + 4 must stay within the value size.
inline std::uint32_t wordAt(const Material& m, std::uint32_t offset) {
  std::uint32_t w;
  std::memcpy(&w, m.getValues() + offset, sizeof w);
  return w;
}

// A new material of the test shader, and two run-time textures to give it.
class MaterialFixture : public RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    const std::uint32_t pixel = 0xFF336699;
    red = textures.createTexture(1, 1, &pixel, "red");
    blue = textures.createTexture(1, 1, &pixel, "blue");
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    material.reset(shader.createMaterial());
    ASSERT_NE(material, nullptr);
  }
  void TearDown() override {
    material.reset();
    textures.destroyTexture(red);
    textures.destroyTexture(blue);
    RecordingRenderDeviceTest::TearDown();
  }

  // Must be declared before the shader, whose initializer uses table.params.
  TestParams table;
  TestShader shader{table.params, TestParams::kCount, TestParams::kValueSize};
  tex::TextureList textures;
  tex::win32::Texture* red = nullptr;
  tex::win32::Texture* blue = nullptr;
  std::unique_ptr<Material> material;
};

}  // namespace gfx::testing
