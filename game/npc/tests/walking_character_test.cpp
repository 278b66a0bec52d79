// The walking base on a navbuild surface: placing, choosing destinations,
// walking smoothed paths, footsteps over levelc bodies and the clip events.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/event/event.h"
#include "datacompile/writer/image_buffer.h"
#include "fs/streams/file_bin_reader.h"
#include "game/environment/scene_instance.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/npc/base_walking_npc_instance.h"
#include "game/npc/tests/navigation_section.h"
#include "gfx/scene/scene_node.h"
#include "math/random/random.h"
#include "nav/nav_mesh.h"
#include "sound/emitter_handle.h"
#include "sound/engine/emitter.h"
#include "sound/engine/event.h"
#include "sound/engine/event_action.h"
#include "sound/engine/hash_name.h"
#include "sound/engine/project.h"
#include "sound/sound_engine.h"
#include "sound/system.h"
#include "tools/navbuild/nav_build.h"

namespace game::npc {
namespace {

using envtest::Box;
using envtest::obj;

// Eight 10 x 10 cells round a 10 x 10 hole (x and z 0..30) and, first in
// the list so that a sixth of the draws select it, an island cell at x 50..60
// that no border joins to the rest.
const char kSurface[] =
    "point 50 0 0\npoint 50 0 10\npoint 60 0 10\npoint 60 0 0\n"
    "polygon 0 1 2 3\n"
    "point 0 0 0\npoint 10 0 0\npoint 20 0 0\npoint 30 0 0\n"
    "point 0 0 10\npoint 10 0 10\npoint 20 0 10\npoint 30 0 10\n"
    "point 0 0 20\npoint 10 0 20\npoint 20 0 20\npoint 30 0 20\n"
    "point 0 0 30\npoint 10 0 30\npoint 20 0 30\npoint 30 0 30\n"
    "polygon 4 8 9 5\npolygon 5 9 10 6\npolygon 6 10 11 7\n"
    "polygon 8 12 13 9\npolygon 10 14 15 11\n"
    "polygon 12 16 17 13\npolygon 13 17 18 14\npolygon 14 18 19 15\n"
    "class 0.3\nclass 1\n";
// Polygons are numbered in the order of the surface text, so the island, listed first, is 0 and
// the cells round the hole are 1 to 8.
constexpr std::int32_t kIsland = 0;
constexpr std::int32_t kSurfacePolygons = 9;

// A single cell leaves a character's own polygon as the sole possible target.
const char kOnePolygon[] =
    "point 0 0 0\npoint 0 0 10\npoint 10 0 10\npoint 10 0 0\npolygon 0 1 2 3\nclass 0.3\n";

// The walker kind has no bodies of its own; the ground is five fixed slabs
// of surface types 6 to 10 in a row at z 100, their tops at y 0, and one
// without a surface type.
const char kLevel[] = R"(level walkers
prop walker walker.obj create 0
prop ground ground.obj
body type6 hull motion=7 mass=0
property velValueEditor_objectHasValue_SurfaceType = 6
body type7 hull motion=7 mass=0
property velValueEditor_objectHasValue_SurfaceType = 7
body type8 hull motion=7 mass=0
property velValueEditor_objectHasValue_SurfaceType = 8
body type9 hull motion=7 mass=0
property velValueEditor_objectHasValue_SurfaceType = 9
body type10 hull motion=7 mass=0
property velValueEditor_objectHasValue_SurfaceType = 10
body bare hull motion=7 mass=0
)";

// The box names must match the body names in kLevel. The slabs are 4 wide and stand 10 apart from
// x 100 to x 150, so x 170 has nothing below it.
std::map<std::string, std::string> levelFiles() {
  std::vector<Box> slabs;
  const char* names[] = {"type6", "type7", "type8", "type9", "type10", "bare"};
  for (int k = 0; k < 6; ++k) slabs.push_back({names[k], 100.0f + 10.0f * k, -2, 100, 2});
  return {{"walker.obj", obj({{"walker", 0, 0.5f, 0, 0.25f}})}, {"ground.obj", obj(slabs)}};
}

// A character of radius 0.3 whose answers a test sets, and whose path a test may lay itself.
class TestCharacter : public BaseWalkingNPCInstance {
 public:
  explicit TestCharacter(const EnvironmentEntry* entry) : BaseWalkingNPCInstance(entry, false, false) {}
  float radius() const override { return 0.3f; }
  // Counts the question before answering it, so a test can tell a refusal from a planner that did
  // not get this far.
  bool acceptsDestination(const math::Vector4& point) override {
    ++destinationsAsked;
    return refuseDestination ? false : BaseWalkingNPCInstance::acceptsDestination(point);
  }
  bool acceptsPath(const nav::StraightPath& path) override {
    ++pathsAsked;
    return refusePath ? false : BaseWalkingNPCInstance::acceptsPath(path);
  }
  bool alignsToGround() const override { return aligns; }

