/*
 * Pins down the limits of the fade registry and of the static shadow lookup without loading a
 * scene. The nodes are bare objects on the stack, of which the addresses and parent links matter.
 * Each registry test makes its own registry, so near nodes and fades do not carry over. The shadow
 * test reads a small grid by level coordinates, where a place outside gives 255.
 */
#include "game/environment/node_fade_registry.h"

#include <gtest/gtest.h>

#include "game/ports/static_shadows.h"
#include "gfx/scene/scene_node.h"

namespace game {
namespace {

TEST(NodeFadeRegistryTest, TheNearListTakesAtMostFiveNodesWithinSixMetres) {
  NodeFadeRegistry registry;
  gfx::SceneNode nodes[7];
  const math::Vector4 camera = {10, 0, 0, 0};
  // Exactly 6 m is not closer than 6 m.
  EXPECT_FALSE(registry.offerNear(&nodes[0], {16, 0, 0, 0}, camera));
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(registry.offerNear(&nodes[i], {10, 5.9f, 0, 0}, camera)) << i;
  // This node is at the camera's very place, so the refusal can come just from the five already
  // held.
  EXPECT_FALSE(registry.offerNear(&nodes[6], camera, camera));
  EXPECT_EQ(registry.nearCount(), 5u);
  EXPECT_TRUE(registry.isNear(&nodes[5]));
  EXPECT_FALSE(registry.isNear(&nodes[6]));
  registry.clearNear();
  EXPECT_FALSE(registry.isNear(&nodes[1]));
  EXPECT_TRUE(registry.offerNear(&nodes[6], camera, camera));
}

TEST(NodeFadeRegistryTest, WithoutAGameCameraNothingIsNear) {
  NodeFadeRegistry registry;
  gfx::SceneNode node;
  EXPECT_FALSE(registry.offerNear(&node, {0, 0, 0, 0}));
}

TEST(NodeFadeRegistryTest, FadesRunDownHoldZeroForOneWalkAndGoByTheLastMovingIn) {
  NodeFadeRegistry registry;
  gfx::SceneNode a, b, c;
  ASSERT_TRUE(registry.addFade(&a, 1.0f));
  ASSERT_TRUE(registry.addFade(&b, 0.5f));
  ASSERT_TRUE(registry.addFade(&c, 4.0f));
  EXPECT_EQ(registry.findFade(&a)->ratio, 1.0f);
  registry.update(0.5f);
  EXPECT_FLOAT_EQ(registry.findFade(&a)->ratio, 0.5f);
  // The step used up exactly the 0.5 s of b. It stays findable at ratio 0 until the next walk, so
  // a reader still gets to see the end of the fade.
  EXPECT_EQ(registry.findFade(&b)->ratio, 0.0f);
  EXPECT_EQ(registry.findFade(&b)->remaining, 0.0f);
  registry.update(0.25f);
  // b went; c moved into its place and was stepped in the same walk.
  EXPECT_EQ(registry.findFade(&b), nullptr);
  ASSERT_EQ(registry.fadeCount(), 2u);
  EXPECT_EQ(registry.fade(1).node, &c);
  // c has lost 0.5 and then 0.25 of its 4 seconds. A walk that skipped the entry moved into the
  // gap would leave 3.5 here.
  EXPECT_FLOAT_EQ(registry.fade(1).remaining, 3.25f);
  EXPECT_FLOAT_EQ(registry.findFade(&a)->ratio, 0.25f);
}

TEST(NodeFadeRegistryTest, FiftyFadesAtMostAndAChildFindsItsAncestorsFade) {
  NodeFadeRegistry registry;
  gfx::SceneNode nodes[51];
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(registry.addFade(&nodes[i], 1.0f));
  EXPECT_FALSE(registry.addFade(&nodes[50], 1.0f));
  EXPECT_EQ(registry.fadeCount(), 50u);
  gfx::SceneNode child, grandchild;
  child.attachTo(&nodes[3], false);
  grandchild.attachTo(&child, false);
  // The lookup climbs the parents: neither the grandchild nor the child has a fade, so the one of
  // nodes[3] is found.
  EXPECT_EQ(registry.findFade(&grandchild), registry.findFade(&nodes[3]));
  EXPECT_EQ(registry.findFade(&nodes[50]), nullptr);
  grandchild.detach();
  child.detach();
}

TEST(StaticShadowSampleTest, ColumnsAndRowsTruncateTowardZeroAndOutsideIsLit) {
  const std::uint8_t cells[6] = {10, 20, 30, 40, 50, 60};  // 3 columns, 2 rows
  const ports::StaticShadowGrid grid = {cells, 3, 2, 0.0f, 0.0f, 30.0f, 20.0f};
  // A cell measures 10 by 10. Point (15, 15) falls in column 1 of row 1, which is cells[4] = 50.
  // At x = -5 the quotient -0.5 truncates to column 0, while -10.5 gives -1 and lies outside.
  struct Case {
    float x, z;
    std::uint8_t value;
  } cases[] = {
      {0, 0, 10},      {29.9f, 0, 30},  {15, 15, 50},  {-5, 0, 10},  // a part of a cell left of the grid reads column 0
      {-10.5f, 0, 255}, {30, 0, 255},   {0, 20, 255},  {5, -25, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(ports::sampleStaticShadow(grid, c.x, c.z), c.value) << c.x << "," << c.z;
  EXPECT_EQ(ports::sampleStaticShadow(1.0f, 1.0f), 255) << "no grid installed";
  const ports::StaticShadowGrid flat = {cells, 3, 2, 0.0f, 0.0f, 0.0f, 20.0f};
  EXPECT_EQ(ports::sampleStaticShadow(flat, 0.0f, 1.0f), 255) << "an empty range is never divided by";
}

}  // namespace
}  // namespace game
