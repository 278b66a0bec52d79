// The volume checker over volume lists that levelc lays out, loaded through
// scenes, with units that write down every event they hear.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_timer.h"
#include "game/ports/world_systems.h"
#include "game/volcheck/volume_checker.h"
#include "game/vmrk/volume_import.h"
#include "tools/levelc/volume_sections.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"
#include "malloc_counter.h"

namespace volCheck {
namespace {

constexpr std::uint32_t kVolumeVersion = 0x20002;

// A box from x0 to x1 along x and from -1 to 1 on y and z, so for a unit that stays at y = z = 0
// the x alone decides.
levelc::VolumeItem box(const std::string& name, float x0, float x1) {
  levelc::VolumeItem v;
  v.name = name;
  v.shape.type = vmrk::kBox;
  v.shape.box = {{x0, -1, -1}, {x1, 1, 1}};
  return v;
}

levelc::VolumeItem sphere(const std::string& name, float x, float radius) {
  levelc::VolumeItem v;
  v.name = name;
  v.shape.type = vmrk::kSphere;
  v.shape.sphere = {{x, 0, 0}, radius};
  return v;
}

// Writes down "NAME enter VOLUME" and "NAME exit VOLUME"; the base operations
// run unless the unit is made to skip them.
class RecordingUnit : public VolumeCheckerUnit {
 public:
  RecordingUnit(std::string name, std::vector<std::string>* log, bool keepsList)
      : name_(std::move(name)), log_(log), keepsList_(keepsList) {}

  // The line is logged with or without the base call. With keepsList false the inside list stays
  // empty, so the checker takes the unit for a newcomer on each tick.
  void onVolumeEnter(const char* volume, vmrk::VOLUME_DESCR* v) override {
    if (keepsList_) VolumeCheckerUnit::onVolumeEnter(volume, v);
    log_->push_back(name_ + " enter " + volume);
  }
  // A tick reports an exit only for a volume on the unit's inside list, so a unit that skips the
  // base operations is never told of one.
  void onVolumeExit(const char* volume, vmrk::VOLUME_DESCR* v) override {
    if (keepsList_) VolumeCheckerUnit::onVolumeExit(volume, v);
    log_->push_back(name_ + " exit " + volume);
  }
  void getTransform(math::Vector4* position) override {
    // Counted so that a case can tell a tick that passed the units by from one that asked them and
    // found no volume.
    ++asked;
    *position = at;
  }

  math::Vector4 at{};
  int asked = 0;

 private:
  std::string name_;
  std::vector<std::string>* log_;
  bool keepsList_;
};

// Counts its enters, for ticks that must allocate nothing of their own.
class CountingUnit : public VolumeCheckerUnit {
 public:
  // The base call adds the one list node for each enter that the allocation test counts; a plain
  // counter in place of a log keeps strings out of that figure.
  void onVolumeEnter(const char* volume, vmrk::VOLUME_DESCR* v) override {
    VolumeCheckerUnit::onVolumeEnter(volume, v);
    ++enters;
  }
  // Fixed at the origin, which lies inside the boxes from -1 to 1.
  void getTransform(math::Vector4* position) override { *position = {0, 0, 0, 0}; }
  int enters = 0;
};

// The timer and map-init collections, the volume importer and the checker as
// the game starts it, with the level's switch through the port.
class VolumeCheckerTest : public scenetest::SceneTest {
 protected:
  // The collections are made before the checker, whose constructor hands the timer collection to
  // its base class. The importer is there by then as well, ready for the lists a test loads.
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(gprj::createMapInitCollection());
    ASSERT_TRUE(vmrk::IMPORT_VOLUME::create());
    ASSERT_TRUE(VolumeChecker::create());
    ASSERT_TRUE(startVolumeCheckerSwitch());
    ASSERT_NE(game::ports::worldSystems(), nullptr);
  }
  void TearDown() override {
    // The loaders go while the importer and the checker still exist, so the release of their lists
    // runs its full course. The units follow while there is still a checker to unlink them from.
    loaders.clear();
    units.clear();
    stopVolumeCheckerSwitch();
    VolumeChecker::destroy();
    EXPECT_EQ(game::ports::worldSystems(), nullptr);
    vmrk::IMPORT_VOLUME::destroy();
    gprj::destroyMapInitCollection();
    ornp::destroyTimerCollection();
    SceneTest::TearDown();
  }

