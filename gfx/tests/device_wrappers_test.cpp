/*
 * Tests the thin functions between the renderer and the GPU device: shader constants, textures,
 * shader pairs, vertex declarations and the start and end of a frame. The first test runs with no
 * render device at all; the others use a fixture that builds one on a recording system and
 * compares the logged calls. The device is reached through a singleton, so the fixture destroys it
 * after a test and leaves none behind for the first case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/ornp/hdl_end_frame.h"
#include "gfx/device/device_wrappers.h"
#include "gfx/device/frame.h"
#include "gfx/device/render_device.h"
#include "gfx/state/render_state.h"
#include "platform/gpu/recording_device.h"

namespace gfx::win32 {
namespace {

namespace gpu = platform::gpu;

TEST(DeviceWrappersTest, WithoutADeviceNothingIsCalled) {
  const float f[4] = {};
  EXPECT_EQ(setVertexShaderConstantsF(0, f, 1), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(setTexture(0, {}), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(gfx::setVertexDeclaration({}), gpu::ERR_INVALIDCALL);
  ShaderPair pair;
  // Five bytes leave one after the four-byte header, so it is the absent device and not the length
  // that causes the refusal.
  EXPECT_FALSE(createShaderPair(&pair, "abcdx", 5, "abcdx", 5));
  gfx::beginFrame();
  gfx::endFrame();
}

class DeviceWrappersDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cstl::Singleton<system::RenderDevice>::create(std::make_unique<gpu::RecordingSystem>()));
    ASSERT_TRUE(system::RenderDevice::get()->create({1, 64, 48, 0.0f, 32, 1, 1, 0}));
    // Creating the device may log calls of its own; clearing them lets the tests compare the log
    // from its first entry.
    fake().clearCalls();
  }
  void TearDown() override { system::RenderDevice::destroy(); }

  // The downcast holds because SetUp built the device through a RecordingSystem.
  gpu::RecordingDevice& fake() { return *static_cast<gpu::RecordingDevice*>(system::RenderDevice::get()->device); }
  // Looks for the exact text anywhere in the log, so it proves that a call was made but not when
  // or how often.
  bool logged(const std::string& call) {
    return std::find(fake().calls().begin(), fake().calls().end(), call) != fake().calls().end();
  }
};

TEST_F(DeviceWrappersDeviceTest, ConstantsGoToTheirRegisters) {
  const float f[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::int32_t i[4] = {9, 8, 7, 6};
  const std::int32_t b = 1;
  // Counts are in registers of four values, not in single values: 2 registers take all 8 floats.
  setVertexShaderConstantsF(3, f, 2);
  setPixelShaderConstantsF(1, f, 1);
  setVertexShaderConstantsI(2, i, 1);
  setPixelShaderConstantsI(0, i, 1);
  setVertexShaderConstantB(5, &b);
  setPixelShaderConstantB(6, &b);
  EXPECT_EQ(fake().calls(), (std::vector<std::string>{
                                "setVertexShaderConstantF(3, {1 2 3 4 5 6 7 8}, 2)",
                                "setPixelShaderConstantF(1, {1 2 3 4}, 1)",
                                "setVertexShaderConstantI(2, {9 8 7 6}, 1)",
                                "setPixelShaderConstantI(0, {9 8 7 6}, 1)",
                                "setVertexShaderConstantB(5, {1}, 1)",
                                "setPixelShaderConstantB(6, {1}, 1)",
                            }));
  // Register 3 begins at float 12, so index 17 is the second value of register 4, which came from
  // f[5], the 6.
  EXPECT_FLOAT_EQ(fake().vertexConstantsF()[3 * 4 + 5], 6.0f);
}

TEST_F(DeviceWrappersDeviceTest, VertexTexturesUseTheVertexSamplers) {
  gpu::TextureHandle t;
  ASSERT_EQ(fake().createTexture(4, 4, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &t), gpu::OK);
  setTexture(3, t);
  // Vertex textures have their own range of samplers. Slot 2 must land at the base plus 2 and
  // leave the ordinary slot 2 empty.
  setVertexTexture(2, t);
  EXPECT_EQ(fake().texture(3), t);
  EXPECT_EQ(fake().texture(gpu::kVertexSamplerBase + 2), t);
  EXPECT_FALSE(fake().texture(2));
  fake().release(t);
}

TEST_F(DeviceWrappersDeviceTest, ShaderPairsSkipTheHeaderWordAndFailWhole) {
  ShaderPair pair;
  // Three bytes do not even fill the four-byte header. Both refusals have to come before any
  // device call, as the empty log shows.
  EXPECT_FALSE(createShaderPair(&pair, "abc", 3, "abcdvoid main() {}", 18)) << "a blob of nothing but a header";
  EXPECT_FALSE(createShaderPair(&pair, nullptr, 0, "abcdvoid main() {}", 18));
  EXPECT_TRUE(fake().calls().empty());

  // The scripted refusal hits the pixel program after the vertex program was made as shader 1,
  // which must then be released.
  fake().script("createPixelShader", gpu::ERR_INVALIDCALL);
  EXPECT_FALSE(createShaderPair(&pair, "abcdvoid main() {}", 18, "abcdvoid main() {}", 18));
  EXPECT_TRUE(logged("releaseShader(1)")) << "the vertex program goes with the pixel program that failed";
  EXPECT_FALSE(pair.vertex);

  // Both programs compile this time, as shaders 2 and 3, and the link fails. The failed pixel
  // program before it used up no number.
  fake().script("linkShaders", gpu::ERR_INVALIDCALL);
  fake().setShaderLog("error: no link");
  ShaderPairError error;
  fake().clearCalls();
  EXPECT_FALSE(createShaderPair(&pair, "abcdvoid main() {}", 18, "abcdvoid main() {}", 18, &error));
  EXPECT_EQ(error.step, ShaderPairError::kLink);
  EXPECT_EQ(error.message, "error: no link");
  EXPECT_TRUE(logged("releaseShader(2)") && logged("releaseShader(3)")) << "a pair that does not link goes whole";

  // The scripted failure was used up by the previous attempt, so this pair succeeds as shaders 4
  // and 5.
  ASSERT_TRUE(createShaderPair(&pair, "abcdvoid main() {}", 18, "abcdvoid main() {}", 18));
  fake().clearCalls();
  EXPECT_EQ(bindShaderPair(pair), gpu::OK);
  releaseShaderPair(&pair);
  EXPECT_EQ(fake().calls(), (std::vector<std::string>{"setVertexShader(4)", "setPixelShader(5)", "releaseShader(4)",
                                                      "releaseShader(5)"}));
  // Releasing also empties the handles in the pair, so that the caller is not left with a released
  // shader.
  EXPECT_FALSE(pair.vertex);
}

TEST_F(DeviceWrappersDeviceTest, DeclarationsReachTheDevice) {
  gpu::DeclarationHandle declaration;
  // The list has no length of its own; kDeclEnd marks where it stops.
  const gpu::VertexElement elements[] = {{0, 0, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_POSITION, 0}, gpu::kDeclEnd};
  ASSERT_EQ(fake().createVertexDeclaration(elements, &declaration), gpu::OK);
  EXPECT_EQ(gfx::setVertexDeclaration(declaration), gpu::OK);
  EXPECT_TRUE(logged("setVertexDeclaration(" + std::to_string(declaration.value) + ")"));
  fake().release(declaration);
}

// Counts the ends of frames it sees.
class EndFrameCounter : public ornp::HDL_END_FRAME {
 public:
  using HDL_END_FRAME::HDL_END_FRAME;
  void OnEndFrame() override { ++ends; }
  int ends = 0;
};

TEST_F(DeviceWrappersDeviceTest, FramesResetTheStatesAndEndWithTheHandlersAndAPresent) {
  ASSERT_TRUE(RenderState::create(system::RenderDevice::get()->device));
  // A value other than the default is set first, so the check for CULL_NONE shows that
  // beginFrame() really reset the state.
  RenderState::get()->setCullMode(CULL_CLOCKWISE);
  gfx::beginFrame();
  EXPECT_EQ(RenderState::get()->cullMode(), CULL_NONE);
  RenderState::destroy();

  ASSERT_TRUE(ornp::createEndFrameCollection());
  {
    // The inner block ends the counter's life before the collection it was constructed with is
    // destroyed.
    EndFrameCounter counter(ornp::getEndFrameCollection());
    fake().clearCalls();
    gfx::endFrame();
    EXPECT_EQ(counter.ends, 1);
    EXPECT_TRUE(logged("present()"));
    // The device is new from SetUp and has seen one beginFrame() and one endFrame(), which
    // together count as a single frame.
    EXPECT_EQ(system::RenderDevice::get()->getFrameCount(), 1u);
  }
  ornp::destroyEndFrameCollection();
}

}  // namespace
}  // namespace gfx::win32
