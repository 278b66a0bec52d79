/*
 * Drives the GL device through its public interface and checks the pixels or result codes that
 * come back. Drawing tests clear or fill the back buffer, set state and programs, draw, and
 * compare the read-back image, mostly with tolerance 0. Other tests cover refused calls, handle
 * lifetimes, adapter queries, context loss and occlusion queries. Each test gets its own device
 * from the fixture, so render state set in one does not reach the next, while handles made inside
 * a test are mostly released by it.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/log/log_tracer.h"
#include "platform/gpu/device.h"
#include "platform/gpu/testing/gpu_fixture.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

namespace gpu = platform::gpu;
using gpu::testing::Image;

using Vertex = gpu::testing::TestVertex;

constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// The class name is also the gtest suite name, and so the start of the PNG names that the first
// test looks for.
class GlDeviceTest : public gpu::testing::GpuTest {};

TEST_F(GlDeviceTest, AFailedComparisonLeavesTheImagesAsPng) {
  Image actual(4, 2, kRed), expected(4, 2, kRed);
  // Each channel gets a different byte, so a mix-up of channel order in the PNG would show in the
  // checks below.
  actual.at(3, 1) = 0x80123456;
  ::testing::AssertionResult r = matches(actual, expected, 2);
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("1 pixels differ; first at (3, 1): 0x80123456"), std::string::npos)
      << r.message();
  const std::string base = "GlDeviceTest.AFailedComparisonLeavesTheImagesAsPng";
  int w = 0, h = 0, channels = 0;
  // The last argument asks for four channels per pixel, so the offsets below hold whatever the
  // file stores.
  unsigned char* rgba = stbi_load((base + ".actual.png").c_str(), &w, &h, &channels, 4);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  // Pixel (3, 1) of an image 4 wide is number 7, so its bytes start at 28.
  const unsigned char* last = rgba + (1 * 4 + 3) * 4;
  EXPECT_EQ(last[0], 0x12);
  EXPECT_EQ(last[1], 0x34);
  EXPECT_EQ(last[2], 0x56);
  EXPECT_EQ(last[3], 0x80);
  EXPECT_EQ(rgba[0], 0xFF);  // red first
  stbi_image_free(rgba);
  // remove() returns 0 only when it deleted a file, so this cleans up and also proves that all
  // three images were written.
  for (const char* kind : {".actual.png", ".expected.png", ".diff.png"})
    EXPECT_EQ(std::remove((base + kind).c_str()), 0) << kind;
}

TEST_F(GlDeviceTest, ClearFillsTheBackBuffer) {
  ASSERT_EQ(device().clear(gpu::CLEAR_TARGET, 0xFF336699, 1.0f, 0), gpu::OK);
  EXPECT_TRUE(matches(readBackBuffer(), Image(kWidth, kHeight, 0xFF336699), 0));
}

TEST_F(GlDeviceTest, ClearStaysInsideTheViewport) {
  // This clear covers the whole target; the red one after the viewport change may reach only rows
  // 0 to 15, leaving black below.
  device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
  device().setViewport({0, 0, kWidth, kHeight / 2, 0.0f, 1.0f});
  device().clear(gpu::CLEAR_TARGET, kRed, 1.0f, 0);
  EXPECT_TRUE(matches(readBackBuffer(), halves(kRed, kBlack), 0));
}

// Top row first everywhere: clip-space y = +1 lands on row 0 of a target, and
// v = 0 samples row 0 of a texture.
TEST_F(GlDeviceTest, AQuadRedOnTopReadsRedOnTopAfterATripThroughATexture) {
  gpu::TextureHandle texture;
  gpu::SurfaceHandle target;
  makeTargetTexture(kWidth, kHeight, &texture, &target);
  gpu::SurfaceHandle back;
  // The back buffer's handle is kept so that it can be made the render target again after drawing
  // into the texture.
  device().getBackBuffer(&back);

  device().setRenderTarget(0, target);
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  useColorProgram();
  // The two quads meet at y = 0, which is the border between rows 15 and 16, so each fills exactly
  // one half.
  drawQuad(-1, 1, 1, 0, kRed);
  drawQuad(-1, 0, 1, -1, kBlue);
  EXPECT_TRUE(matches(read(target), halves(kRed, kBlue), 0));

  // The texture stops being the render target before it is sampled.
  device().setRenderTarget(0, back);
  useTextureProgram(texture);
  // White is never seen: the texture program outputs only the texel, so the halves must come from
  // the texture.
  drawQuad(-1, 1, 1, -1, kWhite);
  EXPECT_TRUE(matches(readBackBuffer(), halves(kRed, kBlue), 0));

  device().release(back);
  device().release(target);
  device().release(texture);
}

TEST_F(GlDeviceTest, ViewportsAndScissorsCountFromTheTop) {
  device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  useColorProgram();
  // The quad spans the whole of clip space, so the viewport alone confines it to the upper half.
  device().setViewport({0, 0, kWidth, kHeight / 2, 0.0f, 1.0f});
  drawQuad(-1, 1, 1, -1, kRed);
  device().setViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
  device().setRenderState(gpu::RS_SCISSORTESTENABLE, 1);
  // The rectangle starts at row 16, so the full-size blue quad must leave the red rows above
  // untouched. Counting from the bottom would cover the red instead.
  device().setScissorRect({0, static_cast<std::int32_t>(kHeight / 2), static_cast<std::int32_t>(kWidth),
                           static_cast<std::int32_t>(kHeight)});
  drawQuad(-1, 1, 1, -1, kBlue);
  EXPECT_TRUE(matches(readBackBuffer(), halves(kRed, kBlue), 0));
}

// Winding as seen on the finished image: clockwise is the front, as the
// renderer's data expects.
TEST_F(GlDeviceTest, CullModesRemoveTheWindingTheyName) {
  // Upper-left, upper-right, lower-left runs clockwise on the image.
  const Vertex clockwise[] = {{-1, 1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0}};
  // The same corners with the last two swapped, which reverses the winding but covers the same
  // pixels.
  const Vertex counter[] = {{-1, 1, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 0, 0}};
  struct Case {
    std::uint32_t cull;
    const Vertex* triangle;
    bool drawn;
  };
  // Each cull mode meets both windings, so a mode that removes everything or nothing fails as
  // surely as one with the directions swapped.
  const Case cases[] = {
      {gpu::CULL_NONE, clockwise, true}, {gpu::CULL_NONE, counter, true}, {gpu::CULL_CW, clockwise, false},
      {gpu::CULL_CW, counter, true},     {gpu::CULL_CCW, clockwise, true}, {gpu::CULL_CCW, counter, false},
  };
  useColorProgram();
  for (const Case& c : cases) {
    device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
    device().setRenderState(gpu::RS_CULLMODE, c.cull);
    device().drawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, c.triangle, sizeof(Vertex));
    Image image = readBackBuffer();
    // Pixel (2, 2) lies well inside the triangle, which covers the upper-left half of the image,
    // so edge rules do not matter.
    EXPECT_EQ(image.at(2, 2), c.drawn ? kRed : kBlack)
        << "cull " << c.cull << (c.triangle == clockwise ? " clockwise" : " counter-clockwise");
  }
}

TEST_F(GlDeviceTest, ConstantsKeepTheirValuesAcrossProgramChanges) {
  constexpr const char* kConstantPixel = R"(
void main() { velOutput(psC[5]); }
)";
  gpu::ShaderHandle ps;
  ASSERT_EQ(device().createPixelShader(kConstantPixel, &ps), gpu::OK);
  const float green[4] = {0, 1, 0, 1};
  // The constant is set before the program that reads it is bound, and a draw with another program
  // comes in between.
  device().setPixelShaderConstantF(5, green, 1);
  useColorProgram();
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  drawQuad(-1, 1, 1, -1, kRed);
  device().setPixelShader(ps);
  // The vertices are red, so a green result can come only from constant 5.
  drawQuad(-1, 1, 1, -1, kRed);
  EXPECT_TRUE(matches(readBackBuffer(), Image(kWidth, kHeight, 0xFF00FF00), 0));
}

// Checking a pair at creation changes nothing about drawing with it, before
// or after its first draw; a pair that does not link is refused by the check
// and draws nothing.
TEST_F(GlDeviceTest, ACheckedPairDrawsAsAnUncheckedOne) {
  // The vertex program writes vColor as a vec4.
  constexpr const char* kUnfedPixel = "in vec3 vColor;\nvoid main() { velOutput(vec4(vColor, 1.0)); }\n";
  gpu::ShaderHandle vs, ps, unfed;
  makeProgram(gpu::testing::kTestVertexProgram, gpu::testing::kTestColorProgram, &vs, &ps);
  // The body compiles by itself, so creation succeeds; the vec3 input clashes with the vec4 output
  // only when the two programs are linked.
  ASSERT_EQ(device().createPixelShader(kUnfedPixel, &unfed), gpu::OK);
  device().setVertexDeclaration(testDeclaration());
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  // Round 0 checks the pair before its first draw and the later rounds after it. Repeating also
  // shows that a refused pair stays refused and does not spoil the good one.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(device().linkShaders(vs, ps), gpu::OK);
    EXPECT_EQ(device().linkShaders(vs, unfed), gpu::ERR_INVALIDCALL);
    // Black is the colour the refused pair has to leave, since its triangle is blue.
    device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
    device().setVertexShader(vs);
    device().setPixelShader(unfed);
    const Vertex v[] = {{-1, 1, 0.5f, kBlue, 0, 0}, {1, 1, 0.5f, kBlue, 1, 0}, {-1, -1, 0.5f, kBlue, 0, 1}};
    device().drawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, v, sizeof(Vertex));
    EXPECT_TRUE(matches(readBackBuffer(), Image(kWidth, kHeight, kBlack), 0));
    // Only the pixel program is changed, so the draw must recover from the refused pair with the
    // same vertex program still bound.
    device().setPixelShader(ps);
    drawQuad(-1, 1, 1, -1, round == 1 ? kRed : kWhite);
    EXPECT_TRUE(matches(readBackBuffer(), Image(kWidth, kHeight, round == 1 ? kRed : kWhite), 0));
  }
}

TEST_F(GlDeviceTest, AlphaTestDiscardsByTheRoundedAlpha) {
  struct Case {
    std::uint32_t func, ref, alpha;
    bool drawn;
  };
  // The cases sit at the boundaries: with reference 128, alpha 127 passes LESS and 128 does not.
  // NEVER and ALWAYS get alphas at the opposite extremes, so that alpha cannot explain the result.
  const Case cases[] = {{gpu::CMP_GREATER, 0, 0, false},   {gpu::CMP_GREATER, 0, 1, true},
                        {gpu::CMP_LESS, 128, 127, true},   {gpu::CMP_LESS, 128, 128, false},
                        {gpu::CMP_EQUAL, 200, 200, true},  {gpu::CMP_NEVER, 0, 255, false},
                        {gpu::CMP_ALWAYS, 255, 0, true}};
  useColorProgram();
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  device().setRenderState(gpu::RS_ALPHATESTENABLE, 1);
  for (const Case& c : cases) {
    device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
    device().setRenderState(gpu::RS_ALPHAFUNC, c.func);
    device().setRenderState(gpu::RS_ALPHAREF, c.ref);
    // Alpha goes in the top byte over white: 127 gives 0x7FFFFFFF.
    drawQuad(-1, 1, 1, -1, c.alpha << 24 | 0x00FFFFFF);
    // The stored alpha is masked off; white against the black clear is enough to tell whether the
    // pixel was drawn.
    EXPECT_EQ(readBackBuffer().at(4, 4) & 0xFFFFFF, c.drawn ? 0xFFFFFFu : 0u)
        << "func " << c.func << " ref " << c.ref << " alpha " << c.alpha;
  }
}

TEST_F(GlDeviceTest, AStaleTextureHandleBindsNothing) {
  gpu::TextureHandle texture;
  ASSERT_EQ(device().createTexture(1, 1, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &texture), gpu::OK);
  std::uint32_t white = kWhite;
  device().loadLevel(texture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, &white, 4);
  device().release(texture);
  // Created right after the release, when storage of the old texture could be reused; its handle
  // must still have a different value.
  gpu::TextureHandle other;
  ASSERT_EQ(device().createTexture(1, 1, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &other), gpu::OK);
  std::uint32_t red = kRed;
  device().loadLevel(other, gpu::CUBEMAP_FACE_POSITIVE_X, 0, &red, 4);
  EXPECT_NE(other.value, texture.value);

  device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  // The released handle is bound on purpose. White would mean that the old texture is still
  // reachable, red that the handle now leads to the new one.
  useTextureProgram(texture);
  drawQuad(-1, 1, 1, -1, kWhite);
  // An unbound sampler reads (0, 0, 0, 1).
  EXPECT_EQ(readBackBuffer().at(0, 0), kBlack);
  gpu::SurfaceDesc desc;
  EXPECT_EQ(device().getLevelDesc(texture, 0, &desc), gpu::ERR_INVALIDCALL);
  device().release(other);
}

TEST_F(GlDeviceTest, ATextureLivesUntilItsLastReference) {
  gpu::TextureHandle texture;
  ASSERT_EQ(device().createTexture(4, 4, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8, gpu::POOL_DEFAULT, &texture),
            gpu::OK);
  // Creation gives one reference and this adds a second, so the first release leaves the texture
  // alive and the second ends it.
  device().addRef(texture);
  device().release(texture);
  gpu::SurfaceDesc desc;
  EXPECT_EQ(device().getLevelDesc(texture, 0, &desc), gpu::OK);
  // A live texture in the default pool blocks a reset; once the last reference is gone the same
  // call succeeds.
  EXPECT_EQ(device().reset(parameters()), gpu::ERR_INVALIDCALL);
  device().release(texture);
  EXPECT_EQ(device().getLevelDesc(texture, 0, &desc), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device().reset(parameters()), gpu::OK);
}

TEST_F(GlDeviceTest, MalformedCallsAreRefused) {
  gpu::BufferHandle buffer;
  ASSERT_EQ(device().createVertexBuffer(64, 0, gpu::POOL_MANAGED, &buffer), gpu::OK);
  void* data = nullptr;
  // The range would end at byte 68 of a 64-byte buffer.
  EXPECT_EQ(device().lock(buffer, 60, 8, &data, 0), gpu::ERR_INVALIDCALL);
  // An offset past the end is refused even with size 0.
  EXPECT_EQ(device().lock(buffer, 65, 0, &data, 0), gpu::ERR_INVALIDCALL);
  ASSERT_EQ(device().lock(buffer, 0, 0, &data, 0), gpu::OK);
  // A buffer that is already locked cannot be locked again, and below a second unlock is refused
  // in the same way.
  EXPECT_EQ(device().lock(buffer, 0, 0, &data, 0), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device().unlock(buffer), gpu::OK);
  EXPECT_EQ(device().unlock(buffer), gpu::ERR_INVALIDCALL);
  device().release(buffer);

  const float f[4] = {};
  // The start, 255, is not the problem by itself: two registers from there would also need
  // register 256.
  EXPECT_EQ(device().setVertexShaderConstantF(255, f, 2), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device().setPixelShaderConstantF(224, f, 1), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device().setSamplerState(16, gpu::SAMP_MINFILTER, 1), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device().setSamplerState(261, gpu::SAMP_MINFILTER, 1), gpu::ERR_INVALIDCALL);

  // Each of these declarations has a single bad field, namely type 99, usage 4 or stream 16, so
  // each refusal can be traced to that field.
  const gpu::VertexElement badType[] = {{0, 0, 99, 0, gpu::DECLUSAGE_POSITION, 0}, gpu::kDeclEnd};
  const gpu::VertexElement badUsage[] = {{0, 0, gpu::DECLTYPE_FLOAT3, 0, 4, 0}, gpu::kDeclEnd};
  const gpu::VertexElement badStream[] = {{16, 0, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_POSITION, 0},
                                          gpu::kDeclEnd};
  gpu::DeclarationHandle d;
  for (const gpu::VertexElement* e : {badType, badUsage, badStream})
    EXPECT_EQ(device().createVertexDeclaration(e, &d), gpu::ERR_INVALIDCALL);

  gpu::TextureHandle t;
  EXPECT_EQ(device().createTexture(0, 4, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &t), gpu::ERR_INVALIDCALL);
  // The same usage is accepted in the default pool by other tests, so the managed pool is what
  // gets it refused.
  EXPECT_EQ(device().createTexture(4, 4, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &t),
            gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device().createTexture(4, 4, 1, 0, gpu::FMT_UNKNOWN, gpu::POOL_MANAGED, &t), gpu::ERR_INVALIDCALL);
  ASSERT_EQ(device().createTexture(8, 8, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &t), gpu::OK);
  std::uint32_t pixels[64] = {};
  // A row of 8 pixels needs 32 bytes, so a pitch of 16 is too small. The next two calls use the
  // right pitch but name a level or a face that this texture does not have.
  EXPECT_EQ(device().loadLevel(t, gpu::CUBEMAP_FACE_POSITIVE_X, 0, pixels, 16), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device().loadLevel(t, gpu::CUBEMAP_FACE_POSITIVE_X, 1, pixels, 32), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device().loadLevel(t, gpu::CUBEMAP_FACE_NEGATIVE_X, 0, pixels, 32), gpu::ERR_INVALIDCALL);
  device().release(t);

  gpu::ShaderHandle s;
  EXPECT_EQ(device().createPixelShader("void main() { this is not glsl }", &s), gpu::ERR_INVALIDCALL);

  gpu::BufferHandle huge;
  // A size the interface can express but that cannot be provided reports lack of memory, not an
  // invalid call.
  EXPECT_EQ(device().createVertexBuffer(0xFFFFFFFF, 0, gpu::POOL_MANAGED, &huge), gpu::ERR_OUTOFVIDEOMEMORY);
  gpu::SurfaceHandle plain;
  EXPECT_EQ(device().createOffscreenPlainSurface(0x10000, 4, gpu::FMT_A8R8G8B8, gpu::POOL_SYSTEMMEM, &plain),
            gpu::ERR_INVALIDCALL);
}

// The one flip of a frame: the window shows the back buffer's top row at its top,
// which in GL's own reckoning of the window is its last row.
TEST_F(GlDeviceTest, PresentFlipsTheImageOnceOntoTheWindow) {
  useColorProgram();
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  drawQuad(-1, 1, 1, 0, kRed);
  drawQuad(-1, 0, 1, -1, kBlue);
  ASSERT_EQ(device().present(), gpu::OK);
  std::uint32_t bottomRow = 0, topRow = 0;
  // Framebuffer 0 is the window itself. It is read with plain GL because the device's own
  // read-back returns the back buffer, not what present() put in the window.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // This format and type pack a pixel as 0xAARRGGBB in one integer, so it compares directly with
  // the colour constants. GL counts rows from the bottom, so y = 0 is the lowest row.
  glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &bottomRow);
  glReadPixels(0, kHeight - 1, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &topRow);
  EXPECT_EQ(topRow, kRed);
  EXPECT_EQ(bottomRow, kBlue);
}

TEST_F(GlDeviceTest, TheAdapterShowsItsModesAndFormats) {
  // A second system beside the fixture's; the queries below need no device made from it.
  std::unique_ptr<gpu::System> system = gpu::createGlSystem();
  // The offscreen display has no sizes, so it shows no mode; a real one shows only modes with sizes.
  gpu::DisplayMode desktop{};
  gpu::Result r = system->getAdapterDisplayMode(&desktop);
  EXPECT_TRUE(r == gpu::ERR_NOTAVAILABLE || (r == gpu::OK && desktop.width > 0 && desktop.height > 0));
  std::uint32_t modes = system->getAdapterModeCount(gpu::FMT_X8R8G8B8);
  gpu::DisplayMode mode{};
  for (std::uint32_t i = 0; i < modes; ++i) {
    ASSERT_EQ(system->enumAdapterModes(gpu::FMT_X8R8G8B8, i, &mode), gpu::OK);
    EXPECT_GT(mode.width * mode.height, 0u);
  }
  // Valid indices run from 0 to modes - 1, so this is one past the end. With no modes the loop is
  // skipped and index 0 must be refused.
  EXPECT_EQ(system->enumAdapterModes(gpu::FMT_X8R8G8B8, modes, &mode), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(system->getAdapterModeCount(gpu::FMT_R5G6B5), 0u);
  struct Case {
    std::uint32_t usage;
    gpu::ResourceType type;
    gpu::Format format;
    gpu::Result expected;
  };
  // The refusals pair a known format with the wrong use: a depth format or a compressed one as a
  // colour target. INTZ is the depth format that must work as a texture.
  const Case cases[] = {
      {gpu::USAGE_RENDERTARGET, gpu::RTYPE_SURFACE, gpu::FMT_A8R8G8B8, gpu::OK},
      {gpu::USAGE_DEPTHSTENCIL, gpu::RTYPE_SURFACE, gpu::FMT_D24S8, gpu::OK},
      {gpu::USAGE_DEPTHSTENCIL, gpu::RTYPE_TEXTURE, gpu::FMT_INTZ, gpu::OK},
      {gpu::USAGE_RENDERTARGET, gpu::RTYPE_SURFACE, gpu::FMT_D24S8, gpu::ERR_NOTAVAILABLE},
      {gpu::USAGE_RENDERTARGET, gpu::RTYPE_TEXTURE, gpu::FMT_DXT1, gpu::ERR_NOTAVAILABLE},
      {0, gpu::RTYPE_TEXTURE, gpu::FMT_DXT5, gpu::OK},
      {0, gpu::RTYPE_TEXTURE, gpu::FMT_UNKNOWN, gpu::ERR_NOTAVAILABLE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(system->checkDeviceFormat(gpu::FMT_X8R8G8B8, c.usage, c.type, c.format), c.expected) << c.format;
  EXPECT_EQ(system->checkDeviceType(gpu::FMT_X8R8G8B8, gpu::FMT_A8R8G8B8, false), gpu::OK);
  EXPECT_EQ(system->checkDepthStencilMatch(gpu::FMT_X8R8G8B8, gpu::FMT_A8R8G8B8, gpu::FMT_D24S8), gpu::OK);
  // The depth format is fine, as the line above shows; what is refused is D24S8 in the place of
  // the colour target.
  EXPECT_EQ(system->checkDepthStencilMatch(gpu::FMT_X8R8G8B8, gpu::FMT_D24S8, gpu::FMT_D24S8),
            gpu::ERR_NOTAVAILABLE);
}

// Joins the text of each record it receives into one string, so a test can search for a message
// wherever it falls. It receives records only between registration and unregistration.
struct Captured : vel::LogTracer {
  std::string text;
  void trace(const vel::LogRecord& r) override { text += r.text; }
};

TEST_F(GlDeviceTest, ADeviceWithoutAWindowIsRefusedWithItsReason) {
  Captured log;
  vel::registerLogTracer(&log);
  std::unique_ptr<gpu::System> system = gpu::createGlSystem();
  // A copy, so that clearing the window leaves the fixture's own parameters intact.
  gpu::PresentParameters p = parameters();
  p.window = 0;
  std::unique_ptr<gpu::Device> other;
  EXPECT_EQ(system->createDevice(gpu::kCreateHardwareVertexProcessing, p, &other), gpu::ERR_NOTAVAILABLE);
  EXPECT_EQ(other, nullptr);
  // The tracer is a local object, so it must be unregistered before it goes out of scope. The
  // checks above are EXPECTs, which do not return early and skip this line.
  vel::unregisterLogTracer(&log);
  EXPECT_NE(log.text.find("no graphics device: no window to draw in"), std::string::npos) << log.text;
}

TEST_F(GlDeviceTest, MipChainOfZeroLevelsIsWhole) {
  gpu::TextureHandle t;
  ASSERT_EQ(device().createTexture(8, 2, 0, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &t), gpu::OK);
  // Each side halves down to 1 and stays there: 8x2, 4x1, 2x1, 1x1, which makes four levels with
  // the last at index 3.
  EXPECT_EQ(device().getLevelCount(t), 4u);
  gpu::SurfaceDesc desc;
  ASSERT_EQ(device().getLevelDesc(t, 3, &desc), gpu::OK);
  EXPECT_EQ(desc.width, 1u);
  EXPECT_EQ(desc.height, 1u);
  device().release(t);
}

// A lost context is replaced; the managed texture and buffer and the programs
// come back by themselves, the default pool has to be released and remade.
TEST_F(GlDeviceTest, AProvokedContextLossRedrawsATexturedQuadIdentically) {
  gpu::TextureHandle texture;
  ASSERT_EQ(device().createTexture(2, 2, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &texture), gpu::OK);
  // Four different texels, red and blue above green and white, so that a flipped or shifted redraw
  // would not match. Two 4-byte pixels per row give the pitch of 8.
  const std::uint32_t checker[4] = {kRed, kBlue, 0xFF00FF00, kWhite};
  ASSERT_EQ(device().loadLevel(texture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, checker, 8), gpu::OK);
  const Vertex v[] = {{-1, 1, 0.5f, kWhite, 0, 0},
                      {1, 1, 0.5f, kWhite, 1, 0},
                      {-1, -1, 0.5f, kWhite, 0, 1},
                      {1, -1, 0.5f, kWhite, 1, 1}};
  gpu::BufferHandle managed, dynamic;
  ASSERT_EQ(device().createVertexBuffer(sizeof v, gpu::USAGE_WRITEONLY, gpu::POOL_MANAGED, &managed), gpu::OK);
  // This buffer is never drawn; it is there to hold up the reset until it is released.
  ASSERT_EQ(device().createVertexBuffer(sizeof v, gpu::USAGE_DYNAMIC, gpu::POOL_DEFAULT, &dynamic), gpu::OK);
  void* data = nullptr;
  ASSERT_EQ(device().lock(managed, 0, 0, &data, 0), gpu::OK);
  std::memcpy(data, v, sizeof v);
  device().unlock(managed);

  // Render state, programs, texture and stream are set again on each call, so the draw after the
  // reset does not rely on bindings made before it.
  auto draw = [&] {
    device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
    device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
    useTextureProgram(texture);
    device().setStreamSource(0, managed, 0, sizeof(Vertex));
    EXPECT_EQ(device().drawPrimitive(gpu::PT_TRIANGLESTRIP, 0, 2), gpu::OK);
    return readBackBuffer();
  };
  Image before = draw();
  // Opposite corners are checked first, so that the later comparison is against a picture known to
  // show the texture.
  EXPECT_EQ(before.at(0, 0), kRed);
  EXPECT_EQ(before.at(kWidth - 1, kHeight - 1), kWhite);
  ASSERT_EQ(device().present(), gpu::OK);

  device().provokeContextLoss();
  EXPECT_EQ(device().present(), gpu::ERR_DEVICELOST);
  // The loss is reported again, not just once, until a reset succeeds.
  EXPECT_EQ(device().present(), gpu::ERR_DEVICELOST);
  EXPECT_EQ(device().testCooperativeLevel(), gpu::ERR_DEVICENOTRESET);
  // Refused because the default-pool buffer is still alive; the managed buffer and texture need
  // not be released.
  EXPECT_EQ(device().reset(parameters()), gpu::ERR_INVALIDCALL);
  device().release(dynamic);
  ASSERT_EQ(device().reset(parameters()), gpu::OK);
  EXPECT_EQ(device().testCooperativeLevel(), gpu::OK);

  // The texture and buffer are not loaded again, so an exact match proves that their contents were
  // restored.
  EXPECT_TRUE(matches(draw(), before, 0));
  EXPECT_EQ(device().present(), gpu::OK);
  device().release(managed);
  device().release(texture);
}

// A shared level is made again from the caller's rows, a copied one from the copy.
TEST_F(GlDeviceTest, AfterALossASharedLevelComesFromTheCallersRows) {
  // Both arrays start red and turn blue after loading, so the colour drawn after the loss tells
  // which memory the level was rebuilt from.
  std::uint32_t shared[4] = {kRed, kRed, kRed, kRed};
  std::uint32_t copied[4] = {kRed, kRed, kRed, kRed};
  gpu::TextureHandle a, b;
  ASSERT_EQ(device().createTexture(2, 2, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &a), gpu::OK);
  ASSERT_EQ(device().createTexture(2, 2, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &b), gpu::OK);
  // The device goes back to these rows after a loss, so the array has to outlive the texture's
  // use; here it lives until the test ends.
  ASSERT_EQ(device().loadLevelShared(a, gpu::CUBEMAP_FACE_POSITIVE_X, 0, shared, 8), gpu::OK);
  ASSERT_EQ(device().loadLevel(b, gpu::CUBEMAP_FACE_POSITIVE_X, 0, copied, 8), gpu::OK);
  for (std::uint32_t& p : shared) p = kBlue;
  for (std::uint32_t& p : copied) p = kBlue;
  device().provokeContextLoss();
  EXPECT_EQ(device().present(), gpu::ERR_DEVICELOST);
  ASSERT_EQ(device().reset(parameters()), gpu::OK);
  auto drawn = [&](gpu::TextureHandle t) {
    device().clear(gpu::CLEAR_TARGET, kBlack, 1.0f, 0);
    useTextureProgram(t);
    device().beginScene();
    drawQuad(-1, 1, 1, -1, kWhite);
    device().endScene();
    // All texels of a texture have one colour, so a single pixel from the middle is enough.
    return readBackBuffer().at(kWidth / 2, kHeight / 2);
  };
  EXPECT_EQ(drawn(a), kBlue);
  EXPECT_EQ(drawn(b), kRed);
  device().release(a);
  device().release(b);
}

TEST_F(GlDeviceTest, OcclusionQueryCountsThePixelsThatPassed) {
  gpu::QueryHandle q;
  ASSERT_EQ(device().createQuery(gpu::QUERYTYPE_OCCLUSION, &q), gpu::OK);
  useColorProgram();
  device().setRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  device().issueQuery(q, gpu::ISSUE_BEGIN);
  drawQuad(-1, 1, 0, 0, kRed);  // the upper-left quarter
  device().issueQuery(q, gpu::ISSUE_END);
  std::uint32_t samples = 0;
  gpu::Result r = gpu::NOT_READY;
  // At most 2000 tries with a pause of 1 ms, so a query that never finishes fails the assertion
  // below instead of hanging the test.
  for (int i = 0; i < 2000 && r == gpu::NOT_READY; ++i) {
    r = device().getQueryData(q, &samples, 4, gpu::kGetDataFlush);
    if (r == gpu::NOT_READY) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(r, gpu::OK);
  // A quarter of 32x32 is 256 pixels. The exact count also shows that the edge shared by the
  // quad's two triangles is not counted twice.
  EXPECT_EQ(samples, kWidth * kHeight / 4);
  // A waiting read answers in one call.
  device().issueQuery(q, gpu::ISSUE_BEGIN);
  drawQuad(-1, 1, 1, -1, kRed);
  device().issueQuery(q, gpu::ISSUE_END);
  samples = 0;
  EXPECT_EQ(device().getQueryData(q, &samples, 4, gpu::kGetDataWait), gpu::OK);
  // The second use starts counting from zero: 1024, not 1024 plus the earlier 256.
  EXPECT_EQ(samples, kWidth * kHeight);
  device().release(q);
}

}  // namespace
