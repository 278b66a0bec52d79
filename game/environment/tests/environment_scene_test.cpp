// Props of levelc kinds loaded through a scene: their binding to nodes, the
// keyframed and dynamic bodies, visibility, copies by name, the fade and
// the buckets.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/network/network.h"
#include "game/camera/game_camera.h"
#include "game/environment/environment_importer.h"
#include "game/environment/scene_instance.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/physics/collision_layers.h"
#include "game/render/render_settings.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_item_list.h"
#include "platform/physics/group_filter.h"
#include "platform/physics/system.h"
#include "malloc_counter.h"

namespace game {
namespace {

namespace pp = platform::physics;
using envtest::Box;
using envtest::obj;

// A barrel and a crate that move; a gate whose post stands and whose bar the
// clip lifts; a lamp whose shade hangs under its pole; a buoy that bobs on
// its own; the track; and a cone made only by name.
const char* kLevel = R"(level props
prop barrel barrel.obj
body barrel hull mass=5
prop crate crate.obj fade 2
body crate hull mass=2 filter=7
prop gate gate.obj
parent bar post
body post hull motion=7 mass=0
body bar hull mass=1
prop lamp lamp.obj
parent shade pole
body pole hull motion=7 mass=0
body shade hull mass=1
prop buoy buoy.obj
body buoy hull mass=1
prop l_1_mediterranean track.obj
body track mesh motion=7 mass=0
prop cone cone.obj create 0
body cone hull mass=1
clips gate lift.clips
clips buoy bob.clips
)";

// Clip keys are local to the parent node. The bar stands at y 3 over a post at y 1, so its keys
// start at 2 and peak at 4; the buoy has no parent, so its keys are its place in the level. Three
// keys at one a second fill the duration of two seconds.
const std::map<std::string, std::string>& files() {
  static const std::map<std::string, std::string> f = {
      {"barrel.obj", obj({{"barrel", 10, 1, 0}})},
      {"crate.obj", obj({{"crate", 12, 1, 0}})},
      {"gate.obj", obj({{"post", 0, 1, 20}, {"bar", 0, 3, 20}})},
      {"lamp.obj", obj({{"pole", -10, 2, 0}, {"shade", -10, 5, 0}})},
      {"buoy.obj", obj({{"buoy", 0, 0, -20}})},
      {"track.obj", obj({{"track", 0, -1, 0, 50}})},
      {"cone.obj", obj({{"cone", 5, 1, 5}})},
      {"lift.clips", "bones bar\nclip lift\n  duration 2\n  rate 1\n  keys 3\n"
                     "  translation bar 0 2 0  0 4 0  0 2 0\nend\n"},
      {"bob.clips", "bones buoy\nclip bob\n  duration 2\n  rate 1\n  keys 3\n"
                    "  translation buoy 0 0 -20  0 1 -20  0 0 -20\nend\n"},
  };
  return f;
}

int layerOf(const pp::RigidBody& body) { return pp::GroupFilter::layerOf(body.filterWord()); }

// The translation sits in row 3 of a matrix. The last component is 0 because the tests use just
// the differences of x and y.
math::Vector4 translationOf(const math::Matrix44& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0}; }

class EnvironmentObjectTest : public envtest::EnvironmentSceneTest {
 protected:
  void SetUp() override {
    EnvironmentSceneTest::SetUp();
    // Each test starts from the whole level, loaded after the base fixture is set up. A fatal
    // failure here makes gtest skip the test's body, so the tests need not check the load again.
    ASSERT_EQ(loadLevel(kLevel, files()), 0);
  }

  EnvironmentObject& object(const char* kind) {
    EnvironmentObject* o = objectOf(kind);
    EXPECT_NE(o, nullptr) << kind;
    return *o;
  }
  // Index i runs in step with bodyNode(i), in the order of the body lines of the level text: the
  // gate's post is 0 and its bar is 1.
  pp::RigidBody& body(const EnvironmentObject& o, std::uint32_t i) {
    return *o.getPhysicsSystem()->rigidBodies()[i];
  }

  // Gives every item of the first list a material and an entity, so it draws.
  void makeDrawable(EnvironmentObject& o) {
    auto& list = o.instance()->layers[0];
    for (std::uint32_t i = 0; i < list.count; ++i) {
      list.nodes[i].item->material = &material_;
      // The address of an int serves as a non-null entity. Nothing that draws in these tests may
      // read through it.
      list.nodes[i].item->entity = reinterpret_cast<gfx::RenderEntity*>(&entity_);
    }
  }

