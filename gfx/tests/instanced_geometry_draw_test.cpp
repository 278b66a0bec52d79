/*
 * Draws one quad prototype at several places from a list of per-instance offsets and checks the
 * pixels of the finished frame. The shader here adds each offset to the vertex position. The test
 * loads the prototype, makes a container from it, fills that between beginInstances and
 * endInstances, and renders it before and after a lost context.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gfx/geo/instance_container.h"
#include "gfx/tests/geometry_draw_fixture.h"
#include "gfx/tests/instance_fixture.h"

namespace gfx {
namespace {

constexpr std::uint32_t kGreen = 0xFF00FF00;

// The prototype's position moved by the instance's offset.
constexpr const char* kInstanceProgram = R"(
layout(location = VEL_POSITION) in vec4 position;
layout(location = VEL_COLOR0) in vec4 color;
layout(location = VEL_TEXCOORD1) in vec3 offset;
out vec4 vColor;
void main() {
  vColor = color;
  velOutputPosition(vec4(position.xyz + offset, 1.0));
}
)";

class InstancedGeometryDrawTest : public testing::GeometryDrawTest {
 protected:
  // The container goes before the mesh, whose image holds the prototype it was made from. The null
  // checks cover a test that stopped at an early assert.
  void TearDown() override {
    if (container) container->destroyInstance(mem::getSystemDefaultPool(), nullptr);
    if (instanceVs) device().release(instanceVs);
    mesh.unload();
    GeometryDrawTest::TearDown();
  }
  platform::gpu::testing::Image draw() {
    return drawFrame([&] {
      device().setVertexShader(instanceVs);
      container->render(nullptr, camera);
    });
  }

  testing::MeshImages mesh;
  // A tuft an eighth of the target wide in its upper left corner.
  testing::TuftPrototype tuft{-1, 1, -0.75f, 0.75f, kGreen};
  win32::InstanceContainerImpl* container = nullptr;
  platform::gpu::ShaderHandle instanceVs;
};

TEST_F(InstancedGeometryDrawTest, ThreeAddsDrawSixTuftsAndALostDeviceKeepsThem) {
  ASSERT_EQ(device().createVertexShader(kInstanceProgram, &instanceVs), platform::gpu::OK) << device().lastShaderLog();
  ASSERT_TRUE(tuft.load(mesh));
  container = tuft.loaded->createContainer(8, tuft.instanceLayout);
  ASSERT_NE(container, nullptr);
  using Instance = testing::TuftPrototype::Instance;
  // A tuft 0.25 wide covers 4 pixels, so an offset of 0.5 moves it by 8. The offset {1, -0.5}
  // takes the first centre from (2, 2) to (18, 10). The last two records of the third add are the
  // same, which is why six instances show at only five places.
  const Instance row[2] = {{0, 0, 0}, {0.5f, 0, 0}};
  const Instance middle[1] = {{1, -0.5f, 0}};
  const Instance diagonal[3] = {{1.5f, -1, 0}, {0.5f, -1.5f, 0}, {0.5f, -1.5f, 0}};
  container->beginInstances();
  container->addInstances(row, nullptr, 2);
  container->addInstances(middle, nullptr, 1);
  container->addInstances(diagonal, nullptr, 3);
  container->endInstances();

  platform::gpu::testing::Image frame = draw();
  // Tufts are 4 by 4 pixels: their centres, and a gap between two.
  const std::uint32_t centres[5][2] = {{2, 2}, {10, 2}, {18, 10}, {26, 18}, {10, 26}};
  for (const auto& c : centres) EXPECT_EQ(frame.at(c[0], c[1]), kGreen) << c[0] << ", " << c[1];
  EXPECT_EQ(frame.at(6, 2), kClear);
  EXPECT_EQ(frame.at(2, 10), kClear);

  loseContext();
  EXPECT_EQ(draw().pixels, frame.pixels) << "the last frame's instances without a new begin";

  // An empty begin and end replaces the kept instances with none, unlike a draw with no begin,
  // which repeats them.
  container->beginInstances();
  container->endInstances();
  EXPECT_EQ(draw().pixels, platform::gpu::testing::Image(kSize, kSize, kClear).pixels);
}

}  // namespace
}  // namespace gfx
