/*
 * Pins down the binary layout of the game's compiled records: their sizes, the names they are
 * registered under and the offsets of chosen fields. All figures are for the layout with four-byte
 * pointers, computed from the type descriptions, so they hold whatever the pointer size of the
 * machine running the tests. A changed, added or reordered field shows up here before data files
 * stop matching the code.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>

#include "datacompile/tests/type_expectations.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "game/constraints/constraint.h"
#include "game/environment/environment_records.h"
#include "game/level/mesh_layout.h"
#include "game/static_shadows/shadow_grid.h"

namespace {

using typetest::crc;
using typetest::expect;

TEST(GameRecordLayoutTest, EveryTypeHasItsSizeInTheFourByteLayoutAndTheCrcOfItsName) {
  // The string is the registered name, from which the checksum is taken, and it need not match the
  // C++ type: FinderEntry goes by gfx::NodeNameEntry. Renaming a class in the code must therefore
  // leave its string alone.
  typetest::expectTypes({
      expect<game::LevelMesh>("game::LevelMesh", 164),
      expect<game::LevelMeshLayer>("game::LevelMeshLayer", 8),
      expect<game::RenderNode>("game::RenderNode", 80),
      expect<game::Constraint>("game::Constraint", 12),
      expect<game::LevelMeshWrapper>("game::LevelMeshWrapper", 4),
      expect<game::EnvironmentGameData>("game::EnvironmentGameData", 32),
      expect<game::PointConstraint>("game::PointConstraint", 32),
      expect<game::AimConstraint>("game::AimConstraint", 80),
      expect<game::StretchConstraint>("game::StretchConstraint", 16),
      expect<game::static_shadows::ShadowGrid>("game::static_shadows::ShadowGrid", 32),
      expect<gfx::RenderItemData>("gfx::RenderItemData", 24),
      expect<gfx::tools::FinderEntry>("gfx::NodeNameEntry", 12),
      // The finder is the node-name index as loaded, so it keeps the index's size.
      expect<gfx::tools::Finder>("gfx::tools::Finder", 16),
  });
}

TEST(GameRecordLayoutTest, ConstraintListNodesHoldTheirValueBehindTwoLinks) {
  const datacompile::Layout& l32 = datacompile::layout32();
  // Two links of 4 bytes and a value of 32 make 40, which rounds up to 48 for 16-byte alignment.
  // In the same way 8 + 80 = 88 becomes 96, while the stretch constraint needs no such rounding: 8
  // + 16 = 24.
  EXPECT_EQ(datacompile::layoutOf<cstl::BidirectionalListStoreItem<game::PointConstraint>>(l32).size, 48u);
  EXPECT_EQ(datacompile::layoutOf<cstl::BidirectionalListStoreItem<game::AimConstraint>>(l32).size, 96u);
  EXPECT_EQ(datacompile::layoutOf<cstl::BidirectionalListStoreItem<game::StretchConstraint>>(l32).size, 24u);
  EXPECT_EQ(datacompile::layoutOf<cstl::BidirectionalList<game::PointConstraint>>(l32).size, 16u);
  // The common constraint part is 12 bytes. The vector behind it has to start on a multiple of 16,
  // which leaves 4 bytes of padding, whereas the plain rest length follows directly at 12.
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
  // The three lists stand 16 bytes apart, the size of one list, so the third ends at 144 where the
  // next field begins.
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::pointConstraints, l32), 96);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::aimConstraints, l32), 112);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::stretchConstraints, l32), 128);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::extra, l32), 144);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::clips, l32), 152);
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::nodeMapping, l32), 156);
  // The last field: 4 more bytes give the record's full size of 164.
  EXPECT_EQ(datacompile::layoutOffsetOf(&M::nodes, l32), 160);
  EXPECT_EQ(datacompile::layoutOffsetOf(&game::RenderNode::item, l32), 32);
  EXPECT_EQ(datacompile::layoutOffsetOf(&game::RenderNode::owner, l32), 36);
  EXPECT_EQ(datacompile::layoutOffsetOf(&game::RenderNode::visible, l32), 68);
  EXPECT_EQ(datacompile::layoutOffsetOf(&game::RenderNode::state, l32), 72);
  using G = game::EnvironmentGameData;
  EXPECT_EQ(datacompile::layoutOffsetOf(&G::breakImpulse, l32), 8);
  EXPECT_EQ(datacompile::layoutOffsetOf(&G::partKeys, l32), 16);
  EXPECT_EQ(datacompile::layoutOffsetOf(&G::partMasses, l32), 24);
  // Ends the record at 28 + 4 = 32, the size expected above.
  EXPECT_EQ(datacompile::layoutOffsetOf(&G::fadeClass, l32), 28);
}

}  // namespace