  // One list for each bucket, so the count of a list tells where an item was drawn: 0 and 1 are
  // the first group, 2 and 3 the second, 4 and 5 the separate pair. The buckets point into this
  // object, which therefore has to outlive them.
  struct Lists {
    gfx::RenderItemList lists[6] = {{16, mem::getSystemDefaultPool()}, {16, mem::getSystemDefaultPool()},
                                    {16, mem::getSystemDefaultPool()}, {16, mem::getSystemDefaultPool()},
                                    {16, mem::getSystemDefaultPool()}, {16, mem::getSystemDefaultPool()}};
    EnvironmentBuckets buckets() {
      EnvironmentBuckets b;
      b.groups[0][0] = &lists[0];
      b.groups[0][1] = &lists[1];
      b.groups[1][0] = &lists[2];
      b.groups[1][1] = &lists[3];
      b.separate[0] = &lists[4];
      b.separate[1] = &lists[5];
      return b;
    }
    void clear() {
      for (auto& l : lists) l.clear();
    }
  };

  gfx::Material material_{nullptr};
  int entity_ = 0;
  gfx::Camera camera_;
};

TEST_F(EnvironmentObjectTest, BodiesBindToTheNodesOfTheirNamesAndTakeLayersByMotionWhereTheFilterIsZero) {
  // The kinds with the create flag are in the level; the cone is not.
  EXPECT_EQ(environment().count(), 6u);
  EXPECT_EQ(objectOf("cone"), nullptr);
  EXPECT_NE(importer().findByName("cone"), nullptr);
  // Bodies written with motion=7 are fixed. The others are dynamic unless a clip moves their node,
  // which makes them keyframed: the bar and the buoy are written like the barrel and differ by
  // their clips lines alone.
  struct Case {
    const char* kind;
    std::uint32_t body;
    const char* node;
    std::uint8_t motion;
    int layer;
  } cases[] = {
      {"barrel", 0, "barrel", pp::kMotionDynamic, physics::kLayerDynamicProps},
      {"crate", 0, "crate", pp::kMotionDynamic, 7},  // its own filter word stays
      {"gate", 0, "post", pp::kMotionFixed, physics::kLayerFixedProps},
      {"gate", 1, "bar", pp::kMotionKeyframed, physics::kLayerKeyframedProps},  // the clip drives its node
      {"lamp", 1, "shade", pp::kMotionDynamic, physics::kLayerDynamicProps},
      {"buoy", 0, "buoy", pp::kMotionKeyframed, physics::kLayerKeyframedProps},
      {"l_1_mediterranean", 0, "track", pp::kMotionFixed, physics::kLayerFixedProps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.node);
    EnvironmentObject& o = object(c.kind);
    // Stops the test before a missing body is indexed further down.
    ASSERT_LT(c.body, o.bodyCount());
    EXPECT_EQ(o.bodyNode(c.body), o.instance()->index->findFirst(c.node));
    // The comparison above would also pass if the object and the index both gave null, so the node
    // itself is checked too.
    EXPECT_NE(o.bodyNode(c.body), nullptr);
    EXPECT_EQ(body(o, c.body).motionType(), c.motion);
    EXPECT_EQ(layerOf(body(o, c.body)), c.layer);
    EXPECT_EQ(body(o, c.body).owner(), &o);
    EXPECT_EQ(body(o, c.body).world(), PhysicsWorld::get()->world());
  }
  // One moving body, or a keyframed first one, makes a dynamic object.
  EXPECT_TRUE(object("barrel").isDynamic());
  EXPECT_TRUE(object("buoy").isDynamic());
  // The gate has a keyframed body as well, but it is the second one, and the first is fixed.
  EXPECT_FALSE(object("gate").isDynamic());
  EXPECT_TRUE(object("l_1_mediterranean").isLevelMesh());
  EXPECT_FALSE(object("barrel").isLevelMesh());
  // Bodies start where their nodes are.
  math::Vector4 at;
  ASSERT_TRUE(object("barrel").getPosition(at));
  EXPECT_NEAR(at.x, 10.0f, 1e-4f);
  EXPECT_NEAR(at.y, 1.0f, 1e-4f);
}

