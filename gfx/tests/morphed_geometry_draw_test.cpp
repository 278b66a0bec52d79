/*
 * Draws a morphed quad and samples pixels to see where it landed, before any update, after a
 * change of weights and after a lost context. New weights show only once updateMorph has run, so
 * each expected image follows an update.
 */
#include <gtest/gtest.h>

#include "gfx/tests/geometry_draw_fixture.h"
#include "gfx/tests/morph_fixture.h"

namespace gfx {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000;

class MorphedGeometryDrawTest : public testing::GeometryDrawTest {
 protected:
  void TearDown() override {
    mesh.unload();
    GeometryDrawTest::TearDown();
  }
  testing::MeshImages mesh;
  testing::MorphedQuad quad{kRed};
};

TEST_F(MorphedGeometryDrawTest, TheWeightsMoveTheQuadAndALostDeviceWaitsForTheNextUpdate) {
  ASSERT_TRUE(quad.load(mesh));
  win32::RenderMorphedGeometry& m = *quad.loaded;
  EXPECT_EQ(drawEntity(m).pixels, platform::gpu::testing::Image(kSize, kSize, kClear).pixels)
      << "nothing before the first update";

  m.updateMorph();
  platform::gpu::testing::Image base = drawEntity(m);
  EXPECT_EQ(base.at(2, 2), kRed);
  EXPECT_EQ(base.at(20, 2), kClear);

  // Target 0 adds 1 to every x, so the quad's span of -1 to 0 becomes 0 to 1 and the two sampled
  // pixels swap colours.
  m.weights[0] = 1;
  m.updateMorph();
  platform::gpu::testing::Image moved = drawEntity(m);
  EXPECT_EQ(moved.at(2, 2), kClear);
  EXPECT_EQ(moved.at(20, 2), kRed);
  EXPECT_EQ(moved.at(30, 29), kRed);

  loseContext();
  EXPECT_EQ(drawEntity(m).pixels, platform::gpu::testing::Image(kSize, kSize, kClear).pixels)
      << "the new stream is empty until updated";
  // The weight set earlier outlives the lost context, so one update brings back the same image.
  m.updateMorph();
  EXPECT_EQ(drawEntity(m).pixels, moved.pixels);
}

}  // namespace
}  // namespace gfx
