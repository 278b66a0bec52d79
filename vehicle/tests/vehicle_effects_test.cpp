// What cars leave and throw as they drive, over the contact fixture's floor
// typed per case: the effect rows by ground and light, damage and the
// explosion, landings, sand traces, the light under the car, dirt, the
// ghost's blinking and the near-camera fade, traced through the effects
// holders (records in memory), the sound-event log and the render lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/ports/static_shadows.h"
#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/tests/decal_fixture.h"
#include "gfx/queue/render_item_list.h"
#include "gfx/scene/camera.h"
#include "gfx/tests/test_shader.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "gfx/vfx/tests/holder_fixture.h"
#include "vehicle/tests/vehicle_contact_fixture.h"
#include "vehicle/vehicle_effects.h"

namespace {

using namespace vehicletest;

// Integer property keys put on a ground body before it joins the world: the surface type picks the
// effect row, and the shadow layer puts a car standing on it in shade.
constexpr char kSurface[] = "velValueEditor_objectHasValue_SurfaceType";
constexpr char kShadowLayer[] = "velValueEditor_objectHasValue_SurfaceLayerShadow";
// Indexed by wheel number, so entry 0 is _LF and entry 3 is _RB; wheels 0 and 2 are the left ones.
const char* const kWheelSuffix[4] = {"_LF", "_RF", "_LB", "_RB"};

// Builds 10 fixed names and 5 x 2 x 2 x 3 x 4 = 240 combined ones, such as
// Car_Dust_Sand_Shadow_LF. Combinations a car is not expected to use are included too, so a wrong
// choice of row shows up as a wrong held name.
std::vector<std::string> effectNames() {
  std::vector<std::string> names = {"Car_Boost", "Car_Damage_1",    "Car_Damage_2",    "Car_Damage_3", "Critical_Damage",
                                    "Car_Virus",       "Car_Virus_Shadow", "AI_Air_tail", "Collision_Wood",
                                    "Collision_Stone"};
  for (const char* ground : {"Asphalt", "Sand", "WetSand", "Grass", "Water"})
    for (const char* light : {"", "_Shadow"})
      for (const char* who : {"Car_", "AI_"})
        for (const char* kind : {"Dust_", "Skid_", "Jump_"})
          for (const char* wheel : kWheelSuffix)
            names.push_back(std::string(who) + kind + ground + light + wheel);
  return names;
}

// Keeps the vehicles in the order their events came, so a test can check at once who exploded and
// how many times. The pointers are not owned.
struct ExplosionLog final : orn::GameEventHandler {
  void onCarExplosion(game::Vehicle* v) override { started.push_back(v); }
  void onCarExplosionFinished(game::Vehicle* v) override { finished.push_back(v); }
  std::vector<game::Vehicle*> started, finished;
};

// A 2 x 2 grid over x and z in [0, 10].
struct TestShadows final : game::ports::StaticShadows {
  // Hands out a pointer into this object, so it has to stay alive for as long as it is installed.
  const game::ports::StaticShadowGrid* grid() const override { return &cells; }
  // Row by row along x: 40 and 200 lie at low z, 120 and 255 at high z. The four differ, so
  // swapped axes would change the blended result.
  std::uint8_t bytes[4] = {40, 200, 120, 255};
  game::ports::StaticShadowGrid cells = {bytes, 2, 2, 0, 0, 10, 10};
};

// Adds an effects manager, an explosion listener and two render lists to the contact scene. A test
// sets the floor with ground(), advances with frame(), then reads the outcome from held(), the
// car's surfaceEffects() or the lists. The effects manager is created after the base scene and
// destroyed before it.
class SurfaceEffectsTest : public ContactSceneTest {
 protected:
  void SetUp() override {
    ContactSceneTest::SetUp();
    // Room for every held effect of both cars.
    ASSERT_TRUE(vfx::EffectsHolderManager::create(std::make_unique<part::ParticleSystemManager>(
        1024, 16384, 0, std::make_unique<vfxtest::NoRenderer>(16384))));
    for (const std::string& name : effectNames())
      vfx::EffectsHolderManager::get()->addRecord(records.record(name.c_str(), {}, {records.particles(2)}));
    orn::GameEventManager::get()->addHandler(&explosions);
    opaque.reserve(64);
    blended.reserve(64);
    // Slot 0 of the group collects opaque items and slot 1 blended ones. The fade test tells a
    // solid body from a fading one by which list it lands in.
    lists.groups[0][0] = &opaque;
    lists.groups[0][1] = &blended;
    // About 42 m from the origin, where the cars are parked, so the near-camera fade stays out of
    // play until a test moves the camera.
    camera.position = {0, 30, -30, 0};
  }
  void TearDown() override {
    // The installed grid is a test's local object, so the pointer to it must not be left for the
    // next test.
    game::ports::installStaticShadows(nullptr);
    // The cars let go of their holders before the manager goes.
    loaders.clear();
    vfx::EffectsHolderManager::destroy();
    ContactSceneTest::TearDown();
  }