TEST_F(EnvironmentObjectTest, AKeyframedBodyFollowsItsAnimatedNodeAtTheNextUpdate) {
  EnvironmentObject& gate = object("gate");
  ASSERT_NE(gate.network(), nullptr);
  gfx::SceneNode* bar = gate.bodyNode(1);
  float before = bar->world.m[3][1];
  gate.update(0.5f);
  // Half way up the first key span (2 m a second): the bar's node is 1 m higher.
  EXPECT_NEAR(bar->world.m[3][1] - before, 1.0f, 1e-3f);
  // The step takes the same 0.5 s as the update. After it the body has to be where the clip put
  // the node, to within 2 cm.
  PhysicsWorld::get()->step(0.5f);
  pp::Vector4 p = body(gate, 1).position();
  EXPECT_NEAR(p.y, bar->world.m[3][1], 0.02f);
  EXPECT_NEAR(p.z, bar->world.m[3][2], 0.02f);
}

TEST_F(EnvironmentObjectTest, ADynamicBodysNodeFollowsItAfterTheStepRelativeToItsParent) {
  EnvironmentObject& lamp = object("lamp");
  gfx::SceneNode* shade = lamp.bodyNode(1);
  ASSERT_NE(shade->parent, nullptr);
  // The body is placed by hand and no step is run, so what the node shows afterwards comes from
  // postPhysics alone.
  body(lamp, 1).setTransform(pp::Transform::translated(3, 7, 1));
  lamp.postPhysics(0.016f);
  EXPECT_EQ(lamp.lastStepTime(), 0.016f);
  EXPECT_NEAR(shade->world.m[3][0], 3.0f, 1e-4f);
  EXPECT_NEAR(shade->world.m[3][1], 7.0f, 1e-4f);
  EXPECT_NEAR(shade->world.m[3][2], 1.0f, 1e-4f);
  math::Vector4 pole = translationOf(shade->parent->world);
  // World and local must agree through the parent. The pole stands at (-10, 2, 0), so a shade at
  // (3, 7, 1) gets the local place (13, 5, 1). The pole is not turned, which is why a plain
  // difference is enough.
  EXPECT_NEAR(shade->local.m[3][0], 3.0f - pole.x, 1e-4f);
  EXPECT_NEAR(shade->local.m[3][1], 7.0f - pole.y, 1e-4f);
  // A fixed body's node stays.
  gfx::SceneNode* poleNode = lamp.bodyNode(0);
  EXPECT_NEAR(poleNode->world.m[3][1], 2.0f, 1e-4f);
}

TEST_F(EnvironmentObjectTest, TheTrackDrawsIntoTheSecondGroupAndAPropIntoTheFirst) {
  EnvironmentObject& track = object("l_1_mediterranean");
  EnvironmentObject& barrel = object("barrel");
  makeDrawable(track);
  makeDrawable(barrel);
  Lists lists;
  track.render(lists.buckets(), camera_, {0, 0, 0, 0}, 0.016f);
  // Index 0 is the first list of the first group and index 2 the first list of the second. Both
  // are checked, so an item drawn into both groups would fail.
  EXPECT_EQ(lists.lists[0].count(), 0u);
  EXPECT_EQ(lists.lists[2].count(), track.instance()->layers[0].count);
  lists.clear();
  barrel.render(lists.buckets(), camera_, {0, 0, 0, 0}, 0.016f);
  EXPECT_EQ(lists.lists[0].count(), barrel.instance()->layers[0].count);
  EXPECT_EQ(lists.lists[2].count(), 0u);
}

TEST_F(EnvironmentObjectTest, APropBeyondItsClassRadiusNeitherAnimatesNorDraws) {
  EnvironmentObject& buoy = object("buoy");
  makeDrawable(buoy);
  gfx::SceneNode* node = buoy.bodyNode(0);
  Lists lists;
  // Without render settings the radius is 100 m.
  buoy.render(lists.buckets(), camera_, {0, 0, 200, 0}, 0.016f);
  EXPECT_TRUE(buoy.isCulled());
  EXPECT_EQ(lists.lists[0].count(), 0u);
  float before = node->world.m[3][1];
  // The culled flag set by render decides whether the next update animates. Half a second passes
  // here and the node must not move at all.
  buoy.update(0.5f);
  EXPECT_EQ(node->world.m[3][1], before);
  buoy.render(lists.buckets(), camera_, {0, 0, -10, 0}, 0.016f);
  EXPECT_FALSE(buoy.isCulled());
  EXPECT_EQ(lists.lists[0].count(), buoy.instance()->layers[0].count);
  // The render just before cleared the flag, so the same half second now lifts the buoy along its
  // clip.
  buoy.update(0.5f);
  EXPECT_GT(node->world.m[3][1], before);
}