  // A straight path through the points, walked from its start.
  void layPath(const std::vector<r3dV>& points) {
    // Sets up the state that planning would leave, without needing a surface under the points. The
    // length has to be computed after the last point is added.
    path_.clear();
    for (const r3dV& p : points) path_.addPoint(p, -1, nullptr);
    path_.computeLength();
    distance_ = 0;
    hasPath_ = true;
  }
  void setPitch(float pitch) { pitch_ = pitch; }

  bool refuseDestination = false;
  bool refusePath = false;
  bool aligns = false;
  int destinationsAsked = 0;
  int pathsAsked = 0;
};

// The props' scene with the walker kind and the ground, and a navigation
// section loaded through its importer.
class WalkingCharacterTest : public envtest::EnvironmentSceneTest {
 protected:
  // No navigation is loaded here: each test loads the surface it needs, or none to see how a
  // character behaves without it.
  void SetUp() override {
    EnvironmentSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(nav::NavMesh::create());
    ASSERT_EQ(loadLevel(kLevel, levelFiles()), 0);
    walkerKind = importer().findByName("walker");
    ASSERT_NE(walkerKind, nullptr);
  }
  void TearDown() override {
    // Characters go before the navigation and the scene they stand in, and the section is unloaded
    // before the mesh that holds it is destroyed.
    characters.clear();
    unloadNavigation();
    nav::NavMesh::destroy();
    EnvironmentSceneTest::TearDown();
  }

  void loadNavigation(const char* text) { navigation_.load(text); }
  void unloadNavigation() { navigation_.unload(); }

  TestCharacter& character() {
    // Owned through a unique_ptr, so references returned earlier survive when the list grows.
    characters.push_back(std::make_unique<TestCharacter>(walkerKind));
    return *characters.back();
  }
  // Dereferences the graph directly, so a test has to load a surface first.
  nav::navgrh::NavigationGraph& graph() { return *nav::NavMesh::getNavigationGraph(); }
  static const math::Matrix44& nodeOf(TestCharacter& c) { return c.instance()->root->world; }

  // Plans until a destination is chosen, at most 200 tries.
  static bool choose(TestCharacter& c) {
    // A single draw can fail by picking the island or the character's own polygon, so one try is
    // not enough for tests that need a path.
    for (int i = 0; i < 200; ++i)
      if (c.tryChooseDestination(1)) return true;
    return false;
  }

  const EnvironmentEntry* walkerKind = nullptr;
  std::vector<std::unique_ptr<TestCharacter>> characters;

