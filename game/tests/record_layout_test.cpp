#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>

#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "game/constraints/constraint.h"
#include "game/environment/environment_records.h"
#include "game/level/mesh_layout.h"

namespace {

std::uint32_t crc(const char* name) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}

struct Expected {
  const char* name;
  std::uint32_t (*rttiDef)();
  datacompile::TypeLayout (*layout)(const datacompile::Layout&);
  datacompile::RttiRecord* (*record)();
  std::uint64_t size32;
};

template <typename T>
Expected expect(const char* name, std::uint64_t size32) {
  return {name, &datacompile::rttiDefOf<T>, &datacompile::layoutOf<T>, &datacompile::recordOf<T>, size32};
}

TEST(GameRecordLayoutTest, EveryTypeHasItsSizeInTheFourByteLayoutAndTheCrcOfItsName) {
  const Expected cases[] = {
      expect<game::LevelMesh>("game::LevelMesh", 164),
      expect<game::LevelMeshLayer>("game::LevelMeshLayer", 8),
      expect<game::RenderNode>("game::RenderNode", 80),
      expect<game::Constraint>("game::Constraint", 12),
      expect<game::LevelMeshWrapper>("game::LevelMeshWrapper", 4),
      expect<game::EnvironmentGameData>("game::EnvironmentGameData", 32),
      expect<game::PointConstraint>("game::PointConstraint", 32),
      expect<game::AimConstraint>("game::AimConstraint", 80),
      expect<game::StretchConstraint>("game::StretchConstraint", 16),
      expect<gfx::RenderItemData>("gfx::RenderItemData", 24),
      expect<gfx::tools::FinderEntry>("gfx::NodeNameEntry", 12),
      // The finder is the node-name index as loaded, so it keeps the index's size.
      expect<gfx::tools::Finder>("gfx::tools::Finder", 16),
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.layout(datacompile::layout32()).size, c.size32);
    EXPECT_EQ(c.rttiDef(), crc(c.name));
    datacompile::RttiRecord* r = c.record();
    ASSERT_NE(r, nullptr);
  }
}

TEST(GameRecordLayoutTest, ConstraintListNodesHoldTheirValueBehindTwoLinks) {
  const datacompile::Layout& l32 = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<cstl::BidirectionalListStoreItem<game::PointConstraint>>(l32).size, 48u);
  EXPECT_EQ(datacompile::layoutOf<cstl::BidirectionalListStoreItem<game::AimConstraint>>(l32).size, 96u);
  EXPECT_EQ(datacompile::layoutOf<cstl::BidirectionalListStoreItem<game::StretchConstraint>>(l32).size, 24u);
  EXPECT_EQ(datacompile::layoutOf<cstl::BidirectionalList<game::PointConstraint>>(l32).size, 16u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&game::PointConstraint::offset, l32), 16);
  EXPECT_EQ(datacompile::layoutOffsetOf(&game::AimConstraint::offset, l32), 16);
  EXPECT_EQ(datacompile::layoutOffsetOf(&game::StretchConstraint::restLength, l32), 12);
}

TEST(GameRecordLayoutTest, TheMeshKeepsItsFieldsWhereTheFileFormatHasThem) {
  const datacompile::Layout& l32 = datacompile::layout32();
  using M = game::LevelMesh;
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::root, l32), 32);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::index, l32), 36);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::layers, l32), 40);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::pointConstraints, l32), 96);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::aimConstraints, l32), 112);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::stretchConstraints, l32), 128);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::extra, l32), 144);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::clips, l32), 152);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::nodeMapping, l32), 156);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::nodes, l32), 160);
  EXPECT_EQ(datacompile::layoutOffsetOf(&game::RenderNode::item, l32), 32);
  EXPECT_EQ(datacompile::layoutOffsetOf(&game::RenderNode::owner, l32), 36);
  EXPECT_EQ(datacompile::layoutOffsetOf(&game::RenderNode::state, l32), 68);
  using G = game::EnvironmentGameData;
  EXPECT_EQ(datacompile::layoutOffsetOf(&G::breakImpulse, l32), 8);
  EXPECT_EQ(datacompile::layoutOffsetOf(&G::partKeys, l32), 16);
  EXPECT_EQ(datacompile::layoutOffsetOf(&G::partMasses, l32), 24);
  EXPECT_EQ(datacompile::layoutOffsetOf(&G::fadeClass, l32), 28);
}

}  // namespace