TEST_F(EnvironmentObjectTest, TheFadeTakesTheRadiusAndMaximumOfTheKindsClassFromTheCurrentPreset) {
  EnvironmentObject& crate = object("crate");  // fade class 2: the third group
  makeDrawable(crate);
  ASSERT_TRUE(RenderSettings::create());
  RenderSettingsEIData preset{};
  // Fade classes count from 0 and the preset's groups from 1: the crate's class 2 reads group 3
  // and the barrel's class 0 reads group 1. The two radii, 10 and 1000, lie far apart, so a wrong
  // group would show.
  preset.environmentMaximalDistanceGroup3 = 10.0f;
  preset.environmentFadeVelocityGroup3 = 2.0f;
  preset.environmentMaximalDistanceGroup1 = 1000.0f;
  preset.environmentFadeVelocityGroup1 = 1.0f;
  RenderSettings::get()->presets[0] = &preset;
  Lists lists;
  // With radius 10 and maximum 2 the value is 0.38 at 9 m, about 0.04 at 9.9 m and about 0.004 at
  // 9.99 m, and it is negative at 10.5 m. The culling thus starts a little inside the radius.
  struct Case {
    float distance;
    bool culled;
  } cases[] = {{9.0f, false}, {9.9f, false}, {9.99f, true}, {10.5f, true}};  // 2 × (1 − d² / 100) below 0.01 culls
  for (const Case& c : cases) {
    lists.clear();
    // The viewpoint shares the crate's x and y, so its z alone is the distance.
    crate.render(lists.buckets(), camera_, {12, 1, c.distance, 0}, 0.016f);
    EXPECT_EQ(crate.isCulled(), c.culled) << c.distance;
    EXPECT_EQ(lists.lists[0].count(), c.culled ? 0u : 1u) << c.distance;
  }
  // The barrel's class 0 reaches 1000 m.
  EnvironmentObject& barrel = object("barrel");
  // At 500 m of 1000 the value is 1 × (1 − 0.25) = 0.75, well above the limit.
  barrel.render(lists.buckets(), camera_, {10, 1, 500, 0}, 0.016f);
  EXPECT_FALSE(barrel.isCulled());
  // The preset is a local of this test, so the settings must let go of it before it goes out of
  // scope.
  RenderSettings::get()->presets[0] = nullptr;
  RenderSettings::destroy();
}

TEST_F(EnvironmentObjectTest, TheNearCameraListKeepsMovingPropsWithinSixMetres) {
  // The timer collection is made before the camera and destroyed after it.
  ASSERT_TRUE(ornp::createTimerCollection());
  ASSERT_TRUE(camera::GameCamera::create());
  // The barrel is 3 m from here and the crate, 2 m to the side, about 3.6 m; both lie inside the 6
  // m.
  camera::GameCamera::get()->camera.setPosition({10, 1, 3, 0});
  NodeFadeRegistry& registry = *NodeFadeRegistry::get();
  environment().collectNearCamera(registry);
  // The barrel (3 m away) and the crate; not the fixed gate, nor the lamp of a non-dynamic object.
  EXPECT_TRUE(registry.isNear(object("barrel").bodyNode(0)));
  EXPECT_TRUE(registry.isNear(object("crate").bodyNode(0)));
  EXPECT_FALSE(registry.isNear(object("lamp").bodyNode(1)));
  EXPECT_EQ(registry.nearCount(), 2u);
  // The registry is shared, so nodes of this level left in it would still be there after the scene
  // is gone.
  registry.clearNear();
  camera::GameCamera::destroy();
  ornp::destroyTimerCollection();
}

