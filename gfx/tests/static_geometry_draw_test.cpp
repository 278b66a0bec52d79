/*
 * Draws unskinned meshes from loaded images and reads pixels back to see which vertices were used.
 * Each test stores red and green geometry in one vertex buffer, in opposite halves of the frame,
 * so the colour found in a half tells which part was drawn.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gfx/tests/geometry_draw_fixture.h"

namespace gfx {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

class StaticGeometryDrawTest : public testing::GeometryDrawTest {
 protected:
  // The mesh is unloaded before the base class takes down what it was drawn with.
  void TearDown() override {
    mesh.unload();
    GeometryDrawTest::TearDown();
  }
  testing::MeshImages mesh;
};

TEST_F(StaticGeometryDrawTest, TheBaseVertexSelectsTheSecondQuadAndSurvivesAContextLoss) {
  std::vector<testing::MeshVertex> vertices;
  testing::addQuad(vertices, -1, 1, 0, -1, kRed);
  testing::addQuad(vertices, 0, 1, 1, -1, kGreen);
  mesh.setSource(vertices, {0, 1, 2, 2, 1, 3});
  // The offset is in bytes and skips the four red vertices, so indices 0 to 3 select vertices 4 to
  // 7, the green quad on the right.
  mesh.entity.vertexOffset = 4 * sizeof(testing::MeshVertex);
  mesh.entity.vertexCount = 4;
  ASSERT_TRUE(mesh.load());
  ASSERT_TRUE(mesh.loadedEntity->isDrawable());

  platform::gpu::testing::Image frame = drawEntity(*mesh.loadedEntity);
  EXPECT_EQ(frame.at(2, 2), kClear) << "the first quad is not drawn";
  EXPECT_EQ(frame.at(20, 2), kGreen);
  EXPECT_EQ(frame.at(30, 29), kGreen);

  loseContext();
  platform::gpu::testing::Image after = drawEntity(*mesh.loadedEntity);
  EXPECT_EQ(after.pixels, frame.pixels) << "the static buffers came back with the context";
}

TEST_F(StaticGeometryDrawTest, IndexSizeFourWithoutThirtyTwoBitIndicesDrawsTheVerticesInOrder) {
  // Two triangles as a list covering the left half, and 16-bit indices that would draw the right half.
  std::vector<testing::MeshVertex> vertices = {{-1, 1, 0.5f, kRed, 0, 0}, {0, 1, 0.5f, kRed, 0, 0},
                                               {-1, -1, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0},
                                               {0, 1, 0.5f, kRed, 0, 0},  {0, -1, 0.5f, kRed, 0, 0}};
  testing::addQuad(vertices, 0, 1, 1, -1, kGreen);
  mesh.setSource(vertices, {6, 7, 8, 8, 7, 9});
  // The supplied indices stay 16-bit and point at the green vertices 6 to 9. Red on the left and a
  // clear right half show that they were ignored.
  mesh.entity.indexSize = 4;
  ASSERT_TRUE(mesh.load());
  platform::gpu::testing::Image frame = drawEntity(*mesh.loadedEntity);
  EXPECT_EQ(frame.at(2, 2), kRed);
  EXPECT_EQ(frame.at(14, 29), kRed);
  EXPECT_EQ(frame.at(20, 2), kClear);
}

}  // namespace
}  // namespace gfx
