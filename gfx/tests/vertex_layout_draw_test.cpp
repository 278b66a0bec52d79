/*
 * Draws one full-target quad per vertex data type on a real device and checks the colour that
 * comes out. A table of cases supplies raw attribute bytes, a scale, a bias and the expected ARGB;
 * for each one the test lays out a vertex, fills four copies, gets the declaration from the cache
 * and reads the picture back. Every vertex carries the same value, so the interpolated colour is
 * constant and one flat image is enough to compare with.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/geo/vertex_layout.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace gfx::geo {
namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;

// The attribute under test, scaled and biased by two registers, becomes the colour.
std::string vertexProgram(const char* location) {
  // location is pasted in as a shader token, so it has to name the input that the case's semantic
  // is bound to. vsC[0] and vsC[1] are the scale and bias registers the test sets before drawing.
  return std::string("layout(location = VEL_POSITION) in vec4 position;\n") + "layout(location = " + location +
         ") in vec4 value;\nout vec4 vColor;\n"
         "void main() { vColor = value * vsC[0] + vsC[1]; velOutputPosition(position); }\n";
}
constexpr const char* kPixelProgram = "in vec4 vColor;\nvoid main() { velOutput(vColor); }\n";

struct Case {
  const char* name;
  std::uint8_t semantic, type;
  // Sixteen bytes hold the largest value used here, four floats; shorter values leave the tail
  // zero.
  std::uint8_t bytes[16];
  float scale[4], bias[4];
  std::uint32_t argb;
};

// The array is taken by reference so that sizeof gives its whole byte size, not that of a pointer.
// It must not exceed the 16 bytes of Case::bytes.
template <typename T, std::size_t N>
constexpr void put(std::uint8_t* out, const T (&values)[N]) {
  std::memcpy(out, values, sizeof values);
}

std::vector<Case> cases() {
  std::vector<Case> out;
  auto add = [&](const char* name, std::uint8_t semantic, std::uint8_t type, const auto& values, std::uint32_t argb,
                 std::initializer_list<float> scale = {1, 1, 1, 1}, std::initializer_list<float> bias = {0, 0, 0, 0}) {
    Case c{name, semantic, type, {}, {}, {}, argb};
    put(c.bytes, values);
    std::copy(scale.begin(), scale.end(), c.scale);
    std::copy(bias.begin(), bias.end(), c.bias);
    out.push_back(c);
  };
  const float one[] = {0.25f};
  const float two[] = {0.25f, 0.5f};
  const float three[] = {0.25f, 0.5f, 0.75f};
  const float four[] = {0.25f, 0.5f, 0.75f, 0.125f};
  const std::uint32_t color[] = {0x80402010};
  const std::uint8_t ubyte[] = {10, 20, 30, 40};
  const std::uint8_t ubyteN[] = {64, 128, 192, 255};
  const std::int16_t short2[] = {100, -200};
  const std::int16_t short4N[] = {16384, -32767, 32767, 0};
  const std::uint16_t half2[] = {0x3400, 0x3800};
  const std::uint16_t half4[] = {0x3400, 0x3800, 0x3A00, 0x3C00};
  const float byte = 1.0f / 255;
  // Missing components read as 0, 0, 1 for y, z, w.
  add("FLOAT1", kSemanticTexCoord, kTypeFloat1, one, 0xFF400000);
  // 0.25 * 255 = 63.75 gives 0x40 and 0.5 * 255 = 127.5 gives 0x80; the absent z and w supply blue
  // 00 and alpha FF.
  add("FLOAT2", kSemanticTexCoord, kTypeFloat2, two, 0xFF408000);
  add("FLOAT3", kSemanticTexCoord, kTypeFloat3, three, 0xFF4080BF);
  add("FLOAT4", kSemanticTexCoord, kTypeFloat4, four, 0x204080BF);
  add("D3DCOLOR", kSemanticColor, kTypeColor, color, 0x80402010);
  add("UBYTE4", kSemanticTexCoord, kTypeUByte4, ubyte, 0x280A141E, {byte, byte, byte, byte});
  add("UBYTE4N", kSemanticTexCoord, kTypeUByte4N, ubyteN, 0xFF4080C0);
  // The scale brings integers into colour range: 100 / 255 is 0x64, and -200 * -1/1020 = 50/255 is
  // 0x32, which also shows that the sign survives.
  add("SHORT2", kSemanticTexCoord, kTypeShort2, short2, 0xFF643200, {byte, -byte / 4, 1, 1});
  // Halving and adding 0.5 maps -1..1 onto 0..1: -32767 becomes 00, 32767 becomes FF, and 16384,
  // about 0.5, becomes 0.75 or BF.
  add("SHORT4N", kSemanticTexCoord, kTypeShort4N, short4N, 0x80BF00FF, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f});
  add("FLOAT16_2", kSemanticTexCoord, kTypeFloat16x2, half2, 0xFF408000);
  add("FLOAT16_4", kSemanticTexCoord, kTypeFloat16x4, half4, 0xFF4080BF);
  return out;
}

class VertexLayoutDrawTest : public gpu::testing::GpuTest {};

TEST_F(VertexLayoutDrawTest, EachDrawnTypeFeedsTheProgramItsValues) {
  VertexDeclarationCache cache(device());
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    VertexLayout layout;
    ASSERT_TRUE(layout.addAttribute(kSemanticPosition, 0, kTypeFloat3));
    ASSERT_TRUE(layout.addAttribute(c.semantic, 0, c.type));
    const auto& size = win32::VertexAttributeDataTypesTable::instance().entries[c.type].size;
    const float corners[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    std::vector<std::uint8_t> vertices(layout.stride * 4);
    for (int v = 0; v < 4; ++v) {
      std::memcpy(&vertices[v * layout.stride], corners[v], sizeof corners[v]);
      std::memcpy(&vertices[v * layout.stride + layout.attributes[1].offset()], c.bytes, size);
    }
    gpu::ShaderHandle vs, ps;
    makeProgram(vertexProgram(c.semantic == kSemanticColor ? "VEL_COLOR0" : "VEL_TEXCOORD0").c_str(), kPixelProgram,
                &vs, &ps);
    ASSERT_EQ(device().setVertexShader(vs), gpu::OK);
    ASSERT_EQ(device().setPixelShader(ps), gpu::OK);
    ASSERT_EQ(device().setVertexShaderConstantF(0, c.scale, 1), gpu::OK);
    ASSERT_EQ(device().setVertexShaderConstantF(1, c.bias, 1), gpu::OK);
    gpu::DeclarationHandle declaration = cache.getDeclaration(layout);
    ASSERT_TRUE(declaration);
    ASSERT_EQ(device().setVertexDeclaration(declaration), gpu::OK);
    // Clearing for each case keeps the previous case's picture from being taken for this one's.
    ASSERT_EQ(device().clear(gpu::CLEAR_TARGET, 0, 1.0f, 0), gpu::OK);
    ASSERT_EQ(device().beginScene(), gpu::OK);
    ASSERT_EQ(device().drawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, vertices.data(), layout.stride), gpu::OK);
    ASSERT_EQ(device().endScene(), gpu::OK);
    EXPECT_TRUE(matches(readBackBuffer(), Image(kWidth, kHeight, c.argb)));
    // Only the shaders are released here; the declaration belongs to the cache, which outlives the
    // loop.
    device().release(vs);
    device().release(ps);
  }
}

}  // namespace
}  // namespace gfx::geo