 private:
  npctest::NavigationSection navigation_;
};

// A point over the surface is pulled down onto it; a point beside it is kept unchanged and the
// character counts as not placed.
TEST_F(WalkingCharacterTest, PlacingLandsOnTheSurfaceOrKeepsAPointOffIt) {
  loadNavigation(kSurface);
  TestCharacter& on = character();
  // The height 3 and the w of 7 are there to be replaced: both must come back as 0.
  on.placeAt({5, 3, 5, 7});
  EXPECT_TRUE(on.placed());
  EXPECT_EQ(on.position().y, 0.0f);
  EXPECT_EQ(on.position().w, 0.0f);
  EXPECT_NEAR(on.position().x, 5, 1e-4f);
  EXPECT_NEAR(on.position().z, 5, 1e-4f);
  // Polygon 1 is the cell with x and z from 0 to 10, the first one after the island.
  EXPECT_EQ(on.polygon(), 1);
  EXPECT_FALSE(on.hasPath());
  const math::Matrix44& node = nodeOf(on);
  EXPECT_NEAR(node.m[3][0], 5, 1e-4f);
  EXPECT_NEAR(node.m[3][2], 5, 1e-4f);
  // The heading (1, 0, 0) turns the model's z axis onto x.
  EXPECT_NEAR(node.m[2][0], 1, 1e-6f);

  TestCharacter& off = character();
  // z 55 lies well beyond the surface's edge at 30. Position is compared by bytes, so even the odd
  // w of 7 has to survive.
  const math::Vector4 far = {5, 3, 55, 7};
  off.placeAt(far);
  EXPECT_FALSE(off.placed());
  EXPECT_EQ(std::memcmp(&off.position(), &far, sizeof far), 0);
  // Repeated because the choice is random: an unplaced character must fail on every draw, not just
  // on an unlucky one.
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(off.chooseDestination());
  EXPECT_FALSE(off.hasPath());

  // Placements through a transform or a marker end on the surface too.
  TestCharacter& moved = character();
  math::Matrix44 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {25, 1, 25, 1}}};
  moved.setTransform(m);
  EXPECT_TRUE(moved.placed());
  // (25, 25) is in the cell at the far corner, the last polygon listed. The marker below, at (15,
  // 25), falls in the one before it.
  EXPECT_EQ(moved.polygon(), 8);
  r3dMATR marker{};
  // The marker starts out all zero, so its diagonal has to be set to give a proper rotation.
  marker.m[0][0] = marker.m[1][1] = marker.m[2][2] = 1;
  marker.m[3][0] = 15;
  marker.m[3][2] = 25;
  moved.setTransformFromMarker(marker);
  EXPECT_EQ(moved.polygon(), 7);
  moved.placeFacing({55, 0, 5, 0}, {0, 0, 1, 0});
  EXPECT_EQ(moved.polygon(), kIsland);
  EXPECT_TRUE(moved.isNpc());
}

// The mesh exists but no section is loaded, so each call has to refuse instead of reaching for a
// graph.
TEST_F(WalkingCharacterTest, WithoutNavigationNothingStandsOrWalks) {
  TestCharacter& c = character();
  c.placeAt({5, 0, 5, 0});
  EXPECT_FALSE(c.placed());
  EXPECT_FALSE(c.snapToNavigation());
  EXPECT_FALSE(c.chooseDestination());
  math::Vector4 p = {1, 2, 3, 4};
  EXPECT_FALSE(c.randomPointInPolygon(0, &p));
  // On failure the output point is left as it was.
  EXPECT_EQ(p.x, 1.0f);
}

// The expected values follow draw * (count - 1) / 32767 rounded down. With 9 polygons 16384 gives
// just over 4 and 16383 just under it, and the last index needs the full 32767.
TEST(WalkingCharacterTarget, OnlyTheTopDrawSelectsTheLastPolygon) {
  struct Case {
    std::int32_t draw, count, target;
  } cases[] = {
      {32767, 9, 8}, {32766, 9, 7}, {0, 9, 0}, {16384, 9, 4}, {16383, 9, 3},
      {32767, 2, 1}, {32766, 2, 0}, {32767, 1, 0}, {0, 1, 0},  {32767, 1000, 999},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BaseWalkingNPCInstance::targetPolygon(c.draw, c.count), c.target) << c.draw << " of " << c.count;
  // Sweeps the draws below the top one. 32767 is itself a multiple of 7, so the strict bound of
  // the inner loop is what keeps it out.
  for (std::int32_t count : {2, 9, 300})
    for (std::int32_t draw = 0; draw < 32767; draw += 7)
      ASSERT_LT(BaseWalkingNPCInstance::targetPolygon(draw, count), count - 1) << draw << " of " << count;
}