  // The list as the only section of its own scene, on a loader of its own.
  void loadList(std::size_t k, const std::vector<levelc::VolumeItem>& list) {
    // Every list number has its own file name and loader slot, so a case can let one list go by
    // resetting its loader while another stays loaded, and can load the same list again later.
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("world.dat");
    std::uint16_t s = w.addSection({"VolMngCommon", kVolumeVersion, f, 0, {}, levelc::volumeListBytes(list)});
    w.setRootDependencies({s});
    const std::string name = "list" + std::to_string(k) + "/level.sbf";
    write(w, name);
    if (loaders.size() <= k) loaders.resize(k + 1);
    loaders[k] = std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0);
    loaders[k]->setStrict(true);
    ASSERT_EQ(loaders[k]->LoadPrimarySBF(name.c_str()), 1);
    ASSERT_EQ(run(*loaders[k]), 0);
  }

  // The checker's OnTimer does not read the step length; what counts for the cases is the one
  // call.
  void tick() { ornp::getTimerCollection()->Update(0.016f); }

  std::vector<std::unique_ptr<sbf2::SBF_LOADER_FAST>> loaders;
  std::vector<std::unique_ptr<RecordingUnit>> units;
  // Shared by all units of a case, so the order of events between units shows as well as the order
  // within one.
  std::vector<std::string> log;
};

// One step of a case. Units are named A, B, ... in the order they are made;
// "made" steps register them unless a case registers them itself.
struct Step {
  enum Kind {
    kTick,
    kOn,         // the level's switch, through the port
    kOff,
    kMove,       // unit to x
    kLoad,       // list k
    kRelease,    // list k's scene goes
    kMapLoaded,  // the map-init collection's map-loaded stage
    kNoImporter,
    kInside,     // writes "NAME inside N", the length of its list
    kAsked,      // writes "NAME asked N", its getTransform calls so far
  };
  Kind kind;
  int index = 0;  // the unit or the list
  // Read by kMove alone, as the unit's new x; its y and z stay at 0.
  float x = 0;
};

struct UnitSpec {
  float x;
  bool keepsList = true;
};

// One scenario. The units are made, placed and registered, the steps run in order, and the log
// must then equal events exactly, so an extra event fails just as a missing one does.
struct Case {
  const char* name;
  std::vector<std::vector<levelc::VolumeItem>> lists;  // list k loaded by its kLoad step
  std::vector<UnitSpec> units;                          // made A, B, ... before the steps
  std::vector<int> registration;                        // the order they register; empty: A, B, ...
  std::vector<Step> steps;
  std::vector<std::string> events;
};

