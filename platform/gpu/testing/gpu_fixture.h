#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/device.h"

// The fixture of tests that draw: SDL's offscreen driver, a hidden window, a
// device with a small back buffer, read-back of targets and comparison of
// images within a tolerance. A failed comparison leaves the actual, expected
// and difference images as PNG files in the working folder, named after the test.
namespace platform::gpu::testing {

// ARGB pixels, top row first.
struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  Image() = default;
  Image(std::uint32_t w, std::uint32_t h, std::uint32_t fill = 0) : width(w), height(h), pixels(w * h, fill) {}
  std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
  std::uint32_t& at(std::uint32_t x, std::uint32_t y) { return pixels[y * width + x]; }
};

// Clip-space position, colour, texture coordinate: the vertex of the fixture's programs.
struct TestVertex {
  float x, y, z;
  std::uint32_t argb;
  float u, v;
};

// The programs and declaration of TestVertex, for tests that draw through other layers too.
inline constexpr const char* kTestVertexProgram = R"(
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_COLOR0) in vec4 color;
layout(location = VEL_TEXCOORD0) in vec2 uv;
out vec4 vColor;
out vec2 vUv;
void main() {
  vColor = color;
  vUv = uv;
  velOutputPosition(position);
}
)";
inline constexpr const char* kTestColorProgram = "in vec4 vColor;\nvoid main() { velOutput(vColor); }\n";
inline constexpr const char* kTestTextureProgram =
    "in vec2 vUv;\nuniform sampler2D s0;\nvoid main() { velOutput(texture(s0, vUv)); }\n";
inline constexpr VertexElement kTestElements[] = {
    {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
    {0, 12, DECLTYPE_COLOR, 0, DECLUSAGE_COLOR, 0},
    {0, 16, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0},
    kDeclEnd,
};

class GpuTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kWidth = 32;
  static constexpr std::uint32_t kHeight = 32;

  void SetUp() override;
  void TearDown() override;

  Device& device() { return *device_; }
  const PresentParameters& parameters() const { return parameters_; }
  DeclarationHandle testDeclaration() const { return declaration_; }

  // The fixture's programs: vertex colour, or the texture on sampler 0.
  void useColorProgram();
  void useTextureProgram(TextureHandle texture);
  // An axis-aligned quad in clip space, y up, texture (0, 0) at its upper left.
  void drawQuad(float left, float top, float right, float bottom, std::uint32_t argb, float z = 0.5f);
  // The back buffer's size, the upper half one colour, the lower the other.
  static Image halves(std::uint32_t top, std::uint32_t bottom);

  // A pair of programs from GLSL bodies; fails the test when either does not compile.
  void makeProgram(const char* vertexSource, const char* pixelSource, ShaderHandle* vs, ShaderHandle* ps);
  // A colour target of the back buffer's size with a texture to sample it by.
  void makeTargetTexture(std::uint32_t width, std::uint32_t height, TextureHandle* texture, SurfaceHandle* surface);
  // The pixels of a single-sample A8R8G8B8 (or X8R8G8B8) target.
  Image read(SurfaceHandle target);
  Image readBackBuffer();

  // Each channel within the tolerance; on failure the images are written out.
  ::testing::AssertionResult matches(const Image& actual, const Image& expected, int tolerance = 2);

 private:
  std::unique_ptr<System> system_;
  std::unique_ptr<Device> device_;
  PresentParameters parameters_;
  DeclarationHandle declaration_;
  ShaderHandle colorVs_, colorPs_, texturePs_;
};

// Writes ARGB pixels as a PNG file; false when it cannot be written.
// Each colour channel (alpha aside) within the tolerance, leaving out the
// pixels `skip` marks (row by row); on failure the images are written out as
// GpuTest::matches writes them.
::testing::AssertionResult colourMatches(const Image& actual, const Image& expected, int tolerance,
                                         const std::vector<bool>* skip = nullptr);

bool writePng(const std::string& path, const Image& image);

}  // namespace platform::gpu::testing
