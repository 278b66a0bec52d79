/*
 * Checks the skinned mesh from image to constant upload against a device that records calls. SetUp
 * builds the source mesh, a test may damage it, and only then does load() write and relocate it,
 * so edits must come before that call. Faults are caught at two levels: a packet with too many
 * bones makes the whole load fail, while a bad bone index lets the image load but leaves a mesh
 * that draws nothing. The remaining tests cover instances and the 32-bit layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/tests/log_capture.h"
#include "datacompile/image/create_context.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/layout.h"
#include "datacompile/writer/image_buffer.h"
#include "gfx/geo/render_skinned_geometry.h"
#include "gfx/geo/render_static_geometry.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"
#include "gfx/tests/recording_render_device.h"
#include "tools/image_writer/image_writer.h"

namespace gfx {
namespace {

using Packet = RenderSkinnedGeometry::Packet;
// One more than the 64 bones a packet may hold, so the mesh needs a second packet.
constexpr std::uint32_t kBones = 65;

math::Matrix44 translation(float x, float y, float z) {
  math::Matrix44 m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

// A mesh of two packets over 65 bones, written and loaded as an image.
class SkinnedGeometryTest : public testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    // Bone i has world x = i and an inverse bind of y = 1, so its product has the offset (i, 1,
    // 0). Any uploaded matrix can thus be traced back to its bone and shows that both factors were
    // used.
    for (std::uint32_t i = 0; i < kBones; ++i) {
      nodes[i].world = translation(static_cast<float>(i), 0, 0);
      bones[i] = &nodes[i];
      inverse[i] = translation(0, 1, 0);
      indices[i] = i;
    }
    // The first packet takes indices 0 to 63 and the second the single index at position 64, which
    // names bone 64.
    packets[0] = {&entities[0], indices, 64};
    packets[1] = {&entities[1], indices + 64, 1};
    mesh.packetCount = 2;
    mesh.packets = packets;
    mesh.boneCount = mesh.matrixCount = kBones;
    mesh.bones = bones;
    mesh.inverseBind = inverse;
  }
  void TearDown() override {
    // Only a relocated image may be undone. The flag also covers a mesh that refused itself,
    // because its image was still relocated.
    if (loaded) {
      datacompile::ImageRelocator undo;
      undo.unrelocate(image.data(), image.size());
    }
    RecordingRenderDeviceTest::TearDown();
  }

  // The loaded mesh; null when the image is refused.
  RenderSkinnedGeometry* load() {
    datacompile::ImageWriter writer;
    writer.add(entities, 2);
    writer.add(&mesh);
    if (!writer.write(image)) return nullptr;
    datacompile::ImageRelocator r;
    if (!r.relocate(image.data(), image.size())) return nullptr;
    // Set as soon as relocation succeeds, before the object is looked up, so that TearDown undoes
    // it whatever the test then does.
    loaded = true;
    return r.objectAt<RenderSkinnedGeometry>(static_cast<std::uint64_t>(writer.offsetOf(&mesh)));
  }

  // Reduces each recorded upload to its first and last arguments, the start register and the
  // register count, by cutting out what lies between the first and the last comma.
  std::vector<std::string> constantUploads() {
    std::vector<std::string> out;
    for (const std::string& c : fake().calls())
      if (c.rfind("setVertexShaderConstantF(", 0) == 0)
        out.push_back(c.substr(0, c.find(',')) + c.substr(c.rfind(',')));
    return out;
  }

  RenderStaticGeometry entities[2];
  SceneNode nodes[kBones];
  SceneNode* bones[kBones];
  math::Matrix44 inverse[kBones];
  std::uint32_t indices[kBones];
  Packet packets[2];
  RenderSkinnedGeometry mesh;
  datacompile::ImageBuffer image;
  bool loaded = false;
  Camera camera;
};

TEST_F(SkinnedGeometryTest, APacketOfSixtyFourBonesUploadsTheirPaletteFromRegisterThirtyTwo) {
  RenderSkinnedGeometry* m = load();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getKind(), RenderEntity::kSkinnedKind);
  m->render(nullptr, camera);
  std::vector<std::string> uploads = constantUploads();
  ASSERT_EQ(uploads.size(), 2u);
  // Three registers go up per bone: 64 bones take 192 and the single bone of the second packet
  // takes 3. Both start at register 32, so the second overwrites the start of the first, and the
  // constants read below are its own.
  EXPECT_EQ(uploads[0], "setVertexShaderConstantF(32, 192)");
  EXPECT_EQ(uploads[1], "setVertexShaderConstantF(32, 3)");
  // The second packet's one bone is bone 64: (0, 1, 0) then (64, 0, 0), in the w lanes.
  const float* c = fake().vertexConstantsF();
  // The matrix is uploaded transposed, one register per output axis with the offset in the last
  // lane: (1, 0, 0, 64), (0, 1, 0, 1) and (0, 0, 1, 0).
  EXPECT_EQ(c[32 * 4 + 0], 1.0f);
  EXPECT_EQ(c[32 * 4 + 3], 64.0f);
  EXPECT_EQ(c[33 * 4 + 1], 1.0f);
  EXPECT_EQ(c[33 * 4 + 3], 1.0f);
  EXPECT_EQ(c[34 * 4 + 2], 1.0f);
  EXPECT_EQ(c[34 * 4 + 3], 0.0f);
}

TEST_F(SkinnedGeometryTest, APacketOfSixtyFiveBonesIsRefusedWithItsImage) {
  // The index array does hold 65 entries, so only the limit per packet is broken and no index is
  // out of range.
  packets[0].boneCount = 65;
  testing_output::LogCapture reports;
  EXPECT_EQ(load(), nullptr);
  EXPECT_FALSE(reports.lines.empty());
}

TEST_F(SkinnedGeometryTest, ABoneIndexPastTheBonesIsRefusedAndTheMeshDrawsNothing) {
  // Valid bone indices are 0 to 64. The bad one is in the second packet, yet the first is not
  // drawn either, since the refusal covers the whole mesh; it is reported once.
  indices[64] = 70;
  testing_output::LogCapture reports("gfx");
  RenderSkinnedGeometry* m = load();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->isRefused());
  EXPECT_EQ(reports.lines.size(), 1u) << reports.text();
  m->render(nullptr, camera);
  EXPECT_TRUE(fake().calls().empty());
}

TEST_F(SkinnedGeometryTest, ABoneIndexPastTheMatricesIsRefused) {
  // Index 64 still names a bone, but 64 matrices end at index 63, so each of the two counts must
  // be checked on its own.
  mesh.matrixCount = 64;
  RenderSkinnedGeometry* m = load();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->isRefused());
}

TEST_F(SkinnedGeometryTest, TwoInstancesSharePacketsAndOwnTheirBonesAndMatrices) {
  RenderSkinnedGeometry* m = load();
  ASSERT_NE(m, nullptr);
  RenderSkinnedGeometry* copies[2];
  for (RenderSkinnedGeometry*& copy : copies) {
    // A new context for each copy: it records the instance made for m, and a shared one would
    // already know m when the second copy is requested.
    datacompile::CreateContext context(mem::getSystemDefaultPool());
    copy = static_cast<RenderSkinnedGeometry*>(m->createInstance(mem::getSystemDefaultPool(), &context));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(context.findInstance(m), copy);
  }
  EXPECT_EQ(copies[0]->packets[1].entity, copies[1]->packets[1].entity);
  EXPECT_EQ(copies[0]->packets[1].entity, m->packets[1].entity);
  EXPECT_NE(copies[0]->bones[3], copies[1]->bones[3]);
  EXPECT_NE(copies[0]->bones[3], m->bones[3]);
  EXPECT_EQ(copies[0]->bones[3]->local.m[3][0], m->bones[3]->local.m[3][0]);
  EXPECT_NE(copies[0]->inverseBind, copies[1]->inverseBind);
  EXPECT_EQ(copies[1]->inverseBind[7].m[3][1], 1.0f);

  // Moving one instance's bone moves only its palette.
  copies[0]->bones[64]->world = translation(5, 0, 0);
  copies[0]->render(nullptr, camera);
  EXPECT_EQ(fake().vertexConstantsF()[32 * 4 + 3], 5.0f);
  copies[1]->render(nullptr, camera);
  EXPECT_EQ(fake().vertexConstantsF()[32 * 4 + 3], 64.0f);
  // The copies refer to entities in the loaded image, so they are destroyed here, before TearDown
  // undoes that image.
  for (RenderSkinnedGeometry* copy : copies) {
    datacompile::CreateContext context(mem::getSystemDefaultPool());
    copy->destroyInstance(mem::getSystemDefaultPool(), &context);
  }
}

// The sizes are computed for 32-bit pointers whatever the host uses, as stored images depend on
// them. A packet is two pointers and a count, 12 bytes; state at 28 is the last four bytes of the
// 32.
TEST_F(SkinnedGeometryTest, TheThirtyTwoBitLayoutKeepsTheStoredSizes) {
  datacompile::Layout pc = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<RenderSkinnedGeometry>(pc).size, 32u);
  EXPECT_EQ(datacompile::layoutOf<Packet>(pc).size, 12u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&RenderSkinnedGeometry::bones, pc), 16);
  EXPECT_EQ(datacompile::layoutOffsetOf(&RenderSkinnedGeometry::state, pc), 28);
}

}  // namespace
}  // namespace gfx