// Predicts each target from the seed and checks that planning either ends in that polygon or
// fails.
TEST_F(WalkingCharacterTest, TheSeededDrawPicksTheTargetAndTheIslandIsNeverReached) {
  loadNavigation(kSurface);
  TestCharacter& c = character();
  c.placeAt({5, 0, 5, 0});
  ASSERT_TRUE(c.placed());
  std::set<std::int32_t> reached;
  int islandDraws = 0;
  // Seeds far apart: the first draws of neighbouring seeds lie close together.
  for (std::uint32_t seed = 7919; seed <= 300 * 7919; seed += 7919) {
    // Drops the path left by the previous seed, so hasPath below speaks of this round. The
    // character does not walk, so its polygon stays the same.
    ASSERT_TRUE(c.snapToNavigation());
    math::srand15(seed);
    std::int32_t target = BaseWalkingNPCInstance::targetPolygon(math::rand15(), kSurfacePolygons);
    // Seeded a second time because the prediction used up the first number; chooseDestination must
    // start from the same draw.
    math::srand15(seed);
    bool chosen = c.chooseDestination();
    if (target == kIsland) ++islandDraws;
    // The island cannot be reached and the character's own polygon is no destination, so both must
    // fail.
    if (target == kIsland || target == c.polygon()) {
      EXPECT_FALSE(chosen) << seed;
      continue;
    }
    // Planning may turn down a reachable target as well, which is not an error here; the size
    // check after the loop makes sure that enough were reached.
    if (!chosen) continue;
    ASSERT_TRUE(c.hasPath());
    std::int32_t end = -1;
    ASSERT_TRUE(graph().findClosestPolygon(c.path().last().position(), &end));
    EXPECT_EQ(end, target) << seed;
    reached.insert(end);
  }
  // Without this the checks on the island could pass because it was never drawn.
  EXPECT_GT(islandDraws, 0);
  EXPECT_EQ(reached.count(kIsland), 0u);
  // Of the eight cells round the hole seven are not the character's own, and at least six of them
  // must have been reached.
  EXPECT_GE(reached.size(), 6u) << "every other polygon of the square is a destination";
  // A character on the island has nowhere to go.
  TestCharacter& stranded = character();
  stranded.placeAt({55, 0, 5, 0});
  ASSERT_EQ(stranded.polygon(), kIsland);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(stranded.chooseDestination());
}

// The one possible target is the polygon the character stands on, so 500 tries fail.
TEST_F(WalkingCharacterTest, AOnePolygonGraphNeverYieldsADestination) {
  loadNavigation(kOnePolygon);
  TestCharacter& c = character();
  c.placeAt({5, 0, 5, 0});
  ASSERT_TRUE(c.placed());
  EXPECT_FALSE(c.tryChooseDestination(500));
  EXPECT_FALSE(c.hasPath());
  // Shows that the own polygon is ruled out before the character is asked about the destination.
  EXPECT_EQ(c.destinationsAsked, 0);
}

// Both hooks can veto a plan. A refusal must leave no path behind, even after 200 tries.
TEST_F(WalkingCharacterTest, ARefusedDestinationOrPathPlansNothing) {
  loadNavigation(kSurface);
  struct Case {
    const char* name;
    bool refuseDestination, refusePath;
  } cases[] = {{"destination", true, false}, {"path", false, true}};
  for (const Case& k : cases) {
    TestCharacter& c = character();
    c.refuseDestination = k.refuseDestination;
    c.refusePath = k.refusePath;
    c.placeAt({5, 0, 5, 0});
    EXPECT_FALSE(c.tryChooseDestination(200)) << k.name;
    EXPECT_FALSE(c.hasPath()) << k.name;
    // Makes sure that the veto under test was really consulted and that planning did not fail for
    // another reason.
    EXPECT_GT(k.refuseDestination ? c.destinationsAsked : c.pathsAsked, 0) << k.name;
    if (k.refuseDestination) {
      // The destination is asked about first, so refusing it means no path is ever offered.
      EXPECT_EQ(c.pathsAsked, 0);
    }
  }
  // The base's own answers: any destination, a path longer than the diameter.
  TestCharacter& plain = character();
  nav::StraightPath path;
  path.addPoint(r3dV{0, 0, 0}, 1, nullptr);
  // With a radius of 0.3 the path has to be longer than 0.6, and a length equal to it is refused.
  // The extra 0.01 added below tips it over.
  path.addPoint(r3dV{0.6f, 0, 0}, 1, nullptr);
  path.computeLength();
  EXPECT_FALSE(plain.acceptsPath(path)) << "exactly twice the radius";
  path.addPoint(r3dV{0.6f, 0, 0.01f}, 1, nullptr);
  // The length is stored in the path, so it has to be computed again after a point is added.
  path.computeLength();
  EXPECT_TRUE(plain.acceptsPath(path));
  EXPECT_TRUE(plain.acceptsDestination({1e6f, 0, 0, 0}));
}

