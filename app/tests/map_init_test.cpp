/*
 * Drives the map stages through the handler collection and compares the calls as one log string. A
 * probe joins the current collection when it is built; init, loaded and unload then run by rising
 * key and release by falling key. When a stage fails, the handlers that had passed it are undone.
 * The collection has to exist before the probes, so the fixture creates it first, and the probes
 * are gone before TearDown destroys it.
 */
#include "app/gprj/hdl_map_init.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using gprj::HDL_MAP_INIT;

// Logs each stage as <letter><key/100>: I init, R release, L loaded, U unload.
struct Probe : HDL_MAP_INIT {
  explicit Probe(std::string& l, std::uint32_t key) : HDL_MAP_INIT(key), log(l) {}
  bool OnInitMap(const char* path) override {
    lastPath = path;
    return note('I', failInit);
  }
  void OnReleaseMap() override { note('R', false); }
  bool OnMapLoaded(const char*) override { return note('L', failLoaded); }
  void OnUnloadMap() override { note('U', false); }
  bool IsMapReady() override { return ready; }

  bool note(char stage, bool fail) {
    log += stage;
    log += std::to_string(orderKey() / 100);
    log += ' ';
    if (then) {
      // The action moves to a local before it runs, because it may delete this probe and with it
      // the member that held the action. Afterwards only the parameter fail may be used, no
      // member.
      auto act = std::move(then);
      then = nullptr;
      act();  // may destroy this probe
    }
    return !fail;
  }

  std::string& log;
  std::string lastPath;
  bool failInit = false;
  bool failLoaded = false;
  bool ready = true;
  std::function<void()> then;
};

class MapInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creating answers true even when memory ran out: the collection itself tells.
    gprj::createMapInitCollection();
    ASSERT_NE(gprj::getMapInitCollection(), nullptr);
  }
  void TearDown() override { gprj::destroyMapInitCollection(); }
  gprj::HDL_MAP_INIT_COLLECTION& maps() { return *gprj::getMapInitCollection(); }
  std::string log;
};

TEST_F(MapInitTest, FullCycle) {
  Probe high(log, 700);
  Probe low(log, 200);
  EXPECT_EQ(maps().InitMap("scenes/menu/menu.sbf"), gprj::kMapInitSuccess);
  EXPECT_EQ(maps().MapLoaded("scenes/menu/menu.sbf"), gprj::kMapInitSuccess);
  EXPECT_TRUE(low.IsInitDone() && low.IsLoadedDone());
  maps().UnloadMap();
  maps().ReleaseMap();
  // The higher key was built first, yet 2 comes before 7 in each stage except release, which runs
  // backwards.
  EXPECT_EQ(log, "I2 I7 L2 L7 U2 U7 R7 R2 ");
  EXPECT_EQ(low.lastPath, "scenes/menu/menu.sbf");
  EXPECT_FALSE(high.IsInitDone() || high.IsLoadedDone());
}

TEST_F(MapInitTest, FailedStageUndoesWhatSucceeded) {
  struct Case {
    const char* name;
    bool loadedStage;
    const char* log;
  };
  // The handler at 500 fails and gets no undo call itself, the one at 200 is undone, and the one
  // at 700 is not called at all.
  const Case cases[] = {
      {"init fails at 500", false, "I2 I5 R2 "},
      {"loaded fails at 500", true, "L2 L5 U2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe a(log, 200);
    Probe b(log, 500);
    Probe d(log, 700);
    if (c.loadedStage) {
      b.failLoaded = true;
      EXPECT_EQ(maps().MapLoaded("x"), gprj::kMapInitFailed);
    } else {
      b.failInit = true;
      EXPECT_EQ(maps().InitMap("x"), gprj::kMapInitFailed);
    }
    EXPECT_EQ(log, c.log);
    EXPECT_FALSE(a.IsInitDone() || a.IsLoadedDone() || b.IsInitDone() || b.IsLoadedDone());
    log.clear();
  }
}

TEST_F(MapInitTest, RepeatedInitOnlyInitialisesTheNewcomers) {
  Probe a(log, 200);
  maps().InitMap("x");
  Probe b(log, 500);
  // The handler at 200 is already initialised, so this adds only I5. The second release below
  // finds nothing left to do and logs nothing.
  maps().InitMap("x");
  maps().ReleaseMap();
  maps().ReleaseMap();
  EXPECT_EQ(log, "I2 I5 R5 R2 ");
}

TEST_F(MapInitTest, ReadyAsksUntilOneIsNot) {
  Probe a(log, 200);
  Probe b(log, 500);
  EXPECT_TRUE(maps().IsMapReady());
  b.ready = false;
  EXPECT_FALSE(maps().IsMapReady());
}

TEST_F(MapInitTest, HandlerDestroyedDuringItsOwnStages) {
  // Each stage in turn: the handler at 500 destroys itself inside it, and
  // its neighbours still get theirs.
  auto* a = new Probe(log, 500);
  Probe b(log, 700);
  a->then = [a] { delete a; };
  EXPECT_EQ(maps().InitMap("x"), gprj::kMapInitSuccess);
  a = new Probe(log, 500);
  a->then = [a] { delete a; };
  EXPECT_EQ(maps().MapLoaded("x"), gprj::kMapInitSuccess);
  a = new Probe(log, 500);
  // The handler at 700 still counts as initialised and loaded from the calls above, so these two
  // add only I5 and L5.
  maps().InitMap("x");
  maps().MapLoaded("x");
  a->then = [a] { delete a; };
  maps().UnloadMap();
  a = new Probe(log, 500);
  maps().InitMap("x");
  a->then = [a] { delete a; };
  maps().ReleaseMap();
  EXPECT_EQ(log, "I5 I7 L5 L7 I5 L5 U5 U7 I5 R7 R5 ");
}

TEST_F(MapInitTest, HandlersWithoutTheCollectionStayOut) {
  gprj::destroyMapInitCollection();
  // Built while there is no collection, this probe belongs to none and does not join the one
  // created next.
  Probe orphan(log, 100);
  gprj::createMapInitCollection();
  ASSERT_NE(gprj::getMapInitCollection(), nullptr);
  maps().InitMap("x");
  EXPECT_EQ(log, "");
}

}  // namespace
