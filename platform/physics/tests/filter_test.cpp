/*
 * Checks collision filtering by layer and system group at three levels: the bare filter's verdict
 * on two filter words, boxes dropped on a floor in a stepped world, and ray, closest-point and
 * linear-cast queries. In the world tests the filter gets its disabled layer pair and is handed to
 * the world before bodies are added; the words carried by bodies or passed to queries then decide
 * the outcome. Results are read from a body's height or a query's return value.
 */
#include <gtest/gtest.h>

#include "world_fixture.h"

namespace {

using namespace physics_test;
using pp::GroupFilter;

TEST(GroupFilter, LayersPairsAndSystemGroups) {
  cstl::RefPtr<GroupFilter> filter = GroupFilter::create();
  filter->disableCollisionsBetween(7, 9);
  // A layer can be disabled against itself: the 9 against 9 case below does not collide although
  // its system groups, 1 and 2, differ.
  filter->disableCollisionsBetween(9, 9);
  // 40 & 31 is 8, so a filter that masked the layer instead of ignoring the call would disable 3
  // against 8. The {3, 8} case below would catch that.
  filter->disableCollisionsBetween(3, 40);  // out of range: ignored
  // calcFilterInfo takes a layer and an optional system group. Words sharing a nonzero group do
  // not collide even where their layers may, as in (1, 5) against (2, 5). Group 0 means no group,
  // so (1, 0) against (2, 0) collides. The last case takes layer 31 with group 0xFFFF.
  struct Case {
    std::uint32_t a, b;
    bool collide;
  } cases[] = {
      {GroupFilter::calcFilterInfo(7), GroupFilter::calcFilterInfo(9), false},
      {GroupFilter::calcFilterInfo(9), GroupFilter::calcFilterInfo(7), false},
      {GroupFilter::calcFilterInfo(9, 1), GroupFilter::calcFilterInfo(9, 2), false},
      {GroupFilter::calcFilterInfo(7), GroupFilter::calcFilterInfo(8), true},
      {GroupFilter::calcFilterInfo(3), GroupFilter::calcFilterInfo(8), true},
      {GroupFilter::calcFilterInfo(1, 5), GroupFilter::calcFilterInfo(2, 5), false},
      {GroupFilter::calcFilterInfo(1, 5), GroupFilter::calcFilterInfo(2, 6), true},
      {GroupFilter::calcFilterInfo(1, 0), GroupFilter::calcFilterInfo(2, 0), true},
      {GroupFilter::calcFilterInfo(0xFFFF'FFFF & 31, 0xFFFF), GroupFilter::calcFilterInfo(0, 0xFFFF), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b);
    EXPECT_EQ(filter->isCollisionEnabled(c.a, c.b), c.collide);
  }
  // The pair was disabled as (7, 9), so enabling it as (9, 7) shows that argument order does not
  // matter.
  filter->enableCollisionsBetween(9, 7);
  EXPECT_TRUE(filter->isCollisionEnabled(GroupFilter::calcFilterInfo(7), GroupFilter::calcFilterInfo(9)));
}

// A box dropped on a floor: it rests on it when their words collide and
// falls through when they do not.
struct DropCase {
  // Becomes the suffix of the generated test name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  const char* name;
  std::uint32_t floor, box;
  bool rests;
};

class DropTest : public testing::TestWithParam<DropCase> {};

TEST_P(DropTest, TheFilterDecidesWhetherTheBoxRests) {
  const DropCase& c = GetParam();
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<GroupFilter> filter = GroupFilter::create();
  filter->disableCollisionsBetween(1, 3);
  world->setCollisionFilter(filter.get());
  cstl::RefPtr<pp::RigidBody> floor = makeFloor(c.floor);
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  // The half-extent is 0.5, so the box starts with its underside at y = 1.5 and, if the floor
  // holds it, comes to rest with its centre at 0.5.
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 2, 0, pp::kMotionDynamic, c.box);
  world->addRigidBody(floor.get());
  world->addRigidBody(body.get());
  run(*world, 120);
  if (c.rests)
    EXPECT_NEAR(body->position().y, 0.5f, 0.05f);
  else
    EXPECT_LT(body->position().y, -5.0f);
}

// Layers 1 and 3 are the pair disabled in the test body. The system group cases use layers 1 and
// 2, which stay enabled, so there the groups alone decide.
INSTANTIATE_TEST_SUITE_P(
    Words, DropTest,
    testing::Values(DropCase{"same_layer", GroupFilter::calcFilterInfo(1), GroupFilter::calcFilterInfo(1), true},
                    DropCase{"disabled_pair", GroupFilter::calcFilterInfo(1), GroupFilter::calcFilterInfo(3), false},
                    DropCase{"disabled_reversed", GroupFilter::calcFilterInfo(3), GroupFilter::calcFilterInfo(1), false},
                    DropCase{"one_system_group", GroupFilter::calcFilterInfo(1, 4), GroupFilter::calcFilterInfo(2, 4),
                             false},
                    DropCase{"two_system_groups", GroupFilter::calcFilterInfo(1, 4),
                             GroupFilter::calcFilterInfo(2, 5), true}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST(GroupFilter, AChangedWordTakesEffectThroughUpdateCollisionFilter) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<GroupFilter> filter = GroupFilter::create();
  filter->disableCollisionsBetween(2, 9);
  world->setCollisionFilter(filter.get());
  cstl::RefPtr<pp::RigidBody> floor = makeFloor(GroupFilter::calcFilterInfo(2));
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 1, 0, pp::kMotionDynamic, GroupFilter::calcFilterInfo(4));
  world->addRigidBody(floor.get());
  world->addRigidBody(body.get());
  run(*world, 60);
  // The box must first be seen resting under layer 4, or the later fall would say nothing about
  // the changed word.
  EXPECT_NEAR(body->position().y, 0.5f, 0.05f);
  body->setFilterWord(GroupFilter::calcFilterInfo(9));
  // The contact with the floor already exists, so the world is told to judge the body's pairs
  // again under the new word.
  world->updateCollisionFilter(body.get());
  // Woken explicitly, so that a box gone to sleep while resting cannot stay in place for that
  // reason.
  body->activate();
  run(*world, 60);
  EXPECT_LT(body->position().y, -2.0f);
}

TEST(GroupFilter, CastsUseTheFilterToo) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<GroupFilter> filter = GroupFilter::create();
  filter->disableCollisionsBetween(2, 11);
  world->setCollisionFilter(filter.get());
  cstl::RefPtr<pp::RigidBody> floor = makeFloor(GroupFilter::calcFilterInfo(2));
  world->addRigidBody(floor.get());
  pp::CastHit hit{};
  EXPECT_TRUE(world->castRay(v(0, 10, 0), v(0, -10, 0), GroupFilter::calcFilterInfo(4), hit));
  // The same ray as above; only the layer in the query's word differs, 11 instead of 4.
  EXPECT_FALSE(world->castRay(v(0, 10, 0), v(0, -10, 0), GroupFilter::calcFilterInfo(11), hit));
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  pp::ClosestHit closest{};
  // The box's underside is at 0.6 - 0.5 = 0.1, well within the 0.5 tolerance, so only the filter
  // can make the second query fail.
  pp::Transform at = pp::Transform::translated(0, 0.6f, 0);
  EXPECT_TRUE(world->getClosestPoints(*shape, at, GroupFilter::calcFilterInfo(4), 0.5f, closest));
  EXPECT_FALSE(world->getClosestPoints(*shape, at, GroupFilter::calcFilterInfo(11), 0.5f, closest));
  pp::Transform high = pp::Transform::translated(0, 5, 0);
  // The vector is the end position, not a displacement: the box would touch the floor at centre
  // height 0.5, before reaching -5.
  EXPECT_TRUE(world->linearCast(*shape, high, v(0, -5, 0), GroupFilter::calcFilterInfo(4), hit));
  EXPECT_FALSE(world->linearCast(*shape, high, v(0, -5, 0), GroupFilter::calcFilterInfo(11), hit));
}

}  // namespace