// Uses GEOS as an independent judge of containment, treating x and z as the plane's two
// coordinates.
TEST_F(WalkingCharacterTest, RandomPointsLieInsideTheirPolygon) {
  loadNavigation(kSurface);
  GEOSContextHandle_t geos = GEOS_init_r();
  // A fixed seed makes a failing point come back on the next run.
  math::srand15(11);
  TestCharacter& c = character();
  for (std::int32_t polygon = 0; polygon < kSurfacePolygons; ++polygon) {
    nav::navgrh::PolygonVertices corners;
    graph().getPolygonVertices(polygon, &corners);
    // One more coordinate than there are corners, because a GEOS ring has to be closed; the modulo
    // below repeats the first corner at the end.
    GEOSCoordSequence* ring = GEOSCoordSeq_create_r(geos, static_cast<unsigned>(corners.count + 1), 2);
    for (std::int32_t k = 0; k <= corners.count; ++k) {
      const r3dV& p = corners.points[k % corners.count];
      GEOSCoordSeq_setXY_r(geos, ring, static_cast<unsigned>(k), p.x, p.z);
    }
    // The ring takes over the coordinate sequence and the polygon takes over the ring, so
    // destroying the area frees all three.
    GEOSGeometry* area = GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, ring), nullptr, 0);
    for (int i = 0; i < 200; ++i) {
      math::Vector4 p;
      ASSERT_TRUE(c.randomPointInPolygon(polygon, &p));
      EXPECT_EQ(p.y, 0.0f);
      GEOSGeometry* point = GEOSGeom_createPointFromXY_r(geos, p.x, p.z);
      // GEOSContains does not count points on the boundary, so the points must lie strictly
      // inside. It returns 2 on an error, hence the comparison with 1 and not a plain truth test.
      EXPECT_EQ(GEOSContains_r(geos, area, point), 1) << polygon << ": " << p.x << ", " << p.z;
      GEOSGeom_destroy_r(geos, point);
    }
    GEOSGeom_destroy_r(geos, area);
  }
  GEOS_finish_r(geos);
}

// The point is the average of the corners weighted by the draws, so their ratio counts and not
// their size.
TEST(WalkingCharacterCorners, DrawsWeighTheCorners) {
  nav::navgrh::PolygonVertices square;
  square.count = 4;
  square.points[0] = {0, 1, 0};
  square.points[1] = {0, 1, 10};
  square.points[2] = {10, 1, 10};
  square.points[3] = {10, 1, 0};
  struct Case {
    // One draw for each corner. {32767, 32767, 0, 0} lands halfway between (0, 0) and (0, 10), at
    // (0, 5). Four zeros leave no sum to divide by, so the first corner is taken.
    std::int32_t draws[4];
    float x, z;
  } cases[] = {
      {{0, 0, 0, 0}, 0, 0},          // no weight at all: the first corner
      {{32767, 0, 0, 0}, 0, 0},      {{0, 0, 5, 0}, 10, 10},
      {{1, 1, 1, 1}, 5, 5},          {{0, 32767, 0, 32767}, 5, 5},
      {{32767, 32767, 0, 0}, 0, 5},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that a component left unwritten would be noticed, w included.
    math::Vector4 p = {-1, -1, -1, -1};
    BaseWalkingNPCInstance::combineCorners(square, c.draws, &p);
    EXPECT_NEAR(p.x, c.x, 1e-5f) << c.draws[0] << c.draws[1] << c.draws[2] << c.draws[3];
    EXPECT_NEAR(p.y, 1, 1e-5f);
    EXPECT_NEAR(p.z, c.z, 1e-5f);
    EXPECT_EQ(p.w, 0.0f);
  }
}

