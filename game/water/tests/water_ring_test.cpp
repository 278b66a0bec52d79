// Water rings of levelc prop kinds: their clip's end finishes them, the
// ring list deletes them, and they join the node lists while there is room.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/mem/allocation.h"
#include "game/camera/game_camera.h"
#include "game/environment/node_fade_registry.h"
#include "game/environment/scene_instance.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/ports/water.h"
#include "game/water/water_ring.h"
#include "game/water/water_ring_list.h"
#include "gfx/scene/scene_node.h"

namespace game {
namespace {

using envtest::obj;

// A one-second "Ring" scaling the ring under its unanimated base; the plain
// kind has no clip.
constexpr const char* kLevel = R"(level rings
prop waterRing ring.obj create 0
parent ring ring_base
prop plainRing plain.obj create 0
clips waterRing ring.clips
)";

// The clip's three keys at a rate of 2 a second lie at 0, 0.5 and 1 second, so the ring's scale at
// time t is 1 + 2t. The map is built at the first call and lives on, so the reference stays valid
// between tests.
const std::map<std::string, std::string>& files() {
  static const std::map<std::string, std::string> f = {
      {"ring.obj", obj({{"ring_base", 0, 0, 0, 0.01f}, {"ring", 0, 0, 0, 1.0f}})},
      {"plain.obj", obj({{"plain", 0, 0, 0, 1.0f}})},
      {"ring.clips", "bones ring\nclip Ring\n  duration 1\n  rate 2\n  keys 3\n"
                     "  scale ring 1 1 1  2 2 2  3 3 3\nend\n"},
  };
  return f;
}

// Each test starts with the level loaded, an empty ring list and the entries of both prop kinds
// looked up by name.
class WaterRingTest : public envtest::EnvironmentSceneTest {
 protected:
  void SetUp() override {
    EnvironmentSceneTest::SetUp();
    ASSERT_EQ(loadLevel(kLevel, files()), 0);
    ASSERT_TRUE(camera::GameCamera::create());
    ASSERT_TRUE(WaterRingList::create());
    ring_ = importer().findByName("waterRing");
    plain_ = importer().findByName("plainRing");
    ASSERT_NE(ring_, nullptr);
    ASSERT_NE(plain_, nullptr);
  }
  void TearDown() override {
    // The rings go before the list, because releaseAll finds them through it and deletes nothing
    // once the list is destroyed.
    WaterRing::releaseAll();
    WaterRingList::destroy();
    camera::GameCamera::destroy();
    EnvironmentSceneTest::TearDown();
  }

  // Compares addresses and never reads through o, so it can be asked about a ring that has already
  // been deleted.
  bool listed(const EnvironmentObject* o) {
    for (std::uint32_t i = 0; i < environment().count(); ++i)
      if (environment().at(i) == o) return true;
    return false;
  }