  // A property stays as first set, so each ground is a new floor in the old one's place.
  void ground(int type, bool shadow = false) {
    game::PhysicsWorld* world = game::PhysicsWorld::get();
    // The old floor leaves the world while the fixture still holds it; the assignment below
    // replaces that pointer.
    world->removeEntity(floor.get());
    floor = physics_test::makeMeshPlane(200.0f, 20);
    // A negative type leaves the property off altogether, which gives a floor without a type
    // rather than one of type 0.
    if (type >= 0) setInt(floor.get(), kSurface, type);
    if (shadow) setInt(floor.get(), kShadowLayer, 1);
    ASSERT_TRUE(world->addEntity(floor.get()));
    // The kit's wheels hold the body they stood on until a step casts them
    // again: one step before the cars read their ground.
    world->stepWorldOnce();
  }

  // A frame as the race runs it, the player kept rolling at the speed.
  void frame(float speed = 10.0f) {
    // Sideways motion is cancelled and forward speed imposed, but the vertical speed is carried
    // over, so falling, settling and the throw of an explosion still come from the physics.
    for (game::Vehicle* car : {player, rival})
      car->chassis()->setLinearVelocity({0, car->chassis()->linearVelocity().y, speed, 0});
    // The order matters: the step refreshes the contacts, update() then reads them, and drawing
    // comes last.
    step();
    for (game::Vehicle* car : {player, rival}) car->update(kDt);
    // Emptied before each drawing, so the counts describe the latest frame only.
    opaque.clear();
    blended.clear();
    for (game::Vehicle* car : {player, rival}) car->render(true, camera, lists);
  }

  // Walks both of the manager's lists, so a holder counts whether it is active or idle. A name
  // appears once for each holder that uses it.
  std::vector<std::string> held() {
    std::vector<std::string> out;
    vfx::EffectsHolderManager* m = vfx::EffectsHolderManager::get();
    for (vfx::EffectsHolderList* list : {&m->activeHolders, &m->idleHolders})
      for (vfx::EffectsHolder* h = list->head(); h; h = h->nextItem()) out.push_back(h->data->name);
    return out;
  }
  bool holds(const std::string& name) {
    std::vector<std::string> h = held();
    return std::find(h.begin(), h.end(), name) != h.end();
  }