// Sets the distance by hand and compares each step with the path's own point at that distance.
TEST_F(WalkingCharacterTest, WalkingFollowsThePlannedPath) {
  loadNavigation(kSurface);
  math::srand15(5);
  TestCharacter& c = character();
  c.placeAt({5, 0, 5, 0});
  ASSERT_TRUE(choose(c));
  // A reference to the character's own path, so it is of use only until snapToNavigation drops
  // that path below.
  const nav::StraightPath& path = c.path();
  ASSERT_GE(path.count, 2);
  EXPECT_EQ(c.distance(), 0.0f);
  // Runs one unit past the end, so the position must stop where pointAtDistance stops.
  for (float d = 0; d < path.length + 1; d += 0.37f) {
    c.setDistance(d);
    c.walkStep(0.2f);
    r3dV expected;
    path.pointAtDistance(d, false, &expected);
    // Exact equality: the blend factor of 0.2 smooths the heading but must not touch the position.
    EXPECT_EQ(c.position().x, expected.x) << d;
    EXPECT_EQ(c.position().y, expected.y) << d;
    EXPECT_EQ(c.position().z, expected.z) << d;
    EXPECT_EQ(c.position().w, 0.0f);
    float length = std::hypot(c.direction().x, c.direction().y, c.direction().z);
    // Blending two directions shortens the result, so this checks that it is brought back to unit
    // length.
    EXPECT_NEAR(length, 1, 1e-5f);
    const math::Matrix44& node = nodeOf(c);
    EXPECT_EQ(node.m[3][0], expected.x);
    EXPECT_EQ(node.m[3][2], expected.z);
  }
  // Arrival: the path is dropped and walking stops.
  EXPECT_TRUE(c.snapToNavigation());
  // With the path still in place, distance 0 would put the character back at the start. An
  // unchanged position shows that the path is gone.
  math::Vector4 before = c.position();
  c.setDistance(0);
  c.walkStep(0.2f);
  EXPECT_EQ(std::memcmp(&before, &c.position(), sizeof before), 0);
}

// The heading follows the blend factor, the pitch eases in by a fixed share each step, and the
// model tilts if the character asks to be aligned.
TEST_F(WalkingCharacterTest, BlendTiltAndAlignment) {
  loadNavigation(kSurface);
  // A ramp rising 1 in 2 along +z: its elevation is atan(0.5).
  const float elevation = std::atan(0.5f);
  // A rise of 10 over 20 along z, about 22.4 long. It is laid by hand because the loaded surface
  // is flat.
  const std::vector<r3dV> ramp = {{5, 0, 5}, {5, 10, 25}};
  struct Case {
    const char* name;
    float blend;
    bool aligns;
  } cases[] = {{"blend 0", 0, false}, {"blend 0.2", 0.2f, false}, {"aligned", 0.2f, true}};
  for (const Case& k : cases) {
    TestCharacter& c = character();
    c.aligns = k.aligns;
    c.placeAt({5, 0, 5, 0});
    c.layPath(ramp);
    c.setDistance(1);
    c.walkStep(k.blend);
    // One unit along the ramp advances z by 2 / sqrt(5), about 0.894.
    EXPECT_NEAR(c.position().z, 5 + 2 / std::sqrt(5.0f), 1e-5f) << k.name;
    // The first step covers 5 percent of the way from 0 to the slope: 0.05 * 0.4636, about 0.023
    // rad, negative when going uphill.
    EXPECT_NEAR(c.pitch(), -0.05f * elevation, 1e-6f) << k.name;
    // A blend of 0 keeps the starting heading along x although the path runs along z.
    if (k.blend == 0) {
      EXPECT_NEAR(c.direction().x, 1, 1e-6f) << k.name;
      EXPECT_NEAR(c.direction().z, 0, 1e-6f) << k.name;
    } else {
      EXPECT_GT(c.direction().z, 0.1f) << k.name;
    }
    // Standing still keeps direction and pitch.
    math::Vector4 direction = c.direction();
    float pitch = c.pitch();
    // The same distance again means no movement and so no direction to derive; the old values must
    // be kept bit for bit.
    c.walkStep(k.blend);
    EXPECT_EQ(std::memcmp(&direction, &c.direction(), sizeof direction), 0) << k.name;
    EXPECT_EQ(pitch, c.pitch()) << k.name;
    // Ends at distance 21, short of the ramp's end, so each step really moves. After 201 steps
    // 0.95 to that power leaves about 0.00003 of the gap, within the tolerance.
    for (int i = 1; i <= 200; ++i) {
      c.setDistance(1 + 0.1f * i);
      c.walkStep(k.blend);
    }
    EXPECT_NEAR(c.pitch(), -elevation, 1e-4f) << k.name;
    const math::Matrix44& node = nodeOf(c);
    if (k.aligns) {
      // The model's up axis leans back as its front rises.
      EXPECT_GT(std::fabs(node.m[1][2]), 0.3f) << k.name;
      // Leaning by the slope leaves cos(atan(0.5)), about 0.894, of the up axis vertical.
      EXPECT_NEAR(node.m[1][1], std::cos(elevation), 1e-3f) << k.name;
    } else {
      // Without alignment the pitch is still tracked, but the model has to stay exactly upright.
      EXPECT_EQ(node.m[1][0], 0.0f) << k.name;
      EXPECT_EQ(node.m[1][1], 1.0f) << k.name;
      EXPECT_EQ(node.m[1][2], 0.0f) << k.name;
    }
  }
}