  // Dereferences the list without a check, so it must not be called once a test has destroyed the
  // list.
  static WaterRingList& rings() { return *WaterRingList::get(); }
  const EnvironmentEntry* ring_ = nullptr;
  const EnvironmentEntry* plain_ = nullptr;
};

TEST_F(WaterRingTest, TheEndOfTheClipFinishesARingAndTheNextTickDeletesIt) {
  rings().addRing(*ring_, {3, 0.5f, -2, 0});
  ASSERT_EQ(rings().count(), 1u);
  WaterRing* ring = rings().at(0);
  EXPECT_TRUE(listed(ring));
  EXPECT_TRUE(ring->isVisible());
  EXPECT_TRUE(ring->splashed()) << "born in the water, it never splashes";
  const math::Matrix44& at = ring->instance()->index->findFirst("ring")->world;
  EXPECT_FLOAT_EQ(at.m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(at.m[3][1], 0.5f);
  EXPECT_FLOAT_EQ(at.m[3][2], -2.0f);
  // Unturned, at the clip's scale one placing step in.
  EXPECT_NEAR(at.m[0][0], 1.0f + 2.0f * EnvironmentObject::kTransformAnimationStep, 1e-4f);
  EXPECT_FLOAT_EQ(at.m[0][2], 0.0f);

  // Half a second leaves the one-second clip running; the 0.6 s further down brings the total to
  // 1.1 s, past its end.
  ring->update(0.5f);
  WaterRing::purgeFinished();
  ASSERT_EQ(rings().count(), 1u) << "half way through";
  EXPECT_FALSE(ring->finished());
  ring->update(0.6f);
  // A finished ring still exists and can be read here. The purge that follows deletes it, and from
  // then on the pointer serves only as an address to search for.
  EXPECT_TRUE(ring->finished());
  WaterRing::purgeFinished();
  EXPECT_EQ(rings().count(), 0u);
  EXPECT_FALSE(listed(ring));
}

TEST_F(WaterRingTest, AKindWithoutTheClipFinishesAtItsFirstUpdate) {
  rings().addRing(*plain_, {0, 0, 0, 0});
  rings().addRing(*ring_, {0, 0, 0, 0});
  ASSERT_EQ(rings().count(), 2u);
  // Having no clip is not noticed when the ring is made; it takes an update to finish it.
  EXPECT_FALSE(rings().at(0)->finished());
  // 0.016 s is far short of the one-second clip, so only the plain ring finishes, and the purge
  // leaves the other one at index 0.
  for (std::uint32_t i = 0; i < rings().count(); ++i) rings().at(i)->update(0.016f);
  WaterRing::purgeFinished();
  ASSERT_EQ(rings().count(), 1u);
  EXPECT_EQ(rings().at(0)->entry(), ring_);
}

TEST_F(WaterRingTest, ClearingDeletesEveryRing) {
  for (int i = 0; i < 12; ++i) rings().addRing(*(i % 2 ? ring_ : plain_), {static_cast<float>(i), 0, 0, 0});
  // Ring 3 has an odd index and so the clip, and 2 s run it past the end. Clearing thus meets a
  // finished ring among unfinished ones and must delete both sorts.
  rings().at(3)->update(2.0f);
  WaterRing::releaseAll();
  EXPECT_EQ(rings().count(), 0u);
  EXPECT_EQ(environment().count(), 0u);
}

TEST_F(WaterRingTest, RingsJoinTheNearListWithinSixOfTheCameraAndTheWeightedListWhileThereIsRoom) {
  camera::GameCamera::get()->camera.setPosition({0, 0, 0, 0});
  NodeFadeRegistry& lists = *NodeFadeRegistry::get();
  // The limit itself is outside: at a distance of exactly 6 a ring is not near, at 5.9 it is. The
  // fade entry is expected in each case, whatever the distance.
  struct Case {
    const char* name;
    float x;
    bool near;
  } cases[] = {{"far", 10.0f, false}, {"just outside", 6.0f, false}, {"close", 5.9f, true}};
  for (const Case& c : cases) {
    rings().addRing(*ring_, {c.x, 0, 0, 0});
    WaterRing* ring = rings().at(rings().count() - 1);
    EXPECT_EQ(lists.isNear(ring->instance()->root), c.near) << c.name;
    const NodeFadeRegistry::Fade* fade = lists.findFade(ring->instance()->root);
    ASSERT_NE(fade, nullptr) << c.name;
    EXPECT_EQ(fade->duration, 1.0f);
    EXPECT_EQ(fade->remaining, 1.0f);
    EXPECT_EQ(fade->ratio, 1.0f);
  }
  // These rings are one unit from the camera, so each qualifies for the near list. With the close
  // one above that makes 61 candidates for it, and 3 + 60 = 63 for the fades; both lists stop at
  // their capacity.
  for (int i = 0; i < 60; ++i) rings().addRing(*ring_, {0, 0, 1, 0});
  EXPECT_EQ(lists.nearCount(), NodeFadeRegistry::kMaxNear);
  EXPECT_EQ(lists.fadeCount(), NodeFadeRegistry::kMaxFades);
  EXPECT_EQ(rings().count(), 63u) << "a ring the lists have no room for is still made";
}

TEST_F(WaterRingTest, WithoutTheNodeListsARingRegistersNowhere) {
  NodeFadeRegistry::destroy();
  rings().addRing(*ring_, {0, 0, 0, 0});
  ASSERT_EQ(rings().count(), 1u);
  rings().at(0)->update(1.1f);
  EXPECT_TRUE(rings().at(0)->finished());
  WaterRing::purgeFinished();
  EXPECT_EQ(rings().count(), 0u);
  // This fixture's SetUp does not make the registry, so the test puts one back before the teardown
  // runs.
  ASSERT_TRUE(NodeFadeRegistry::create());
}

// The list frees its nodes and gives its pool back as it goes; the rings
// still listed are props, which the environment deletes with the others.
TEST_F(WaterRingTest, DestroyingTheListLeavesTheRingsStillListedToTheEnvironment) {
  for (int i = 0; i < 3; ++i) rings().addRing(*ring_, {static_cast<float>(i), 0, 0, 0});
  EXPECT_EQ(ports::water(), static_cast<ports::Water*>(&rings()));
  // A lambda without captures can still reach a static. It is zeroed by hand, since a static keeps
  // its value if the test is repeated in the same process.
  static int deleted;
  deleted = 0;
  EnvironmentObject::setDestroyHook([](EnvironmentObject*) { ++deleted; });
  // Read right before the destruction, so that the drop of exactly one is the list's own
  // reference.
  std::int32_t references = mem::systemDefaultPool()->refCount();
  WaterRingList::destroy();
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(mem::systemDefaultPool()->refCount(), references - 1);
  EXPECT_EQ(ports::water(), nullptr);
  // Without the list the level's calls find nothing to delete.
  WaterRing::purgeFinished();
  WaterRing::releaseAll();
  EXPECT_EQ(environment().count(), 3u);
  // Destroying the importer deletes the three remaining props, and the hook counts them.
  EnvironmentImporter::destroy();
  EXPECT_EQ(deleted, 3);
  // The hook is set for the whole class, so it is cleared to keep later tests from calling it.
  EnvironmentObject::setDestroyHook(nullptr);
}

}  // namespace
}  // namespace game
