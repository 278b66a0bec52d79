// A level's effect sections written from the scene writer's text input and
// loaded by the game's importers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/effects/sparks_manager.h"
#include "game/effects/tests/effects_fixture.h"
#include "game/effects/trail_import.h"
#include "game/effects/vfx_stub_import.h"

namespace game {
namespace {

// Returns the raw status from std::system, which is 0 only when the tool ran and succeeded; its
// error text is discarded. The shell gets each path in single quotes, so spaces are fine but a
// path must not hold a single quote itself.
int pack(const std::string& manifest, const std::string& out) {
  return std::system((std::string(SBFPACK) + " '" + manifest + "' '" + out + "' 2>/dev/null").c_str());
}

class EffectsTextTest : public effectstest::EffectsSceneTest {};

TEST_F(EffectsTextTest, TheManifestsFieldsAreWhatTheImportersLoad) {
  ASSERT_TRUE(SparksManager::create());
  ASSERT_TRUE(trail::TrailImport::create());
  ASSERT_TRUE(vfx_stub::VfxStubImport::create());
  // Adjacent literals join, so a section runs on until its newline. The root line picks sections
  // by their place in the text, counted from 1.
  dir.write("src/level.txt",
            "section SparksManagerExporter SparkVelocity=4 MinScale=0.5 MaxScale=2 ScaleVelocity=1.25 TimeLeft=2 "
            "Spread=20 PositionSpread=0.25 MinCollisionSpeed=5 MaxCollisionSpeed=25 ReflectAngle=30 "
            "MaxSparksOnCollision=9\n"
            "section Trail delay=0.1 alphaSpeed=2 maxCount=5000 maxAlpha=0.6 trailsOnFrame=3 colorR=1 colorG=0.5 "
            "colorB=0.25\n"
            "section VfxStub\n"
            "root 1,2,3\n");
  ASSERT_EQ(pack(dir / "src/level.txt", dir / "scenes/fx/fx.sbf"), 0);
  ASSERT_EQ(load("scenes/fx/fx.sbf"), 0);
  const sparks::SparksSettings* s = SparksManager::get()->settings();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->SparkVelocity, 4.0f);
  EXPECT_EQ(s->ScaleVelocity, 1.25f);
  EXPECT_EQ(s->PositionSpread, 0.25f);
  EXPECT_EQ(s->ReflectAngle, 30.0f);
  EXPECT_EQ(s->MaxSparksOnCollision, 9u);
  const trail::TrailData* d = trail::TrailImport::get()->data();
  ASSERT_NE(d, nullptr);
  // Exact comparison works for 0.1 only if the text is rounded to the same float as the literal.
  EXPECT_EQ(d->delay, 0.1f);
  // The manifest asks for 5000, so 1024 shows the value is limited on the way in.
  EXPECT_EQ(d->maxCount, 1024.0f) << "held to the slots";
  EXPECT_EQ(d->trailsOnFrame, 3.0f);
  EXPECT_EQ(d->colorB, 0.25f);
  EXPECT_TRUE(vfx_stub::VfxStubImport::get()->present());
  // Dropping the scene while the importers still exist lets them see its release; each must then
  // report nothing held.
  handle.reset();
  EXPECT_EQ(SparksManager::get()->settings(), nullptr);
  EXPECT_EQ(trail::TrailImport::get()->data(), nullptr);
  EXPECT_FALSE(vfx_stub::VfxStubImport::get()->present());
  vfx_stub::VfxStubImport::destroy();
  trail::TrailImport::destroy();
  SparksManager::destroy();
}

}  // namespace
}  // namespace game