// Records the events fired on an emitter by the actions they carry.
struct RecordingAction final : sound::engine::EventAction {
  // Keeps plain pointers to the name and the log, so both have to outlive the action.
  RecordingAction(const char* name, std::vector<std::string>* log) : name(name), log(log) {}
  void execute(sound::engine::Emitter&) const override { log->push_back(name); }
  const char* name;
  std::vector<std::string>* log;
};

// A silent sound engine with a project of the three footstep events in memory.
class FootstepSound {
 public:
  FootstepSound() {
    // The engine is created only if the system came up, and ok tells the test whether both did.
    ok = sound::createSystem(mem::getSystemDefaultPool(), sound::kSilentDevice) &&
         sound::SoundEngine::create(8) != nullptr;
    const char* names[] = {BaseWalkingNPCInstance::kSandStep, BaseWalkingNPCInstance::kWoodStep,
                           BaseWalkingNPCInstance::kConcreteStep};
    for (int i = 0; i < 3; ++i) {
      actions_[i] = std::make_unique<RecordingAction>(names[i], &fired);
      pointers_[i].object = actions_[i].get();
      // An event refers to its action through pointers_, and the project refers to events_, all
      // members of this object, so it must stay where it was built.
      events_[i].actions = {&pointers_[i], 1};
      events_[i].nameHash = sound::engine::hashName(names[i]);
    }
    // Sorting moves whole events, each with its reference into pointers_, so afterwards events_[i]
    // need not belong to actions_[i].
    std::sort(std::begin(events_), std::end(events_),
              [](const sound::engine::Event& a, const sound::engine::Event& b) { return a.nameHash < b.nameHash; });
    project_.events = {events_, 3};
    if (ok) sound::setProject(&project_);
  }
  ~FootstepSound() {
    if (sound::isEngineCreated()) {
      // The project is taken away before the engine and the engine before the system. The members
      // the project refers to are freed after this body has run.
      sound::setProject(nullptr);
      sound::destroyEngine();
    }
    sound::destroySystem();
  }
  std::vector<std::string> take() {
    // The engine is updated before the log is read, and the swap empties the log, so a call
    // returns what was recorded since the last one.
    sound::updateEngine();
    std::vector<std::string> out;
    out.swap(fired);
    return out;
  }

  bool ok = false;
  std::vector<std::string> fired;

 private:
  std::unique_ptr<RecordingAction> actions_[3];
  cstl::Pointer<char> pointers_[3];
  sound::engine::Event events_[3];
  sound::engine::Project project_;
};

