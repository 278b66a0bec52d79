/*
 * Checks the start, use and shutdown of the render core: the root scene node, the render state,
 * the declaration setter and the declaration cache. The root can be made alone, but the other
 * three need a render device, and the core counts as ready only when all of them exist. The
 * fixture supplies a device over the recording fake, and the last test runs a frame's begin and
 * end through the shared objects. The core must be shut down before the device is destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/device/render_device.h"
#include "gfx/device/vertex_declaration_setter.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/scene/scene_node.h"
#include "gfx/state/render_state.h"
#include "gfx/system/render_core.h"
#include "gfx/device/frame.h"
#include "platform/gpu/recording_device.h"

namespace gfx::system {
namespace {

namespace gpu = platform::gpu;

// The translation sits in the last row, the layout in which the scene nodes keep their matrices.
math::Matrix44 translation(float x, float y, float z) {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

// The tree reads only the xyz lanes of each row; the root's fourth lanes are 0.
bool sameAffine(const math::Matrix44& a, const math::Matrix44& b) {
  // A bitwise compare: values must come out exact, and 0 does not equal -0.
  for (int i = 0; i < 4; ++i)
    if (std::memcmp(a.m[i], b.m[i], 3 * sizeof(float)) != 0) return false;
  return true;
}

// The state expected after every shutdown, whether the start before it was whole or partial.
void expectNoCore() {
  EXPECT_FALSE(isRenderCoreReady());
  EXPECT_FALSE(hasRootSceneNode());
  EXPECT_EQ(rootSceneNode(), nullptr);
  EXPECT_FALSE(RenderState::exists());
  EXPECT_FALSE(VertexDeclarationSetter::exists());
  EXPECT_FALSE(VertexDeclarationCache::exists());
}

TEST(RenderCoreTest, WithoutADeviceOnlyTheRootIsMadeAndTheCoreIsNotReady) {
  // The start fails but keeps the root it made, so a caller has to shut down after a failure too.
  EXPECT_FALSE(initRenderCore());
  EXPECT_FALSE(isRenderCoreReady());
  EXPECT_TRUE(hasRootSceneNode());
  EXPECT_FALSE(RenderState::exists());
  EXPECT_FALSE(VertexDeclarationSetter::exists());
  EXPECT_FALSE(VertexDeclarationCache::exists());
  shutdownRenderCore();
  expectNoCore();
}

// A render device over the recording fake, as the render-system start-up leaves it.
class RenderCoreDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cstl::Singleton<RenderDevice>::create(std::make_unique<gpu::RecordingSystem>()));
    ASSERT_TRUE(RenderDevice::get()->create({1, 64, 48, 0.0f, 32, 1, 1, 0}));
  }
  // Runs even after tests that shut the core down themselves, so a second shutdown must do no
  // harm. The core goes before the device that its state was created on.
  void TearDown() override {
    shutdownRenderCore();
    RenderDevice::destroy();
  }
  // The cast holds because SetUp builds the render device over a RecordingSystem.
  gpu::RecordingDevice& fake() { return *static_cast<gpu::RecordingDevice*>(RenderDevice::get()->device); }
};

TEST_F(RenderCoreDeviceTest, TheCoreIsReadyOnlyWithAllFourAndGoesWhole) {
  ASSERT_TRUE(initRenderCore());
  EXPECT_TRUE(isRenderCoreReady());
  ASSERT_TRUE(hasRootSceneNode());
  EXPECT_TRUE(RenderState::exists());
  EXPECT_TRUE(VertexDeclarationSetter::exists());
  EXPECT_TRUE(VertexDeclarationCache::exists());
  SceneNode* root = rootSceneNode();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(root) % 16, 0u);
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(root->firstChild, nullptr);
  // A new root starts with its world matrix not yet valid; the frame test sees the subtree marked
  // valid after endFrame.
  EXPECT_EQ(root->worldValid, 0);

  // A second start keeps what exists.
  RenderState* state = RenderState::get();
  ASSERT_TRUE(initRenderCore());
  EXPECT_EQ(rootSceneNode(), root);
  EXPECT_EQ(RenderState::get(), state);

  shutdownRenderCore();
  expectNoCore();
}

TEST_F(RenderCoreDeviceTest, NodesLeftUnderTheRootAreDetachedNotFreedAtShutdown) {
  ASSERT_TRUE(initRenderCore());
  // These nodes live on the stack, so a shutdown that freed the root's children would free memory
  // it does not own.
  SceneNode first, second, grandchild;
  first.attachTo(rootSceneNode(), true);
  second.attachTo(rootSceneNode(), true);
  grandchild.attachTo(&second, true);
  shutdownRenderCore();
  for (SceneNode* n : {&first, &second}) {
    EXPECT_EQ(n->parent, nullptr);
    EXPECT_EQ(n->next, nullptr);
    EXPECT_EQ(n->previous, nullptr);
  }
  // Only the root's direct children are cut loose; links further down the tree stay as their
  // owners made them.
  EXPECT_EQ(grandchild.parent, &second);
  // Their owners may still detach them: nothing reaches the freed root.
  first.detach();
  grandchild.detach();
}

TEST_F(RenderCoreDeviceTest, TheSharedSetterSetsTheDeclarationOnTheDevice) {
  ASSERT_TRUE(initRenderCore());
  gpu::DeclarationHandle declaration;
  const gpu::VertexElement elements[] = {{0, 0, gpu::DECLTYPE_FLOAT3, 0, gpu::DECLUSAGE_POSITION, 0}, gpu::kDeclEnd};
  ASSERT_EQ(fake().createVertexDeclaration(elements, &declaration), gpu::OK);
  // Drops the creation call, so that the log holds the set call alone.
  fake().clearCalls();
  EXPECT_EQ(VertexDeclarationSetter::get()->set(declaration), gpu::OK);
  EXPECT_EQ(fake().calls(), (std::vector<std::string>{"setVertexDeclaration(" + std::to_string(declaration.value) + ")"}));
  // The test made this declaration and gives it back while the device still exists.
  fake().release(declaration);
}

// The frame's two steps over a ready core: the state reset, then the world
// brought up to date from the root and the present.
TEST_F(RenderCoreDeviceTest, TheFrameStepsResetTheStateAndUpdateTheWorldFromTheRoot) {
  SceneNode node;
  node.setLocalMatrix(translation(1, 2, 3));
  ASSERT_TRUE(initRenderCore());
  node.attachTo(rootSceneNode(), true);
  // Moves the cull mode off the value expected below; otherwise a beginFrame that reset nothing
  // would pass as well.
  RenderState::get()->setCullMode(CULL_CLOCKWISE);
  gfx::beginFrame();
  EXPECT_EQ(RenderState::get()->cullMode(), CULL_NONE);
  gfx::endFrame();
  EXPECT_EQ(RenderDevice::get()->getFrameCount(), 1u);
  // The root's xyz lanes act as an identity, so the child's world equals its local matrix.
  EXPECT_TRUE(sameAffine(node.world, translation(1, 2, 3)));
  EXPECT_EQ(rootSceneNode()->subtreeValid, 1);
  node.detach();
  shutdownRenderCore();
}

}  // namespace
}  // namespace gfx::system
