/*
 * Each test sets up a device, draws a few quads or triangles through it, reads the pixels back and
 * compares them with an image or colour worked out by hand, or checks that a bad call returns an
 * error. The fixture's helpers bind a program, fill a buffer or build an expected image; the tests
 * then set declaration, streams and render states before drawing, as these persist on the device
 * from one call to the next. Colours chosen to differ from the clear colour show whether a draw
 * reached the target. Resources that are read after being rendered to are first unbound or
 * resolved.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;
using Vertex = gpu::testing::TestVertex;

// Packed as alpha, red, green, blue from the top byte down. The same values serve as vertex
// colours, clear colours and expected pixels, so no conversion lies between what is drawn and what
// is compared.
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// Hands the position on without a matrix, so tests give vertices directly in clip coordinates. The
// output name vColor must match the input in the pixel source it is paired with.
constexpr const char* kPassVertex = R"(
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_COLOR0) in vec4 color;
out vec4 vColor;
void main() { vColor = color; velOutputPosition(position); }
)";

constexpr const char* kPassPixel = R"(
in vec4 vColor;
void main() { velOutput(vColor); }
)";

// Adds to the common fixture what these tests share. The helpers act on the fixture's one device,
// so what they bind stays bound for the draws that follow.
class GlResourcesTest : public gpu::testing::GpuTest {
 protected:
  // Programs of the test, compiled once for it.
  void program(const char* vertex, const char* pixel) {
    // Both stages are replaced together, and nothing else is touched here. A test can therefore
    // call this again halfway, keeping its declaration, textures and render states, to read back
    // with a second program what the first one drew.
    gpu::ShaderHandle vs, ps;
    makeProgram(vertex, pixel, &vs, &ps);
    device().setVertexShader(vs);
    device().setPixelShader(ps);
  }

  // The format matters for index buffers alone. Failures are reported with EXPECT because gtest's
  // ASSERT macros return without a value and cannot be used in a function that returns a handle.
  gpu::BufferHandle buffer(const void* data, std::uint32_t size, bool index = false,
                           gpu::Format format = gpu::FMT_INDEX16) {
    gpu::BufferHandle b;
    gpu::Result r = index ? device().createIndexBuffer(size, 0, format, gpu::POOL_MANAGED, &b)
                          : device().createVertexBuffer(size, 0, gpu::POOL_MANAGED, &b);
    EXPECT_EQ(r, gpu::OK);
    void* p = nullptr;
    // Offset 0 and size 0 ask for the whole buffer, as in Direct3D 9; the copy below relies on
    // getting all size bytes.
    EXPECT_EQ(device().lock(b, 0, 0, &p, 0), gpu::OK);
    std::memcpy(p, data, size);
    device().unlock(b);
    return b;
  }

  // Builds an image with two opposite corners coloured. The upper-right and lower-left quarters
  // keep the value of rest.
  Image quarters(std::uint32_t upperLeft, std::uint32_t lowerRight, std::uint32_t rest) {
    Image image(kWidth, kHeight, rest);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        // The strict comparison here and the >= below split the image without overlap: at a width
        // of 8, columns 0 to 3 are left and 4 to 7 are right. Row 0 is the top.
        if (x < kWidth / 2 && y < kHeight / 2) image.at(x, y) = upperLeft;
        if (x >= kWidth / 2 && y >= kHeight / 2) image.at(x, y) = lowerRight;
      }
    return image;
  }
};

TEST_F(GlResourcesTest, RowVectorsTimesMatricesAndTheIntegerAndBooleanRegisters) {
  // The pixel program gives red only if both the boolean and the integer register hold what was
  // set; if either write is lost or lands in another register, the quad turns blue and the
  // comparison fails.
  program(R"(
layout(location = VEL_POSITION) in vec4 position;
void main() { velOutputPosition(vsTransform(vec4(position.xyz, 1.0), 32)); }
)",
          R"(
void main() { velOutput(psB(3) && psI[2].y == 7 ? vec4(1, 0, 0, 1) : vec4(0, 0, 1, 1)); }
)");
  // Rows 0 to 2 the axes, row 3 the translation: one to the right.
  const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  // Four registers, 32 to 35, take one row each. As a row vector, (x, y, z, 1) times this matrix
  // gives x + 1 and leaves w at 1. Multiplied the other way round, the same numbers would add x to
  // w instead of shifting the quad.
  device().setVertexShaderConstantF(32, translate, 4);
  // The 7 sits in the second component, which the program reads as psI[2].y.
  const std::int32_t ints[4] = {0, 7, 0, 0};
  const std::int32_t on = 1;
  device().setPixelShaderConstantI(2, ints, 1);
  device().setPixelShaderConstantB(3, &on, 1);
  device().setVertexDeclaration(testDeclaration());
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
  drawQuad(-1, 1, 0, 0, kWhite);  // the upper-left quarter, moved to the upper right
  Image expected(kWidth, kHeight, kBlack);
  for (std::uint32_t y = 0; y < kHeight / 2; ++y)
    for (std::uint32_t x = kWidth / 2; x < kWidth; ++x) expected.at(x, y) = kRed;
  EXPECT_TRUE(matches(readBackBuffer(), expected, 0));
}

TEST_F(GlResourcesTest, IndexedDrawsStartAtTheBaseVertex) {
  // Vertices 0 to 3 form a red upper half and 4 to 7 a blue lower half, so the colour and place of
  // the result tell which base vertex was used.
  const Vertex vertices[] = {
      {-1, 1, 0.5f, kRed, 0, 0},  {1, 1, 0.5f, kRed, 0, 0},  {-1, 0, 0.5f, kRed, 0, 0},  {1, 0, 0.5f, kRed, 0, 0},
      {-1, 0, 0.5f, kBlue, 0, 0}, {1, 0, 0.5f, kBlue, 0, 0}, {-1, -1, 0.5f, kBlue, 0, 0}, {1, -1, 0.5f, kBlue, 0, 0}};
  // The two leading nines are padding that the start index must skip. Index 9 lies beyond the
  // eight vertices, so a draw that began at the first index could not give the expected picture.
  const std::uint16_t shorts[] = {9, 9, 0, 1, 2, 2, 1, 3};
  const std::uint32_t longs[] = {9, 9, 0, 1, 2, 2, 1, 3};
  gpu::BufferHandle vb = buffer(vertices, sizeof vertices);
  useColorProgram();
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  device().setStreamSource(0, vb, 0, sizeof(Vertex));
  struct Case {
    gpu::BufferHandle indices;
    const char* name;
  };
  const Case cases[] = {{buffer(shorts, sizeof shorts, true, gpu::FMT_INDEX16), "16-bit"},
                        {buffer(longs, sizeof longs, true, gpu::FMT_INDEX32), "32-bit"}};
  for (const Case& c : cases) {
    device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
    device().setIndices(c.indices);
    // Base vertex 4, start index 2, two triangles: indices 0, 1, 2, 2, 1, 3 become vertices 4, 5,
    // 6, 6, 5, 7, the blue half. The start counts indices, so it lies 4 bytes in for the 16-bit
    // buffer and 8 bytes in for the 32-bit one.
    EXPECT_EQ(device().drawIndexedPrimitive(gpu::PT_TRIANGLELIST, 4, 0, 4, 2, 2), gpu::OK);
    EXPECT_TRUE(matches(readBackBuffer(), halves(kBlack, kBlue), 0)) << c.name;
    // Two triangles from index 6 need indices 6 to 11, but the buffer ends at 7, so the draw must
    // be refused.
    EXPECT_EQ(device().drawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 0, 4, 6, 2), gpu::ERR_INVALIDCALL) << c.name;
  }
}

TEST_F(GlResourcesTest, InstancesRepeatTheIndexedStreamAndStepTheInstanceStream) {
  program(R"(
layout(location = VEL_POSITION) in vec4 corner;
layout(location = VEL_TEXCOORD1) in vec2 offset;
layout(location = VEL_COLOR0) in vec4 color;
out vec4 vColor;
void main() { vColor = color; velOutputPosition(vec4(corner.xy + offset, 0.5, 1.0)); }
)",
          kPassPixel);
  const float corners[] = {-1, 1, 0, 1, -1, 0, 0, 0};  // the upper-left quarter
  struct Instance {
    float dx, dy;
    std::uint32_t argb;
  };
  // The first instance leaves the quarter where it is. The second moves it by (1, -1), so the
  // corner (-1, 1) goes to (0, 0) and the quarter lands at the lower right.
  const Instance instances[] = {{0, 0, kRed}, {1, -1, kBlue}};
  const std::uint16_t indices[] = {0, 1, 2, 2, 1, 3};
  // Stream 0 holds the corners, stream 1 the data of each instance: the offset at byte 0 and the
  // colour at byte 8, after two floats. Usage index 1 ties the offset to VEL_TEXCOORD1 in the
  // program.
  const gpu::VertexElement elements[] = {{0, 0, gpu::DECLTYPE_FLOAT2, 0, gpu::DECLUSAGE_POSITION, 0},
                                         {1, 0, gpu::DECLTYPE_FLOAT2, 0, gpu::DECLUSAGE_TEXCOORD, 1},
                                         {1, 8, gpu::DECLTYPE_COLOR, 0, gpu::DECLUSAGE_COLOR, 0},
                                         gpu::kDeclEnd};
  gpu::DeclarationHandle declaration;
  ASSERT_EQ(device().createVertexDeclaration(elements, &declaration), gpu::OK);
  device().setVertexDeclaration(declaration);
  device().setStreamSource(0, buffer(corners, sizeof corners), 0, 8);
  device().setStreamSource(1, buffer(instances, sizeof instances), 0, sizeof(Instance));
  // The number joined to the flag is the count of instances, here 2, for the indexed stream. On
  // the instance stream it is the step: 1 moves to the next element after each instance.
  device().setStreamSourceFreq(0, gpu::kStreamIndexedData | 2);
  device().setStreamSourceFreq(1, gpu::kStreamInstanceData | 1);
  device().setIndices(buffer(indices, sizeof indices, true));
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
  // The vertex and triangle counts are those of one instance; the stream frequency makes the
  // device repeat them, giving four triangles in all.
  ASSERT_EQ(device().drawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 0, 4, 0, 2), gpu::OK);
  EXPECT_TRUE(matches(readBackBuffer(), quarters(kRed, kBlue, kBlack), 0));
}

TEST_F(GlResourcesTest, AMultisampledTargetResolvesThroughStretchRect) {
  gpu::SurfaceHandle msaa;
  ASSERT_EQ(device().createRenderTarget(kWidth, kHeight, gpu::FMT_A8R8G8B8, gpu::MULTISAMPLE_4_SAMPLES, &msaa),
            gpu::OK);
  gpu::TextureHandle texture;
  gpu::SurfaceHandle resolved;
  makeTargetTexture(kWidth, kHeight, &texture, &resolved);
  device().setRenderTarget(0, msaa);
  device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
  useColorProgram();
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  // The edge at y = 0 runs between two pixel rows when the height is even, so no pixel is partly
  // covered and the resolved image can be compared with a tolerance of 0.
  drawQuad(-1, 1, 1, 0, kRed);
  gpu::SurfaceHandle copy;
  ASSERT_EQ(device().createOffscreenPlainSurface(kWidth, kHeight, gpu::FMT_A8R8G8B8, gpu::POOL_SYSTEMMEM, &copy),
            gpu::OK);
  EXPECT_EQ(device().getRenderTargetData(msaa, copy), gpu::ERR_INVALIDCALL);  // resolve first
  device().release(copy);
  // Null rectangles mean the whole surface on both sides. This copy merges the samples into the
  // single-sampled texture, which can then be read.
  ASSERT_EQ(device().stretchRect(msaa, nullptr, resolved, nullptr, gpu::TEXF_LINEAR), gpu::OK);
  EXPECT_TRUE(matches(read(resolved), halves(kRed, kBlack), 0));
  // A resolve of part of the surface is refused, even though this rectangle lies inside it.
  const gpu::Rect half = {0, 0, static_cast<std::int32_t>(kWidth / 2), static_cast<std::int32_t>(kHeight / 2)};
  EXPECT_EQ(device().stretchRect(msaa, &half, resolved, nullptr, gpu::TEXF_LINEAR), gpu::ERR_INVALIDCALL);
  // One column wider than the surface, so the rectangle reaches past its right edge.
  const gpu::Rect outside = {0, 0, static_cast<std::int32_t>(kWidth + 1), 4};
  EXPECT_EQ(device().stretchRect(resolved, &outside, msaa, nullptr, gpu::TEXF_POINT), gpu::ERR_INVALIDCALL);
  device().release(resolved);
  device().release(texture);
  device().release(msaa);
}

TEST_F(GlResourcesTest, BlockTexturesLoadLevelByLevel) {
  gpu::TextureHandle texture;
  ASSERT_EQ(device().createTexture(8, 8, 4, 0, gpu::FMT_DXT1, gpu::POOL_MANAGED, &texture), gpu::OK);
  // One block of solid red: both end colours 0xF800, every index 0.
  const std::uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  std::vector<std::uint8_t> level0;
  for (int i = 0; i < 4; ++i) level0.insert(level0.end(), block, block + 8);
  // Levels of 8, 4, 2 and 1 pixels: 2x2 blocks, then one whole block each.
  EXPECT_EQ(device().loadLevel(texture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, level0.data(), 8), gpu::ERR_INVALIDCALL);
  // A DXT1 block takes 8 bytes for 4x4 pixels, so a row of the 8-pixel level is two blocks, or 16
  // bytes. The pitch of 8 tried before covers half a row and must be refused.
  ASSERT_EQ(device().loadLevel(texture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, level0.data(), 16), gpu::OK);
  // Levels smaller than a block still take a full one: 4, 2 and 1 pixels all round up to one
  // block, so the pitch stays 8.
  for (std::uint32_t level = 1; level < 4; ++level)
    ASSERT_EQ(device().loadLevel(texture, gpu::CUBEMAP_FACE_POSITIVE_X, level, block, 8), gpu::OK) << level;
  useTextureProgram(texture);
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  drawQuad(-1, 1, 1, -1, kWhite);
  EXPECT_TRUE(matches(readBackBuffer(), Image(kWidth, kHeight, kRed), 1));
  device().release(texture);
}

TEST_F(GlResourcesTest, CubeFacesComeInTheirOrder) {
  program(kPassVertex, R"(
uniform samplerCube s0;
void main() { velOutput(texture(s0, psC[0].xyz)); }
)");
  gpu::TextureHandle cube;
  ASSERT_EQ(device().createCubeTexture(1, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &cube), gpu::OK);
  // Six distinct shades, so that a face loaded in the wrong place shows up as another face's
  // number.
  const std::uint32_t colours[6] = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000, 0xFF500000, 0xFF600000};
  // The cast relies on the face values running from 0 to 5. The pitch is 4 bytes, one pixel of the
  // 1x1 face.
  for (std::uint32_t face = 0; face < 6; ++face)
    ASSERT_EQ(device().loadLevel(cube, static_cast<gpu::CubeFace>(face), 0, &colours[face], 4), gpu::OK);
  // Each direction points at the middle of the face with the same index: +X, -X, +Y, -Y, +Z, -Z.
  // This is the order the test holds the device to.
  const float directions[6][4] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}};
  device().setVertexDeclaration(testDeclaration());
  device().setTexture(0, cube);
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  for (int face = 0; face < 6; ++face) {
    device().setPixelShaderConstantF(0, directions[face], 1);
    drawQuad(-1, 1, 1, -1, kWhite);
    // The direction is a constant, so the whole target has one colour and a single pixel is
    // enough.
    EXPECT_EQ(readBackBuffer().at(1, 1), colours[face]) << "face " << face;
  }
  device().release(cube);
}

// A depth texture reads as its depth through a plain sampler and compares
// less-or-equal through a shadow sampler, also when its states ask for
// anisotropic filtering.
TEST_F(GlResourcesTest, DepthTexturesReadAsDepthOrCompare) {
  gpu::TextureHandle depth;
  ASSERT_EQ(device().createTexture(kWidth, kHeight, 1, gpu::USAGE_DEPTHSTENCIL, gpu::FMT_D24S8, gpu::POOL_DEFAULT,
                                   &depth),
            gpu::OK);
  gpu::SurfaceHandle depthSurface;
  ASSERT_EQ(device().getSurfaceLevel(depth, gpu::CUBEMAP_FACE_POSITIVE_X, 0, &depthSurface), gpu::OK);
  gpu::SurfaceHandle back;
  device().getBackBuffer(&back);
  device().setDepthStencilSurface(depthSurface);
  // The clear alone fills the depth texture with 0.25, the value both kinds of sampler are tested
  // against below.
  device().clear(gpu::CLEAR_ZBUFFER, 0, 0.25f, 0);
  // The surface is unbound before the texture is sampled, since OpenGL leaves reading a texture
  // undefined while it is also attached for drawing.
  device().setDepthStencilSurface(gpu::SurfaceHandle{});

  device().setVertexDeclaration(testDeclaration());
  device().setTexture(0, depth);
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  program(kPassVertex, R"(
uniform sampler2DShadow s0;
void main() { velOutput(vec4(vec3(texture(s0, vec3(0.5, 0.5, psC[0].x))), 1.0)); }
)");
  struct Case {
    std::uint32_t anisotropy;
    float reference;
    std::uint32_t expected;
  };
  // The comparison passes when the reference is less than or equal to the stored 0.25: 0.2 gives 1
  // and white, 0.3 gives 0 and black. Anisotropic filtering must not change either answer.
  for (const Case& c : {Case{0, 0.2f, kWhite}, Case{0, 0.3f, kBlack}, Case{4, 0.2f, kWhite}, Case{4, 0.3f, kBlack},
                        Case{16, 0.3f, kBlack}}) {
    SCOPED_TRACE(c.anisotropy);
    // An anisotropy of 0 in the table selects point filtering; the maximum is then set to 1 rather
    // than 0.
    device().setSamplerState(0, gpu::SAMP_MINFILTER, c.anisotropy ? gpu::TEXF_ANISOTROPIC : gpu::TEXF_POINT);
    device().setSamplerState(0, gpu::SAMP_MAXANISOTROPY, c.anisotropy ? c.anisotropy : 1);
    const float ref[4] = {c.reference, 0, 0, 0};
    device().setPixelShaderConstantF(0, ref, 1);
    drawQuad(-1, 1, 1, -1, kWhite);
    EXPECT_EQ(readBackBuffer().at(3, 3), c.expected) << c.reference;
  }
  device().setSamplerState(0, gpu::SAMP_MINFILTER, gpu::TEXF_POINT);
  device().setSamplerState(0, gpu::SAMP_MAXANISOTROPY, 1);
  program(kPassVertex, R"(
uniform sampler2D s0;
void main() { velOutput(vec4(texture(s0, vec2(0.5)).rrr, 1.0)); }
)");
  drawQuad(-1, 1, 1, -1, kWhite);
  // The low byte is blue, equal to red and green here because the program spreads the one depth
  // value. A depth of 0.25 times 255 is 63.75, which rounds to 64.
  EXPECT_NEAR(static_cast<int>(readBackBuffer().at(3, 3) & 0xFF), 64, 1);
  device().setTexture(0, gpu::TextureHandle{});
  device().release(back);
  device().release(depthSurface);
  device().release(depth);
}

TEST_F(GlResourcesTest, ADepthSurfaceAloneTakesTheDraws) {
  gpu::TextureHandle depth;
  ASSERT_EQ(device().createTexture(kWidth, kHeight, 1, gpu::USAGE_DEPTHSTENCIL, gpu::FMT_D24S8, gpu::POOL_DEFAULT,
                                   &depth),
            gpu::OK);
  gpu::SurfaceHandle depthSurface, back;
  ASSERT_EQ(device().getSurfaceLevel(depth, gpu::CUBEMAP_FACE_POSITIVE_X, 0, &depthSurface), gpu::OK);
  device().getBackBuffer(&back);
  device().setVertexDeclaration(testDeclaration());
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  device().setRenderState(gpu::RS_ZENABLE, 1);
  device().setRenderState(gpu::RS_ZWRITEENABLE, 1);
  device().setRenderState(gpu::RS_ZFUNC, gpu::CMP_LESSEQUAL);
  program(kPassVertex, kPassPixel);
  // A null handle takes the colour target away, leaving depth as the sole attachment. The clear
  // below still asks for the colour target and must succeed all the same.
  ASSERT_EQ(device().setRenderTarget(0, gpu::SurfaceHandle{}), gpu::OK);
  device().setDepthStencilSurface(depthSurface);
  ASSERT_EQ(device().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kRed, 1.0f, 0), gpu::OK);
  // The left half at 0.25, then a quad behind it over the whole target fills only the right half, at 0.75.
  drawQuad(-1, 1, 0, -1, kWhite, 0.25f);
  // On the left 0.75 is not less than or equal to 0.25, so the depth there stays; on the right it
  // passes against the cleared 1.0 and is written.
  drawQuad(-1, 1, 1, -1, kWhite, 0.75f);
  device().setDepthStencilSurface(gpu::SurfaceHandle{});

  device().setRenderTarget(0, back);
  // The second pass just shows the texture, so the depth test is switched off to let its quad
  // cover everything.
  device().setRenderState(gpu::RS_ZENABLE, 0);
  // The low byte of blue is 255, far from both 64 and 191, so a second pass that draws nothing
  // cannot pass the checks.
  device().clear(gpu::CLEAR_TARGET, kBlue, 1.0f, 0);
  device().setTexture(0, depth);
  // texelFetch reads the texel at the pixel's own coordinates with no filtering, so the edge
  // between the halves is not blended. The scene is the same in each row, so the direction in
  // which rows are counted does not matter.
  program(kPassVertex, R"(
uniform sampler2D s0;
void main() { velOutput(vec4(texelFetch(s0, ivec2(gl_FragCoord.xy), 0).rrr, 1.0)); }
)");
  drawQuad(-1, 1, 1, -1, kWhite);
  const Image image = readBackBuffer();
  // Rows near the top, middle and bottom show that the draws covered the full height. The right
  // half holds 0.75 times 255, or 191.25, read as 191.
  for (std::uint32_t y : {1u, kHeight / 2, kHeight - 2}) {
    EXPECT_NEAR(static_cast<int>(image.at(1, y) & 0xFF), 64, 1) << y;
    EXPECT_NEAR(static_cast<int>(image.at(kWidth - 2, y) & 0xFF), 191, 1) << y;
  }
  device().setTexture(0, gpu::TextureHandle{});
  device().release(back);
  device().release(depthSurface);
  device().release(depth);
}

TEST_F(GlResourcesTest, VertexProgramsReadTheVertexSamplers) {
  // The level is given explicitly through textureLod because a vertex program has no screen
  // derivatives to choose one from.
  program(R"(
layout(location = VEL_POSITION) in vec4 position;
uniform sampler2D vs1;
out vec4 vColor;
void main() { vColor = textureLod(vs1, vec2(0.5), 0.0); velOutputPosition(position); }
)",
          kPassPixel);
  gpu::TextureHandle texture;
  ASSERT_EQ(device().createTexture(1, 1, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &texture), gpu::OK);
  const std::uint32_t blue = kBlue;
  device().loadLevel(texture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, &blue, 4);
  device().setVertexDeclaration(testDeclaration());
  // Vertex samplers have their own range of slots: the program's vs1 is slot 1 counted from
  // kVertexSamplerBase, not pixel sampler 1.
  device().setTexture(gpu::kVertexSamplerBase + 1, texture);
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  // The quad is white and the program ignores that colour, so blue can come only from the texture.
  drawQuad(-1, 1, 1, -1, kWhite);
  EXPECT_TRUE(matches(readBackBuffer(), Image(kWidth, kHeight, kBlue), 0));
  device().release(texture);
}

TEST_F(GlResourcesTest, TwoTargetsTakeTheirOwnOutputs) {
  // One draw writes two different colours, so swapped outputs, or one output copied to both
  // targets, would fail the comparisons.
  program(kPassVertex, R"(
void main() { velOutput(vec4(1, 0, 0, 1)); velColor1 = vec4(0, 0, 1, 1); }
)");
  gpu::TextureHandle t0, t1;
  gpu::SurfaceHandle s0, s1;
  makeTargetTexture(kWidth, kHeight, &t0, &s0);
  makeTargetTexture(kWidth, kHeight, &t1, &s1);
  device().setRenderTarget(0, s0);
  device().setRenderTarget(1, s1);
  device().setVertexDeclaration(testDeclaration());
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  drawQuad(-1, 1, 1, -1, kWhite);
  EXPECT_TRUE(matches(read(s0), Image(kWidth, kHeight, kRed), 0));
  EXPECT_TRUE(matches(read(s1), Image(kWidth, kHeight, kBlue), 0));
  // The second target is detached before its surface is released.
  device().setRenderTarget(1, gpu::SurfaceHandle{});
  for (auto s : {s0, s1}) device().release(s);
  for (auto t : {t0, t1}) device().release(t);
}

TEST_F(GlResourcesTest, DynamicBuffersTakeDiscardAndNoOverwriteLocks) {
  gpu::BufferHandle dynamic;
  // Room for eight vertices: the upper quad goes into the first four and the lower quad into the
  // last four.
  ASSERT_EQ(device().createVertexBuffer(8 * sizeof(Vertex), gpu::USAGE_DYNAMIC | gpu::USAGE_WRITEONLY,
                                        gpu::POOL_DEFAULT, &dynamic),
            gpu::OK);
  const Vertex top[] = {{-1, 1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 0, 0}, {-1, 0, 0.5f, kRed, 0, 0},
                        {1, 0, 0.5f, kRed, 0, 0}};
  const Vertex bottom[] = {{-1, 0, 0.5f, kBlue, 0, 0}, {1, 0, 0.5f, kBlue, 0, 0}, {-1, -1, 0.5f, kBlue, 0, 0},
                           {1, -1, 0.5f, kBlue, 0, 0}};
  useColorProgram();
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  device().setStreamSource(0, dynamic, 0, sizeof(Vertex));
  device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
  void* p = nullptr;
  // Discard gives up the old contents, so the device need not wait for earlier draws that use
  // them.
  ASSERT_EQ(device().lock(dynamic, 0, sizeof top, &p, gpu::LOCK_DISCARD), gpu::OK);
  std::memcpy(p, top, sizeof top);
  device().unlock(dynamic);
  device().drawPrimitive(gpu::PT_TRIANGLESTRIP, 0, 2);
  // This lock promises to leave alone what earlier draws may still be reading. It keeps to that by
  // starting right after the first quad, at vertex 4, where the second draw also begins.
  ASSERT_EQ(device().lock(dynamic, sizeof top, sizeof bottom, &p, gpu::LOCK_NOOVERWRITE), gpu::OK);
  std::memcpy(p, bottom, sizeof bottom);
  device().unlock(dynamic);
  device().drawPrimitive(gpu::PT_TRIANGLESTRIP, 4, 2);
  // The red half must survive the second write, which shows that the lock kept the first four
  // vertices intact.
  EXPECT_TRUE(matches(readBackBuffer(), halves(kRed, kBlue), 0));
  device().release(dynamic);
}

// Gives the resident memory of this process on Linux, in the kernel's kB units, or -1 if the file
// cannot be opened or has no such line. For "VmRSS:   5120 kB" atol starts after the six-character
// label, skips the blanks and stops at the unit, giving 5120.
long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A dynamic write-only buffer takes memory, here and in the driver, only once
// it is used: drawn before any lock it draws nothing, and its first lock
// draws what was written.
TEST_F(GlResourcesTest, ADynamicWriteOnlyBufferTakesMemoryAtItsFirstUse) {
  constexpr std::uint32_t kBytes = 64u << 20;
  const long before = residentKiB();
  // A result of -1 ends the test here, as the later difference would mean nothing.
  ASSERT_GT(before, 0);
  gpu::BufferHandle unused, drawn, locked;
  for (gpu::BufferHandle* b : {&unused, &drawn, &locked})
    ASSERT_EQ(device().createVertexBuffer(kBytes, gpu::USAGE_DYNAMIC | gpu::USAGE_WRITEONLY, gpu::POOL_DEFAULT, b),
              gpu::OK);
  // The limit is 16384 KiB, while one buffer alone is 65536 KiB. Memory taken up front for even
  // one of the three would exceed it, with room left for the handles' own small cost.
  EXPECT_LT(residentKiB() - before, 16 * 1024);
  useColorProgram();
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
  device().setStreamSource(0, drawn, 0, sizeof(Vertex));
  device().drawPrimitive(gpu::PT_TRIANGLESTRIP, 0, 2);
  EXPECT_TRUE(matches(readBackBuffer(), Image(kWidth, kHeight, kBlack), 0));
  const Vertex quad[] = {{-1, 1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0},
                         {1, -1, 0.5f, kRed, 0, 0}};
  void* p = nullptr;
  // The first lock is deliberately not a discard and not at offset 0: the memory must be there for
  // any kind of first lock, and the data must land at vertex 4, where the draw starts.
  ASSERT_EQ(device().lock(locked, sizeof quad, sizeof quad, &p, gpu::LOCK_NOOVERWRITE), gpu::OK);
  std::memcpy(p, quad, sizeof quad);
  device().unlock(locked);
  device().setStreamSource(0, locked, 0, sizeof(Vertex));
  device().drawPrimitive(gpu::PT_TRIANGLESTRIP, 4, 2);
  EXPECT_TRUE(matches(readBackBuffer(), Image(kWidth, kHeight, kRed), 0));
  for (gpu::BufferHandle b : {unused, drawn, locked}) device().release(b);
}

// Half floats for the position, normalised shorts for the colour: the particle records' types.
TEST_F(GlResourcesTest, PackedAttributesDecodeAsTheirTypesSay) {
  program(R"(
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_TEXCOORD2) in vec4 shade;
out vec4 vColor;
void main() { vColor = shade; velOutputPosition(vec4(position.xy, 0.5, 1.0)); }
)",
          kPassPixel);
  // Sixteen bytes with no padding, so the colour begins at byte 8, as the declaration below says.
  struct Packed {
    std::uint16_t x, y, z, w;  // half floats
    std::int16_t r, g, b, a;   // normalised
  };
  // In a half float 0x3C00 is 1.0, and the top bit, 0x8000, makes it negative, which gives 0xBC00.
  constexpr std::uint16_t kMinusOne = 0xBC00, kOne = 0x3C00, kZero = 0;
  // Normalised shorts are divided by 32767, so 32767 becomes 1 and 16384 about 0.50002. Times 255
  // that is just above 127.5, hence blue 0x80 in the expected colour and a tolerance of 1 for
  // rounding.
  const Packed v[] = {{kMinusOne, kOne, kZero, kOne, 32767, 0, 16384, 32767},
                      {kOne, kOne, kZero, kOne, 32767, 0, 16384, 32767},
                      {kMinusOne, kMinusOne, kZero, kOne, 32767, 0, 16384, 32767},
                      {kOne, kMinusOne, kZero, kOne, 32767, 0, 16384, 32767}};
  const gpu::VertexElement elements[] = {{0, 0, gpu::DECLTYPE_FLOAT16_4, 0, gpu::DECLUSAGE_POSITION, 0},
                                         {0, 8, gpu::DECLTYPE_SHORT4N, 0, gpu::DECLUSAGE_TEXCOORD, 2},
                                         gpu::kDeclEnd};
  gpu::DeclarationHandle declaration;
  ASSERT_EQ(device().createVertexDeclaration(elements, &declaration), gpu::OK);
  device().setVertexDeclaration(declaration);
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  // The vertices come straight from the caller's memory, so no stream is bound; the stride has to
  // be passed with them.
  ASSERT_EQ(device().drawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(Packed)), gpu::OK);
  EXPECT_TRUE(matches(readBackBuffer(), Image(kWidth, kHeight, 0xFFFF0080), 1));
}

TEST_F(GlResourcesTest, AResetResizesTheBackBufferAndRestoresTheDefaults) {
  // Set away from the default first, so that reading CULL_CCW after the reset proves the state was
  // restored.
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  gpu::PresentParameters p = parameters();
  p.width = 16;
  p.height = 8;
  ASSERT_EQ(device().reset(p), gpu::OK);
  std::uint32_t cull = 0;
  device().getRenderState(gpu::RS_CULLMODE, &cull);
  EXPECT_EQ(cull, gpu::CULL_CCW);
  gpu::Viewport v{};
  device().getViewport(&v);
  EXPECT_EQ(v.width, 16u);
  EXPECT_EQ(v.height, 8u);
  device().clear(gpu::CLEAR_TARGET, kRed, 1.0f, 0);
  EXPECT_TRUE(matches(readBackBuffer(), Image(16, 8, kRed), 0));
  EXPECT_EQ(device().present(), gpu::OK);
  // A zero width makes the reset fail, and a failed reset leaves the device lost: present is
  // refused, and testCooperativeLevel reports that a reset is needed. A later reset with good
  // parameters brings it back.
  p.width = 0;
  EXPECT_NE(device().reset(p), gpu::OK);
  EXPECT_EQ(device().present(), gpu::ERR_DEVICELOST);
  EXPECT_EQ(device().testCooperativeLevel(), gpu::ERR_DEVICENOTRESET);
  // Asks the fixture for fresh parameters, since p still holds the zero width.
  ASSERT_EQ(device().reset(parameters()), gpu::OK);
  EXPECT_EQ(device().present(), gpu::OK);
}

// Corrupt geometry must not make the driver read past a buffer.
TEST_F(GlResourcesTest, DrawsPastTheirBuffersAreRefused) {
  const Vertex vertices[] = {{-1, 1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0},
                             {1, -1, 0.5f, kRed, 0, 0}};
  // The first six indices stay within the four vertices; the last triangle holds a 9, which does
  // not.
  const std::uint16_t indices[] = {0, 1, 2, 2, 1, 3, 0, 1, 9};
  gpu::BufferHandle vb = buffer(vertices, sizeof vertices);
  gpu::BufferHandle ib = buffer(indices, sizeof indices, true);
  useColorProgram();
  device().setIndices(ib);
  // The draw is kept as a function so that the loop can bind the stream at the case's offset
  // before running it.
  struct Case {
    const char* name;
    std::uint32_t streamOffset;
    std::function<gpu::Result(gpu::Device&)> draw;
    gpu::Result expected;
  };
  // A strip of two triangles reads four vertices, all there are: starting at 1, or moving the
  // stream by one vertex, needs a fifth. With indices 0 to 3, a base of 1 reaches vertex 4 and a
  // base of -1 reaches vertex -1. The valid draws show that the checks do not refuse too much.
  const Case cases[] = {
      {"the whole buffer", 0, [](gpu::Device& d) { return d.drawPrimitive(gpu::PT_TRIANGLESTRIP, 0, 2); }, gpu::OK},
      {"one vertex past the end", 0, [](gpu::Device& d) { return d.drawPrimitive(gpu::PT_TRIANGLESTRIP, 1, 2); },
       gpu::ERR_INVALIDCALL},
      {"a stream offset past one vertex", sizeof(Vertex),
       [](gpu::Device& d) { return d.drawPrimitive(gpu::PT_TRIANGLESTRIP, 0, 2); }, gpu::ERR_INVALIDCALL},
      {"indices in range", 0,
       [](gpu::Device& d) { return d.drawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 0, 4, 0, 2); }, gpu::OK},
      {"an index past the vertices", 0,
       [](gpu::Device& d) { return d.drawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 0, 4, 6, 1); },
       gpu::ERR_INVALIDCALL},
      {"a base vertex moving indices past the end", 0,
       [](gpu::Device& d) { return d.drawIndexedPrimitive(gpu::PT_TRIANGLELIST, 1, 0, 4, 0, 2); },
       gpu::ERR_INVALIDCALL},
      {"a base vertex moving indices below the start", 0,
       [](gpu::Device& d) { return d.drawIndexedPrimitive(gpu::PT_TRIANGLELIST, -1, 0, 4, 0, 2); },
       gpu::ERR_INVALIDCALL},
      {"vertices of the caller's smaller than the declaration", 0,
       [&vertices](gpu::Device& d) { return d.drawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, vertices, 12); },
       gpu::ERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    // Bound again for each case because the offset differs; the index buffer stays as set above.
    device().setStreamSource(0, vb, c.streamOffset, sizeof(Vertex));
    EXPECT_EQ(c.draw(device()), c.expected) << c.name;
  }
}

}  // namespace