// Loads no navigation, so placeAt keeps each point exactly and the footstep depends on nothing but
// the ground bodies.
TEST_F(WalkingCharacterTest, FootstepsSoundByTheSurfaceUnderTheFeet) {
  // A local object, gone before the fixture's TearDown clears the characters, so the test has to
  // clear them itself at its end.
  FootstepSound sound;
  ASSERT_TRUE(sound.ok);
  TestCharacter& c = character();
  struct Case {
    // The centre of a slab: 100 + 10 * k in the order of levelFiles. 170 is past the last one.
    float x;
    // Null stands for silence: surface type 10, a slab without a type, or no slab at all.
    const char* heard;
  } cases[] = {
      {100, BaseWalkingNPCInstance::kSandStep},  // 6
      {110, BaseWalkingNPCInstance::kSandStep},  // 7
      {120, BaseWalkingNPCInstance::kWoodStep},  // 8
      {130, BaseWalkingNPCInstance::kConcreteStep},  // 9
      {140, nullptr},  // 10
      {150, nullptr},  // no surface type
      {170, nullptr},  // nothing below
  };
  for (const Case& k : cases) {
    c.placeAt({k.x, 0, 100, 0});
    // Confirms that the character is off any surface and therefore stands at y 0, level with the
    // tops of the slabs.
    ASSERT_FALSE(c.placed());
    c.playFootstep();
    std::vector<std::string> heard = sound.take();
    if (k.heard) {
      EXPECT_EQ(heard, std::vector<std::string>{k.heard}) << k.x;
    } else {
      EXPECT_TRUE(heard.empty()) << k.x;
    }
  }
  // Standing 50 units above the slab the ray still reaches it; 99 above it does not.
  c.placeAt({120, 50, 100, 0});
  c.playFootstep();
  EXPECT_EQ(sound.take(), std::vector<std::string>{BaseWalkingNPCInstance::kWoodStep});
  c.placeAt({120, 99, 100, 0});
  c.playFootstep();
  EXPECT_TRUE(sound.take().empty());
  // An id of -1 would mean no emitter was made. The emitter must also have followed the character
  // to x 120.
  ASSERT_NE(c.emitter().id(), -1);
  EXPECT_EQ(sound::getEngine()->emitter(c.emitter().id()).position[0], 120.0f);
  characters.clear();  // the emitters go before the engine
}

// The last event of each list is given as time before the clip's end, the earlier ones as time
// from its start.
TEST(WalkingCharacterEvents, ClipListsArePointEventsWithBoundedNames) {
  anim::Clip clip(anim::kClipUniform, 2.5f, 0, 0, -1);
  const char* longName = "a_name_of_forty_characters_0123456789abc";
  // Names are cut to 31 characters, so this one of 40 has to come back shortened.
  ASSERT_EQ(std::strlen(longName), 40u);
  struct Case {
    const char* form;
    std::unique_ptr<anim::EventList> list;
    std::vector<std::pair<std::string, float>> expected;
  };
  Case cases[3];
  // With a clip of 2.5 s, 0.25 before the end is 2.25. The two other forms give 2.5 - 0 = 2.5 and
  // 2.5 - 0.3 = 2.2.
  cases[0] = {"one", std::unique_ptr<anim::EventList>(BaseWalkingNPCInstance::makeClipEventList(clip, longName, 0.25f)),
              {{std::string(longName, 31), 2.25f}}};
  cases[1] = {"two",
              std::unique_ptr<anim::EventList>(
                  BaseWalkingNPCInstance::makeClipEventList(0.5f, "walkStep", "walkStep", clip, 0)),
              {{"walkStep", 0.5f}, {"walkStep", 2.5f}}};
  cases[2] = {"three",
              std::unique_ptr<anim::EventList>(BaseWalkingNPCInstance::makeClipEventList(
                  0.4f, "throwGrab", 1.1f, "throwRelease", "throwFinished", clip, 0.3f)),
              {{"throwGrab", 0.4f}, {"throwRelease", 1.1f}, {"throwFinished", 2.2f}}};
  for (Case& k : cases) {
    ASSERT_NE(k.list, nullptr) << k.form;
    ASSERT_EQ(k.list->count(), k.expected.size()) << k.form;
    for (std::uint32_t i = 0; i < k.list->count(); ++i) {
      const anim::Event& e = *k.list->event(i);
      EXPECT_EQ(e.name, k.expected[i].first) << k.form << " " << i;
      ASSERT_EQ(e.segmentCount, 1u);
      // Start and end are equal, which makes each event a point in time with one segment and no
      // duration.
      EXPECT_EQ(e.segments[0].start, k.expected[i].second) << k.form << " " << i;
      EXPECT_EQ(e.segments[0].end, k.expected[i].second) << k.form << " " << i;
      EXPECT_EQ(e.userData, nullptr);
    }
  }
  // The clip's owner takes a list and frees it with itself.
  clip.setEventList(cases[1].list.release());
  EXPECT_EQ(clip.eventList()->count(), 2u);
}

}  // namespace
}  // namespace game::npc