  // Fixture members outlive TearDown(), so the records are still there when the manager is
  // destroyed.
  vfxtest::Records records;
  ExplosionLog explosions;
  gfx::RenderItemList opaque, blended;
  game::EnvironmentBuckets lists;
  gfx::Camera camera;
};

// Grass is expected to use its plain row in shade as well, although a _Shadow row is registered
// for it. Type 9 shares the asphalt rows with type 2.
TEST_F(SurfaceEffectsTest, EachWheelTakesTheFirstDustRowOfItsGroundAndLight) {
  struct Case {
    int type;
    bool shadow;
    const char* player;
    const char* rival;
  } cases[] = {
      {4, false, "Car_Dust_Grass", "AI_Dust_Grass"},
      {4, true, "Car_Dust_Grass", "AI_Dust_Grass"},
      {3, false, "Car_Dust_Sand", "AI_Dust_Sand"},
      {3, true, "Car_Dust_Sand_Shadow", "AI_Dust_Sand_Shadow"},
      {2, false, "Car_Dust_Asphalt", "AI_Dust_Asphalt"},
      {9, true, "Car_Dust_Asphalt_Shadow", "AI_Dust_Asphalt_Shadow"},
      {6, true, "Car_Dust_WetSand_Shadow", "AI_Dust_WetSand_Shadow"},
      {7, false, "Car_Dust_Water", "AI_Dust_Water"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player + std::string(c.shadow ? " in shadow" : " in light"));
    ground(c.type, c.shadow);
    // The light is found as the cars are drawn: a frame on, the rows follow it.
    frame();
    // Sweeps what the first frame raised under the previous light, so the ten frames below show
    // only rows chosen with the new one.
    vfx::EffectsHolderManager::get()->removeAll();
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(player->surfaceEffects().lightLevel, c.shadow ? 0.55f : 1.0f);
    for (const char* wheel : kWheelSuffix) {
      EXPECT_TRUE(holds(c.player + std::string(wheel))) << wheel;
    }
    EXPECT_TRUE(holds(c.rival + std::string("_LF")));
    std::vector<std::string> all = held();
    // Only names with Dust in them are judged, so skid or jump effects raised on the way do not
    // fail the case.
    for (const std::string& name : all)
      EXPECT_TRUE(name.find("Dust") == std::string::npos || name.find(c.player) == 0 || name.find(c.rival) == 0)
          << name << " is not the row's";
    // The cars have rolled nearly 2 m in eleven frames; each case starts from the same places with
    // no holders left over.
    vfx::EffectsHolderManager::get()->removeAll();
    park(rival, 20, 0);
    park(player, 0, 0);
  }
}

TEST_F(SurfaceEffectsTest, AHeldBoostEffectSweptByTheManagerIsMadeAgain) {
  ground(2);
  frame();
  player->updateBoostEffects();
  EXPECT_TRUE(holds("Car_Boost"));
  // Takes the holder away without telling the car. No frame runs before the next call, so only
  // updateBoostEffects() can bring the effect back.
  vfx::EffectsHolderManager::get()->removeAll();
  EXPECT_FALSE(holds("Car_Boost"));
  player->updateBoostEffects();
  EXPECT_TRUE(holds("Car_Boost")) << "the car forgot the swept holder and made a new one";
}

TEST_F(SurfaceEffectsTest, AStandingCarRaisesNoDust) {
  // Sand does raise dust at speed, so its absence here comes from the car standing still.
  ground(3);
  for (int i = 0; i < 10; ++i) frame(0.0f);
  for (const std::string& name : held()) EXPECT_EQ(name.find("Dust"), std::string::npos) << name;
}

TEST_F(SurfaceEffectsTest, DamageLevelsSwapTheFireAndTheWreckExplodesOnce) {
  npctest::SoundLog sounds({"play_car_fire_small", "stop_car_fire_small", "play_car_fire_big", "stop_car_fire_big",
                            "play_vehicle_explosion"});
  ASSERT_TRUE(sounds.ok);
  // With a maximum of 1 the lives below read as fractions: 0.2 gives level 1, 0.05 level 2 and 0
  // level 3.
  player->setVehicleMaxLife(1.0f);
  struct Level {
    float life;
    int level;
    std::vector<std::string> posted;
    const char* effect;
  } levels[] = {
      {0.2f, 1, {"play_car_fire_small"}, "Car_Damage_1"},
      {0.05f, 2, {"stop_car_fire_small", "play_car_fire_big"}, "Car_Damage_2"},
      {0.0f, 3, {"stop_car_fire_big", "play_car_fire_big"}, "Car_Damage_3"},
  };
  // The levels must run in this order, since each expects the fire sound of the one before to be
  // stopped. Level 3 stops the big fire and starts it again.
  for (const Level& l : levels) {
    SCOPED_TRACE(l.level);
    player->setVehicleLife(l.life, true);
    frame(0.0f);
    EXPECT_EQ(player->getDamageLevel(), l.level);
    EXPECT_EQ(sounds.take(), l.posted);
    EXPECT_TRUE(holds(l.effect));
    for (const char* other : {"Car_Damage_1", "Car_Damage_2", "Car_Damage_3"})
      if (std::string(other) != l.effect) {
        EXPECT_FALSE(holds(other)) << other;
      }
  }
  EXPECT_EQ(explosions.started, std::vector<game::Vehicle*>{player});
  EXPECT_TRUE(player->controllerLocked());

  // 3.7 s from the wreck: the blast once, in the frame that passes 2.7 s.
  int blasts = 0, blastFrame = -1;
  float countdown = player->surfaceEffects().explosionCountdown;
  // At 1/60 s a frame, 3.7 s is about 222 frames and the blast comes after about 60. The limit of
  // 400 only ends the loop should the countdown stick.
  for (int f = 1; countdown > 0 && f < 400; ++f) {
    // Countdown and vertical speed are taken before the frame, so the checks below can bracket the
    // crossing of 2.7 s and measure the kick of that single frame.
    float before = countdown;
    float rise = player->chassis()->linearVelocity().y;
    frame(0.0f);
    countdown = player->surfaceEffects().explosionCountdown;
    std::vector<std::string> posted = sounds.take();
    if (std::count(posted.begin(), posted.end(), "play_vehicle_explosion") > 0) {
      ++blasts;
      blastFrame = f;
      EXPECT_GT(before, 2.7f);
      EXPECT_LE(countdown, 2.7f);
      EXPECT_GT(player->chassis()->linearVelocity().y - rise, 5.0f) << "thrown up by the blast";
      EXPECT_TRUE(holds("Critical_Damage"));
    }
    if (countdown > 0) {
      // The finished event may not come while any countdown is left.
      EXPECT_TRUE(explosions.finished.empty());
    }
  }
  EXPECT_EQ(blasts, 1);
  EXPECT_NEAR(blastFrame, 60, 1);
  EXPECT_EQ(explosions.finished, std::vector<game::Vehicle*>{player});
  // One frame past the end, to show that the finished event is not raised a second time.
  frame(0.0f);
  EXPECT_EQ(explosions.finished.size(), 1u);
}

TEST_F(SurfaceEffectsTest, ALandingWithoutTypedGroundIsSilentAndOnTypedGroundSounds) {
  npctest::SoundLog sounds({"play_vehicle_landing", "play_vehicle_jump"});
  ASSERT_TRUE(sounds.ok);
  // The fixture's own floor has no surface type, so the landing asked for next finds nothing to
  // sound on.
  frame(0.0f);
  player->landingEffects(1.0f);
  EXPECT_TRUE(sounds.take().empty());
  ground(3);
  frame(0.0f);
  // The new floor itself is a landing; only the one asked for counts here.
  sounds.take();
  player->landingEffects(1.0f);
  EXPECT_EQ(sounds.take(), std::vector<std::string>{"play_vehicle_landing"});
  for (const char* wheel : kWheelSuffix) EXPECT_TRUE(holds(std::string("Car_Jump_Sand") + wheel)) << wheel;
}

TEST_F(SurfaceEffectsTest, TheLandingSharesSumToOneOverTheTypedWheels) {
  // The same order as Case::expected, because the loop below pairs the two by index.
  const char* shares[] = {"landing_asphalt", "landing_sand", "landing_metal", "landing_grass", "landing_wood"};
  npctest::SoundLog sounds({"play_vehicle_landing"},
                           {"timeInTheAir", "landing_asphalt", "landing_sand", "landing_metal", "landing_grass",
                            "landing_wood"});
  ASSERT_TRUE(sounds.ok);
  // The left wheels (0 and 2, at +x) on one slab, the right ones on another;
  // -1 leaves a slab untyped. Shares in the order above.
  struct Case {
    int left, right;
    // Each typed wheel counts equally: two on type 3 and two on type 2 give sand 0.5 and asphalt
    // 0.5. Untyped wheels are left out of the total, so 3 beside -1 gives sand 2 / 2 = 1, not 0.5.
    // Types 6 and 7 both count as sand here, though their dust rows differ.
    float expected[5];
  } cases[] = {
      {3, 2, {0.5f, 0.5f, 0, 0, 0}},
      {9, 6, {0.5f, 0.5f, 0, 0, 0}},
      {8, 5, {0, 0, 0.5f, 0, 0.5f}},
      {4, 7, {0, 0.5f, 0, 0.5f, 0}},
      {3, -1, {0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.right));
    game::PhysicsWorld* world = game::PhysicsWorld::get();
    // The slabs of the last case leave the world before clearing the list lets go of them.
    for (auto& body : props) world->removeEntity(body.get());
    props.clear();
    // Typed before they join the world, as the ground's floors are.
    const int types[2] = {c.left, c.right};
    for (int side = 0; side < 2; ++side) {
      // These are half extents: the slabs meet at x = 0, and their tops stand at -0.45 + 0.5 =
      // 0.05, just above the floor, so the wheels rest on them.
      cstl::RefPtr<pp::Shape> box = pp::Shape::createBox({5, 0.5f, 10, 0});
      pp::RigidBodyInfo info;
      info.shape = box.get();
      info.transform.translation = {side == 0 ? 5.0f : -5.0f, -0.45f, 0, 0};
      info.motionType = pp::kMotionFixed;
      props.push_back(pp::RigidBody::create(info));
      if (types[side] >= 0) setInt(props.back().get(), kSurface, types[side]);
      ASSERT_TRUE(world->addEntity(props.back().get()));
    }
    park(player, 0, 0);
    // Lets the car settle on the new slabs; the take() after it throws away whatever sounded
    // meanwhile.
    for (int i = 0; i < 20; ++i) frame(0.0f);
    sounds.take();
    player->landingEffects(0.75f);
    EXPECT_EQ(sounds.take(), std::vector<std::string>{"play_vehicle_landing"});
    EXPECT_EQ(sounds.parameter(player->emitterId(), "timeInTheAir"), 0.75f);
    float sum = 0;
    for (int k = 0; k < 5; ++k) {
      float share = sounds.parameter(player->emitterId(), shares[k]);
      EXPECT_FLOAT_EQ(share, c.expected[k]) << shares[k];
      sum += share;
    }
    EXPECT_FLOAT_EQ(sum, 1.0f);
  }
}

// Tufts every half metre over the floor about the player, trampled at the given strength.
struct Lawn {
  // The builder reads origin, which works because origin is declared before it and members are
  // initialised in declaration order.
  explicit Lawn(float strength) : builder(1, 1, 1, 64.0f, origin), parameters{3, 1, 50, strength} {
    // Steps of 0.5 are exact in floating point, so both ends are included: 33 x 65 = 2145 tufts.
    // The lawn reaches further along +z because that is where the cars roll.
    for (float x = -8; x <= 8; x += 0.5f)
      for (float z = -8; z <= 24; z += 0.5f) builder.add(x, 0, z);
    EXPECT_TRUE(game::GrassImporter::create());
    EXPECT_TRUE(game::GrassImporter::get()->attach(&parameters, builder.build(prototypes)));
  }
  ~Lawn() {
    // Detached first, while the parameters that attach() was given by address still exist.
    game::GrassImporter::get()->detach();
    game::GrassImporter::destroy();
  }
  float origin[3] = {-32, -32, -32};
  rgtest::GridBuilder builder;
  std::vector<game::rubbish_grass::DecalPrototype> prototypes{{nullptr, nullptr, 0, nullptr}};
  game::rubbish_grass::GrassParameters parameters;
};

TEST_F(SurfaceEffectsTest, GrassDenseEnoughUnderAWheelMakesItsGroundGrass) {
  npctest::SoundLog sounds({}, {"grass_trample"});
  ASSERT_TRUE(sounds.ok);
  ground(3);
  // The switch to grass lies above 0.45 and at or below 0.5. The trample value follows its own
  // rule: 5 x 0.1 = 0.5, while 5 x 0.45 = 2.25 is cut to 1 although the dust is still sand.
  struct Case {
    float strength;
    const char* dust;
    float trample;
  } cases[] = {
      // The middle and four wheels each find the strength: summed, at most 1.
      {0.8f, "Car_Dust_Grass", 1.0f},
      {0.5f, "Car_Dust_Grass", 1.0f},
      {0.45f, "Car_Dust_Sand", 1.0f},
      {0.1f, "Car_Dust_Sand", 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    Lawn lawn(c.strength);
    park(player, 0, 0);
    for (int i = 0; i < 5; ++i) frame();
    // Drops the dust of the first frames, so the next five show the row the car has settled on.
    vfx::EffectsHolderManager::get()->removeAll();
    for (int i = 0; i < 5; ++i) frame();
    for (const char* wheel : kWheelSuffix) {
      EXPECT_TRUE(holds(c.dust + std::string(wheel))) << wheel;
    }
    for (int w = 0; w < 4; ++w) EXPECT_FLOAT_EQ(player->surfaceEffects().grassWheel[w], c.strength) << w;
    EXPECT_NEAR(sounds.parameter(player->emitterId(), "grass_trample"), c.trample, 1e-5f);
    vfx::EffectsHolderManager::get()->removeAll();
  }
  // Without grass the parameter is 0 and the ground is the floor's again.
  frame();
  EXPECT_EQ(sounds.parameter(player->emitterId(), "grass_trample"), 0.0f);
  EXPECT_EQ(player->surfaceEffects().wheelType[0], 3);
}

TEST_F(SurfaceEffectsTest, AHiddenCarFadesInOverItsDelayAndIsGoneAfterIt) {
  rival->hide(0.0f);
  frame(0.0f);
  EXPECT_EQ(rival->surfaceEffects().drawn, game::VehicleEffects::kNotDrawn) << "no delay: not drawn at once";
  // The opacity is the elapsed part of the delay: 60 frames are 1 s of 2, so 0.5; 105 frames are
  // 1.75 s, so 0.875; by 125 frames the 2 s are over and the car is no longer drawn.
  player->hide(2.0f);
  EXPECT_TRUE(player->fadingIn());
  for (int i = 0; i < 60; ++i) frame(0.0f);
  EXPECT_EQ(player->surfaceEffects().drawn, game::VehicleEffects::kBody);
  EXPECT_NEAR(player->surfaceEffects().targetAlpha, 0.5f, 0.01f) << "a second of two";
  for (int i = 0; i < 45; ++i) frame(0.0f);
  EXPECT_NEAR(player->surfaceEffects().targetAlpha, 0.875f, 0.01f);
  for (int i = 0; i < 20; ++i) frame(0.0f);
  EXPECT_FALSE(player->fadingIn());
  EXPECT_EQ(player->surfaceEffects().drawn, game::VehicleEffects::kNotDrawn) << "the delay ran out";
}

TEST_F(SurfaceEffectsTest, SandTracesLaySegmentsApartAndEndOffSand) {
  ground(3);
  for (int i = 0; i < 60; ++i) frame();
  // A reference to the car's own strip, so the later checks see it as it is by then.
  const game::TraceStrip& trace = player->surfaceEffects().traces[0];
  ASSERT_GT(trace.count(), 5);
  for (int i = 1; i < trace.count(); ++i) {
    const game::TraceSegment &a = trace.at(i - 1), &b = trace.at(i);
    float dx = b.left.x - a.left.x, dy = b.left.y - a.left.y, dz = b.left.z - a.left.z;
    float ex = b.right.x - a.right.x, ey = b.right.y - a.right.y, ez = b.right.z - a.right.z;
    // Distances are squared and the edge that moved further decides. At 10 m/s a frame covers
    // 0.167 m, so the fourth frame is the first far enough: 0.667 m, squared 0.44.
    EXPECT_GE(std::max(dx * dx + dy * dy + dz * dz, ex * ex + ey * ey + ez * ez), 0.3f) << i;
    // Four times the squared spacing is twice the distance, which would leave room for a segment
    // in between.
    EXPECT_LT(dx * dx + dy * dy + dz * dz, 0.3f * 4.0f) << "no segment skipped at " << i;
    EXPECT_TRUE(b.joined);
    EXPECT_EQ(b.colour, 0xFFFFFFFFu);
  }
  // Each wheel's strip lies (index + 1) cm over its contact.
  for (int w = 0; w < 4; ++w) {
    const game::TraceSegment& s = player->surfaceEffects().traces[w].newest();
    EXPECT_NEAR(s.left.y - s.reference.y, 0.01f * static_cast<float>(w + 1), 1e-5f) << w;
  }
  ground(2);
  // ground() steps the world without updating the cars, so this is still the count laid on sand.
  int laid = trace.count();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FALSE(trace.open());
  EXPECT_EQ(trace.count(), laid);
}

TEST(TraceStripTest, TheRingWrapsAtThreeHundredInItsOwnStorage) {
  game::TraceStrip strip;
  // Kept to show that filling and wrapping the ring never moves its storage.
  const game::TraceSegment* storage = strip.storage();
  for (int i = 0; i < 350; ++i) {
    float z = static_cast<float>(i);
    ASSERT_TRUE(strip.lay({0, 0, z, 0}, {1, 0, z, 0}, {0.5f, 0, z, 0}, 0xFFFFFFFFu, true));
    EXPECT_FALSE(strip.lay({0, 0, z + 0.5f, 0}, {1, 0, z + 0.5f, 0}, {}, 0xFFFFFFFFu, true)) << "0.25 m² is too near";
  }
  // Of 350 segments the ring keeps the last 300, so the oldest lies at z = 50 and the newest at
  // 349.
  EXPECT_EQ(strip.count(), 300);
  EXPECT_EQ(strip.storage(), storage);
  EXPECT_EQ(strip.at(0).left.z, 50.0f);
  EXPECT_EQ(strip.newest().left.z, 349.0f);
  // Ending the strip drops the distance check, so a segment at the very place of the last one is
  // accepted, but it is not joined to it.
  strip.end();
  ASSERT_TRUE(strip.lay({0, 0, 349, 0}, {1, 0, 349, 0}, {}, 0xFFFFFFFFu, true)) << "an ended strip starts again";
  EXPECT_FALSE(strip.newest().joined);
}

TEST_F(SurfaceEffectsTest, TheLightUnderTheCarIsTheShadowBodyOrTheGridBilinear) {
  TestShadows shadows;
  game::ports::installStaticShadows(&shadows);
  // Cell centres at 2.5 and 7.5; held at the edge cells; 255 past the grid.
  auto expected = [&](float x, float z) {
    auto at = [&](int c, int r) { return static_cast<float>(shadows.bytes[r * 2 + c]); };
    float u = std::clamp((x - 2.5f) / 5.0f, 0.0f, 1.0f), v = std::clamp((z - 2.5f) / 5.0f, 0.0f, 1.0f);
    return (at(0, 0) * (1 - u) + at(1, 0) * u) * (1 - v) + (at(0, 1) * (1 - u) + at(1, 1) * u) * v;
  };
  struct Point {
    float x, z;
  } points[] = {{2.5f, 2.5f}, {5.0f, 5.0f}, {4.0f, 6.5f}, {1.0f, 9.0f}, {7.5f, 3.0f}};
  for (const Point& p : points)
    EXPECT_NEAR(game::bilinearStaticShadow(shadows.cells, p.x, p.z), expected(p.x, p.z), 1e-3f) << p.x << " " << p.z;
  // The two sides differ: 1 past the upper edge already reads as full light, while below zero a
  // point less than a cell of 5 away still takes the edge value.
  EXPECT_EQ(game::bilinearStaticShadow(shadows.cells, 11.0f, 5.0f), 255.0f);
  EXPECT_EQ(game::bilinearStaticShadow(shadows.cells, -6.0f, 5.0f), 255.0f);
  EXPECT_EQ(game::bilinearStaticShadow(shadows.cells, -1.5f, 5.0f), expected(0.0f, 5.0f)) << "within a cell of the edge";

  // Around (4, 6.5) the grid gives 146, and 146 / 255 = 0.573 lies just above the lower limit of
  // 0.55, so the blended value itself is tested here and not the clamp.
  park(player, 4.0f, 6.5f);
  frame(0.0f);
  math::Vector4 at = game::physics::toVector4(player->chassis()->position());
  EXPECT_NEAR(player->surfaceEffects().lightLevel, std::clamp(expected(at.x, at.z) / 255.0f, 0.55f, 1.0f), 1e-4f);
  park(player, 2.5f, 2.5f);
  frame(0.0f);
  EXPECT_EQ(player->surfaceEffects().lightLevel, 0.55f) << "40 / 255 is clamped";
  game::ports::installStaticShadows(nullptr);
  frame(0.0f);
  EXPECT_EQ(player->surfaceEffects().lightLevel, 1.0f) << "no grid: full light";
  // No type and no grid any more, so the 0.55 can only come from the shadow layer of the floor.
  ground(-1, true);
  for (int i = 0; i < 8; ++i) frame(0.0f);
  EXPECT_EQ(player->surfaceEffects().lightLevel, 0.55f);
  EXPECT_NEAR(player->surfaceEffects().averagedLight, 0.55f, 1e-6f) << "eight frames of it";
}

TEST_F(SurfaceEffectsTest, DirtRisesOnSandAndFallsOffItAHundredthAFrame) {
  ground(3);
  for (int i = 0; i < 20; ++i) frame();
  float dirt = player->surfaceEffects().dirt;
  EXPECT_NEAR(dirt, 0.19f, 0.011f);
  frame();
  EXPECT_NEAR(player->surfaceEffects().dirt - dirt, 0.01f, 1e-5f);
  ground(2);
  // Two frames let the change of ground take effect before the fall over a single frame is
  // measured.
  frame();
  frame();
  float off = player->surfaceEffects().dirt;
  frame();
  EXPECT_NEAR(off - player->surfaceEffects().dirt, 0.01f, 1e-5f);
  ground(7);
  frame();
  EXPECT_EQ(player->surfaceEffects().dirt, 0.0f) << "water washes it";
}

TEST_F(SurfaceEffectsTest, AGhostBlinksEachPeriodAndAPeriodOfNothingShowsSteadily) {
  struct Case {
    float period;
    bool steady;
  } cases[] = {{0.25f, false}, {0.0f, true}, {-1.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    // Ends the ghost of the previous case first, so each period starts afresh.
    player->setGhost(false, 0, 0);
    player->setGhost(true, 100.0f, c.period);
    std::vector<int> drawn;
    for (int i = 0; i < 60; ++i) {
      frame(0.0f);
      drawn.push_back(player->surfaceEffects().drawn);
    }
    int shown = static_cast<int>(std::count(drawn.begin(), drawn.end(), game::VehicleEffects::kGhost));
    int hidden = static_cast<int>(std::count(drawn.begin(), drawn.end(), game::VehicleEffects::kNotDrawn));
    // A ghost is either drawn as one or not drawn; no frame may show the ordinary body.
    EXPECT_EQ(shown + hidden, 60);
    if (c.steady) {
      EXPECT_EQ(shown, 60);
      continue;
    }
    // A second of frames at 1/60 s: four periods of 15 frames, shown and hidden in turn.
    int changes = 0;
    for (std::size_t i = 1; i < drawn.size(); ++i) changes += drawn[i] != drawn[i - 1];
    // Four periods have three changes between them; a fourth is allowed in case rounding starts a
    // fifth period within the 60 frames.
    EXPECT_GE(changes, 3);
    EXPECT_LE(changes, 4);
    EXPECT_NEAR(shown, 30, 1);
    EXPECT_EQ(drawn.front(), game::VehicleEffects::kGhost);
  }
}

// The body parameters of a car shader, after the eight pass-state records.
struct BodyParams {
  // The last parameter starts at 160 and takes 16 bytes, so the block ends at 176. A parameter
  // added here has to raise this size with it.
  static constexpr std::uint32_t kValueSize = 176;
  gfx::Shader::ParamInfo params[3] = {
      {"alphaModificator", 1, 0, 128, 16, 0},
      {"lightModificator", 1, 0, 144, 16, 0},
      {"dirtFactor", 1, 0, 160, 16, 0},
  };
};

TEST_F(SurfaceEffectsTest, NearTheCameraTheBodyFadesToHalfAndIsDrawnBlended) {
  // The fixture's meshes have neither materials nor geometry: the near mesh
  // gets them. The rival shares it, and goes.
  rival->hide(0.0f);
  BodyParams table;
  gfx::testing::TestShader shader{table.params, 3, BodyParams::kValueSize};
  std::unique_ptr<gfx::Material> body(shader.createMaterial());
  ASSERT_NE(body, nullptr);
  gfx::RenderEntity geometry;
  std::vector<gfx::RenderItemData*> items;
  for (game::LevelMeshLayer& layer : player->meshes()->lod[0]->mesh.mesh->layers)
    for (std::uint32_t i = 0; i < layer.count; ++i)
      if (gfx::RenderItemData* item = layer.nodes[i].item) {
        // The mesh items get plain pointers to this test's local material and geometry, which must
        // stay alive for every frame drawn with them.
        item->material = body.get();
        item->entity = &geometry;
        items.push_back(item);
      }
  ASSERT_FALSE(items.empty());
  frame(0.0f);
  EXPECT_EQ(opaque.count(), items.size());
  EXPECT_EQ(blended.count(), 0u);
  math::Vector4 at = game::physics::toVector4(player->chassis()->position());
  // Little more than 1 m from the car. The 90 frames after it give the fade 1.5 s to reach its
  // floor of 0.5.
  camera.position = {at.x + 1.0f, at.y + 0.5f, at.z, 0};
  for (int i = 0; i < 90; ++i) frame(0.0f);
  EXPECT_EQ(player->surfaceEffects().targetAlpha, 0.5f);
  std::size_t drawnBlended = 0;
  for (std::uint32_t i = 0; i < blended.count(); ++i) {
    gfx::Material* m = blended[i]->material;
    float alpha = 0;
    ASSERT_TRUE(m->getFloatArray(m->getParamIndex("alphaModificator"), &alpha, 1));
    EXPECT_NEAR(alpha, 0.5f, 1e-4f);
    ++drawnBlended;
  }
  EXPECT_EQ(drawnBlended, items.size()) << "the player's body moved to the blended list";
  // Starting at -1, a value neither check accepts, so a parameter that could not be read fails the
  // test.
  float dirt = -1, light = -1;
  body->getFloatArray(body->getParamIndex("lightModificator"), &light, 1);
  body->getFloatArray(body->getParamIndex("dirtFactor"), &dirt, 1);
  EXPECT_EQ(light, 1.0f) << "the averaged light handed over";
  EXPECT_EQ(dirt, 0.0f);
  // The mesh outlives this test's locals, so the pointers are cleared before the material and
  // geometry go.
  for (gfx::RenderItemData* item : items) item->material = nullptr, item->entity = nullptr;
}

}  // namespace