// All cases share one checker and one importer. The cleanup at the end of the loop hands the next
// case no units, no lists and a checker that is off.
TEST_F(VolumeCheckerTest, UnitsHearTheEnterAndExitEventsOfTheirVolumes) {
  using S = Step;
  // Holds x = 0 and leaves out x = 5, the place a case moves its unit to when it should leave.
  const std::vector<levelc::VolumeItem> gate = {box("gate", -1, 1)};
  // Index 0 and 1 overlap at x = 0; names not in index order.
  const std::vector<levelc::VolumeItem> overlap = {box("zeta", -2, 2), sphere("alpha", 0, 0.5f)};
  // The same extent as gate in a second list, so a unit at 0 is inside both and the release of one
  // must leave the other on its inside list.
  const std::vector<levelc::VolumeItem> pier = {box("pier", -1, 1)};
  // In the case of the released list that comes back, the unit enters gate and pier (inside 2),
  // the release drops gate without an event (inside 1), and the reloaded gate is on no inside
  // list, so the next tick gives one more enter and the count is 2 again.
  const Case cases[] = {
      {"a unit inside when the checker turns on hears one enter, then none while it stays",
       {gate}, {{0}}, {},
       {{S::kLoad, 0}, {S::kTick}, {S::kOn}, {S::kTick}, {S::kTick}, {S::kTick}},
       {"A enter gate"}},
      {"leaving while on gives the exit at once",
       {gate}, {{0}}, {},
       {{S::kLoad, 0}, {S::kOn}, {S::kTick}, {S::kMove, 0, 5}, {S::kTick}, {S::kTick}},
       {"A enter gate", "A exit gate"}},
      {"two overlapping volumes entered in one tick: lower index first",
       {overlap}, {{9}}, {},
       {{S::kLoad, 0}, {S::kOn}, {S::kTick}, {S::kMove, 0, 0}, {S::kTick}},
       {"A enter zeta", "A enter alpha"}},
      {"all events of one unit come before the next unit's, in registration order",
       {overlap}, {{0}, {0}}, {1, 0},
       {{S::kLoad, 0}, {S::kOn}, {S::kTick}},
       {"B enter zeta", "B enter alpha", "A enter zeta", "A enter alpha"}},
      {"leaving while off gives the exit on the first tick on",
       {gate}, {{0}}, {},
       {{S::kLoad, 0}, {S::kOn}, {S::kTick}, {S::kOff}, {S::kMove, 0, 5}, {S::kTick}, {S::kTick}, {S::kOn},
        {S::kTick}},
       {"A enter gate", "A exit gate"}},
      {"a map loaded turns the checker off",
       {gate}, {{0}}, {},
       {{S::kLoad, 0}, {S::kOn}, {S::kMapLoaded}, {S::kTick}, {S::kAsked, 0}, {S::kOn}, {S::kTick}},
       {"A asked 0", "A enter gate"}},
      {"without an importer the tick only asks where the units are",
       {}, {{0}, {3}}, {},
       {{S::kNoImporter}, {S::kOn}, {S::kTick}, {S::kTick}, {S::kAsked, 0}, {S::kAsked, 1}},
       {"A asked 2", "B asked 2"}},
      {"without volumes the tick only asks where the units are",
       {}, {{0}}, {},
       {{S::kOn}, {S::kTick}, {S::kAsked, 0}},
       {"A asked 1"}},
      {"a released list's volumes leave the units' lists without an exit, and come back with an enter",
       {gate, pier}, {{0}}, {},
       {{S::kLoad, 0}, {S::kLoad, 1}, {S::kOn}, {S::kTick}, {S::kInside, 0}, {S::kRelease, 0}, {S::kInside, 0},
        {S::kTick}, {S::kLoad, 0}, {S::kTick}, {S::kInside, 0}},
       {"A enter gate", "A enter pier", "A inside 2", "A inside 1", "A enter gate", "A inside 2"}},
      {"a released list's volume is not left by a unit that moves out",
       {gate}, {{0}}, {},
       {{S::kLoad, 0}, {S::kOn}, {S::kTick}, {S::kRelease, 0}, {S::kMove, 0, 5}, {S::kTick}, {S::kInside, 0}},
       {"A enter gate", "A inside 0"}},
      {"an override that skips the base operation hears the same enter every tick",
       {gate}, {{0, false}}, {},
       {{S::kLoad, 0}, {S::kOn}, {S::kTick}, {S::kTick}, {S::kTick}},
       {"A enter gate", "A enter gate", "A enter gate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    for (std::size_t k = 0; k < c.units.size(); ++k)
      units.push_back(std::make_unique<RecordingUnit>(std::string(1, char('A' + k)), &log, c.units[k].keepsList));
    for (std::size_t k = 0; k < c.units.size(); ++k) units[k]->at = {c.units[k].x, 0, 0, 0};
    // Registration order decides the order of events between units: {1, 0} registers B before A,
    // so both of B's enters are expected first.
    if (c.registration.empty())
      for (auto& u : units) VolumeChecker::get()->registerUnit(u.get());
    else
      for (int k : c.registration) VolumeChecker::get()->registerUnit(units[static_cast<std::size_t>(k)].get());
    for (const Step& s : c.steps) {
      RecordingUnit* u = units.empty() ? nullptr : units[static_cast<std::size_t>(s.index)].get();
      switch (s.kind) {
        case S::kTick: tick(); break;
        case S::kOn: game::ports::worldSystems()->setVolumeCheckerActive(true); break;
        case S::kOff: game::ports::worldSystems()->setVolumeCheckerActive(false); break;
        case S::kMove: u->at.x = s.x; break;
        case S::kLoad: loadList(static_cast<std::size_t>(s.index), c.lists[static_cast<std::size_t>(s.index)]); break;
        // Destroying the loader releases its scene, and the release hook then has the checker's
        // forgetVolumes clear the units' lists.
        case S::kRelease: loaders[static_cast<std::size_t>(s.index)].reset(); break;
        case S::kMapLoaded:
          // The checker's OnMapLoaded clears active here, so the next tick returns before it asks
          // a unit for its position; the case sees this as "A asked 0".
          gprj::getMapInitCollection()->MapLoaded("scenes/a/a.sbf");
          gprj::getMapInitCollection()->UnloadMap();
          break;
        // GetVolumeCount answers 0 from here on, so a tick still asks each unit for its position
        // but has nothing to test it against.
        case S::kNoImporter: vmrk::IMPORT_VOLUME::destroy(); break;
        case S::kInside:
          log.push_back(std::string(1, char('A' + s.index)) + " inside " + std::to_string(u->insideVolumes().count()));
          break;
        case S::kAsked:
          log.push_back(std::string(1, char('A' + s.index)) + " asked " + std::to_string(u->asked));
          break;
      }
    }
    EXPECT_EQ(log, c.events);
    // Destroying the units also takes them off the checker, which outlives the case and would
    // otherwise keep their addresses.
    units.clear();
    loaders.clear();
    game::ports::worldSystems()->setVolumeCheckerActive(false);
    // A kNoImporter step destroyed the importer, and the next case needs one to load its lists.
    if (!vmrk::IMPORT_VOLUME::instance()) {
      ASSERT_TRUE(vmrk::IMPORT_VOLUME::create());
    }
  }
}

TEST_F(VolumeCheckerTest, UnitsJoinOnceAndLeaveWhenDestroyed) {
  auto a = std::make_unique<RecordingUnit>("A", &log, true);
  RecordingUnit b("B", &log, true);
  VolumeChecker* checker = VolumeChecker::get();
  checker->registerUnit(a.get());
  checker->registerUnit(&b);
  // The second registration finds the unit already linked and changes nothing, so the count stays
  // at 2 and a stays at the head.
  checker->registerUnit(a.get());
  EXPECT_EQ(checker->units().count(), 2u);
  EXPECT_EQ(checker->units().head(), a.get());
  // The unit's destructor unregisters it, so b moves up to the head without a direct call to the
  // checker.
  a.reset();
  EXPECT_EQ(checker->units().count(), 1u);
  EXPECT_EQ(checker->units().head(), &b);
  checker->unregisterUnit(&b);
  EXPECT_TRUE(checker->units().empty());
  EXPECT_EQ(checker->active, 0) << "off when made";
}

TEST_F(VolumeCheckerTest, ATickAllocatesOneNodeForEachEnterAndNothingElse) {
  // Nine cars against forty volumes, three of which hold each car.
  std::vector<levelc::VolumeItem> list;
  // These forty boxes start at x = 100 and are half a unit wide, the last from 139 to 139.5, so
  // they cost a test on every tick but never hold a car at 0.
  for (int k = 0; k < 40; ++k) list.push_back(box("v" + std::to_string(k), 100.0f + k, 100.5f + k));
  for (int k = 0; k < 3; ++k) list.push_back(box("hold" + std::to_string(k), -1, 1));
  loadList(0, list);
  // Sized once and never grown, because the checker links the units by address.
  std::vector<CountingUnit> cars(9);
  for (CountingUnit& car : cars) VolumeChecker::get()->registerUnit(&car);
  game::ports::worldSystems()->setVolumeCheckerActive(true);
  // Taken after loading, registering and switching on, so the allocations of those steps stay out
  // of the figure.
  std::uint64_t before = memtest::mallocCount();
  tick();
  // Nine cars entering three boxes each make 27 enters with one list node apiece.
  EXPECT_EQ(memtest::mallocCount() - before, 27u);
  for (const CountingUnit& car : cars) EXPECT_EQ(car.enters, 3);
  before = memtest::mallocCount();
  // On this tick every car already has its three boxes on the inside list, so no handler runs and
  // no node is made.
  tick();
  EXPECT_EQ(memtest::mallocCount() - before, 0u) << "staying inside allocates nothing";
}

}  // namespace
}  // namespace volCheck