TEST_F(EnvironmentObjectTest, SetVisibleChangesTheWorldOnlyOnAChange) {
  EnvironmentObject& barrel = object("barrel");
  pp::RigidBody& b = body(barrel, 0);
  // A loaded object is visible already, so this first call asks for no change and the body has to
  // stay in the world. The second call with false further down checks the same for a hidden one.
  barrel.setVisible(true);
  EXPECT_EQ(b.world(), PhysicsWorld::get()->world());
  barrel.setVisible(false);
  EXPECT_EQ(b.world(), nullptr);
  barrel.setVisible(false);
  EXPECT_EQ(b.world(), nullptr);
  EXPECT_FALSE(barrel.isVisible());
  barrel.setVisible(true);
  EXPECT_EQ(b.world(), PhysicsWorld::get()->world());
}

TEST_F(EnvironmentObjectTest, ACopyByNameOwnsItsCloneAndLeavesTheLevelsInstanceAlone) {
  EnvironmentObject& barrel = object("barrel");
  EnvironmentObject* copy = EnvironmentFactory::createByName("barrel");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->ownsCopies());
  // The copy has its own instance, physics system and nodes. Its body must be bound to a node of
  // the clone, since one bound to the level's node would move the barrel that is already there.
  EXPECT_NE(copy->instance(), barrel.instance());
  EXPECT_NE(copy->getPhysicsSystem(), barrel.getPhysicsSystem());
  EXPECT_NE(copy->bodyNode(0), barrel.bodyNode(0));
  EXPECT_EQ(copy->bodyNode(0), copy->instance()->index->findFirst("barrel"));
  EXPECT_EQ(body(*copy, 0).world(), PhysicsWorld::get()->world());
  EXPECT_EQ(environment().count(), 7u);
  // No rotation and a translation of 30 m along z. The level's barrel stays at z = 0, which shows
  // that the two share no node.
  math::Matrix44 placed = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 30, 1}}};
  copy->setTransform(placed);
  math::Vector4 at;
  ASSERT_TRUE(copy->getPosition(at));
  EXPECT_NEAR(at.z, 30.0f, 1e-4f);
  ASSERT_TRUE(barrel.getPosition(at));
  EXPECT_NEAR(at.z, 0.0f, 1e-4f);
  gfx::SceneNode* levelNode = barrel.bodyNode(0);
  // Deleting the object takes it out of the environment, from 7 back to 6, and frees the clone.
  // The level's nodes, index and body must come through unchanged.
  delete copy;
  EXPECT_EQ(environment().count(), 6u);
  EXPECT_EQ(barrel.bodyNode(0), levelNode);
  EXPECT_EQ(barrel.instance()->index->findFirst("barrel"), levelNode);
  EXPECT_EQ(body(barrel, 0).world(), PhysicsWorld::get()->world());
  EXPECT_EQ(EnvironmentFactory::createByName("no such kind"), nullptr);
  EXPECT_EQ(EnvironmentFactory::createByName(nullptr), nullptr);
}

TEST_F(EnvironmentObjectTest, AfterTheFirstFrameTheFrameOperationsAllocateNothing) {
  for (const char* kind : {"barrel", "gate", "buoy", "l_1_mediterranean"}) makeDrawable(object(kind));
  Lists lists;
  EnvironmentBuckets buckets = lists.buckets();
  // One whole frame in its order: update moves the animated nodes, the step moves the bodies, and
  // postPhysics takes dynamic bodies back to their nodes before anything is drawn. Clearing the
  // lists first keeps them from growing from frame to frame.
  auto frame = [&] {
    lists.clear();
    environment().update(0.016f);
    PhysicsWorld::get()->step(0.016f);
    environment().postPhysics(0.016f);
    environment().collectNearCamera(*NodeFadeRegistry::get());
    NodeFadeRegistry::get()->clearNear();
    environment().render(buckets, camera_, {0, 0, 0, 0}, 0.016f);
  };
  // The first frame may allocate, for instance to grow buffers, so it runs before the counting.
  frame();
  std::uint64_t before = memtest::mallocCount();
  void* probe = ::operator new(8);  // the counter sees the pool's blocks
  ::operator delete(probe);
  EXPECT_EQ(memtest::mallocCount(), before + 1);
  // Read again so that the probe's own block is not counted against the frames.
  before = memtest::mallocCount();
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(memtest::mallocCount() - before, 0u);
}

}  // namespace
}  // namespace game
