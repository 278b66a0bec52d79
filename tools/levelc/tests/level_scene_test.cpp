// The demo level that the build compiles, through the scene loader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/constraints/constraint.h"
#include "game/environment/environment_importer.h"
#include "game/environment/scene_instance.h"
#include "game/hud/minimap_import.h"
#include "game/level/mesh_import.h"
#include "game/render/render_settings.h"
#include "gfx/effects/texture_reference.h"
#include "gfx/tex/texture.h"
#include "gfx/tex/texture_item_importer.h"
#include "tools/levelc/level_build.h"
#include "tools/levelc/tests/harbour_fixture.h"

namespace {

using leveltest::readFile;

class LevelSceneTest : public leveltest::HarbourSceneTest {
 protected:
  // Valid between the fixture's set-up and tear-down, while the importer exists.
  game::MeshImport& importer() { return *game::MeshImport::get(); }
};

// Compares exactly, without a tolerance: a stored matrix has to be the very one that the code
// computes.
void expectSame(const math::Matrix44& a, const math::Matrix44& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(a.m[i][j], b.m[i][j]) << i << "," << j;
}

// Follows the crane from its name to its clips, node table and render lists, then checks that
// unloading takes the name away again.
TEST_F(LevelSceneTest, TheHarboursMeshesImportAndAreFoundByName) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  for (const char* name : {"quay", "crane", "wheelTrace"}) EXPECT_NE(importer().findMesh(name), nullptr) << name;
  // The lookup minds upper and lower case.
  EXPECT_EQ(importer().findMesh("Crane"), nullptr);
  game::LevelMesh* crane = importer().findMesh("crane");
  ASSERT_NE(crane, nullptr);
  ASSERT_NE(crane->clips, nullptr);
  EXPECT_NE(anim::ClipSet::find(crane->clips, "swing"), nullptr);
  // The node table and the name index have to lead to the same node object, not to two copies.
  EXPECT_EQ(crane->nodes->entries[0].node, crane->index->findFirst("arm"));
  // Glass in list 1, steel in list 0; every item knows its node.
  EXPECT_EQ(crane->layers[1].count, 1u);
  EXPECT_EQ(crane->layers[1].nodes[0].item->node, crane->index->findFirst("cabin"));
  // Four items here and one in list 1: the glass item is in its own list and is not counted among
  // the steel ones.
  EXPECT_EQ(crane->layers[0].count, 4u);
  // Unloading the scene empties the slots.
  handle.reset();
  EXPECT_EQ(importer().findMesh("crane"), nullptr);
}

// Presets are chosen by their type, not by their slot: type 3 sits in slot 1, so the number given
// and the index that results differ.
TEST_F(LevelSceneTest, TheHarboursTwoLightingPresetsLoadAndTheScriptsTypeSelectsOne) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  game::RenderSettings& settings = *game::RenderSettings::get();
  ASSERT_NE(settings.presets[0], nullptr);
  ASSERT_NE(settings.presets[1], nullptr);
  EXPECT_EQ(settings.presets[2], nullptr);
  // Type 2 is current straight after loading, before anything has been selected.
  EXPECT_EQ(settings.currentSettingType(), 2);
  settings.setRenderSetting(3);
  EXPECT_EQ(settings.current, 1);
  EXPECT_EQ(settings.currentPreset()->directLightColor0, 0xFFFF9A50u);
  EXPECT_FLOAT_EQ(settings.currentPreset()->hdr_max_value, 2.0f);
  handle.reset();
  // With the scene gone there is no current preset, so whoever reads one between levels has to
  // allow for null.
  EXPECT_EQ(settings.currentPreset(), nullptr);
}

// The order of the names is the order of the texture slots, so a swapped pair fails on the name
// even when each texture loads.
TEST_F(LevelSceneTest, TheHarboursMinimapLoadsWithItsFourTexturesResolved) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  hud::MinimapData* data = hud::MinimapImport::get()->data;
  ASSERT_NE(data, nullptr);
  EXPECT_FLOAT_EQ(data->Width, 0.25f);
  EXPECT_FLOAT_EQ(data->CenterX, 0.82f);
  EXPECT_FLOAT_EQ(data->localSizeY, 1.0f);
  const char* names[] = {"scenes/harbour/minimap_map", "scenes/harbour/marker_player", "scenes/harbour/marker_rival",
                         "scenes/harbour/marker_goal"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    // The slot holds a reference; textureOf gives the texture behind it, which is then read as the
    // platform's own type for its name, pixels and width.
    auto* texture = static_cast<gfx::tex::win32::Texture*>(gfx::textureOf(data->textures[i]));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, names[i]);
    EXPECT_TRUE(texture->pixels.isResolved()) << "the pixel file lies beside the scene";
  }
  // The size comes from the map picture itself, which shows that real pixel data was read and not
  // just a name.
  EXPECT_EQ(static_cast<gfx::tex::win32::Texture*>(gfx::textureOf(data->textures[0]))->width, 16);
  handle.reset();
  EXPECT_EQ(hud::MinimapImport::get()->data, nullptr);
}

TEST_F(LevelSceneTest, TheHarboursRaceLoadsItsLapOfTwoHundredEntries) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  gs::GameStatImporter& stats = *gs::GameStatImporter::get();
  const gs::GameStatEIData* race = stats.description();
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(race->path.entries.count(), 200u);
  EXPECT_EQ(race->mode, 1);
  // Round an ellipse of half axes 30 and 12, short of its closing step.
  EXPECT_NEAR(stats.getLapLength(), 137.7f, 0.1f);
  int checkpoints = 0;
  // A non-zero allWheelsOnGround is what marks a checkpoint here. Twenty among 200 entries is one
  // in ten.
  for (const car_path::ProfileEntryEx& e : race->path.entries) checkpoints += e.allWheelsOnGround != 0;
  EXPECT_EQ(checkpoints, 20);
  // The three gates in driving order, each where the lap passes it.
  ASSERT_EQ(race->lapVolumeCount, 3);
  // Ranges, not exact entries, so a small shift of a gate or of the path does not break the test.
  // Entries 50 and 150 are a quarter and three quarters of the way round; the second gate comes
  // just before the half, entry 100.
  const struct {
    const char* name;
    std::int32_t first, last;
  } gates[] = {{"lapgate_1", 45, 55}, {"lapgate_2", 90, 100}, {"lapgate_3", 145, 155}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const gs::VolHDL& slot = race->lapVolumes[i];
    ASSERT_NE(slot.volume, nullptr) << i;
    EXPECT_STREQ(slot.volume->name, gates[i].name);
    // Masked, because other flags may be set on the volume as well.
    EXPECT_EQ(slot.volume->flags & vmrk::VOLUME_DESCR::kPlaced, vmrk::VOLUME_DESCR::kPlaced) << gates[i].name;
    EXPECT_GE(slot.entryIndex, gates[i].first) << gates[i].name;
    EXPECT_LE(slot.entryIndex, gates[i].last) << gates[i].name;
  }
  handle.reset();
  EXPECT_EQ(stats.description(), nullptr);
}

TEST_F(LevelSceneTest, TheHarboursBakedShadowsLoadWithPartOfTheGroundShaded) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  const game::static_shadows::ShadowGrid* grid = game::StaticShadowsImporter::get()->shadowGrid();
  ASSERT_NE(grid, nullptr);
  // One factor is widened first, so the product is formed in 64 bits and cannot wrap at 32.
  std::uint64_t cells = std::uint64_t{grid->width} * grid->height, shaded = 0;
  // The cast makes the comparison work for a signed byte type too, where 255 would read as -1. A
  // value of 255 means full light, so anything else counts as shaded.
  for (std::uint64_t i = 0; i < cells; ++i) shaded += static_cast<std::uint8_t>(grid->values.items[i]) != 255;
  EXPECT_GT(shaded, 0u);
  // The upper bound catches a grid that came out dark nearly everywhere, which the check above
  // would let through.
  EXPECT_LT(shaded, cells / 2);
  handle.reset();
  EXPECT_EQ(game::StaticShadowsImporter::get()->shadowGrid(), nullptr);
  // Without a grid the sampler answers full light, so a level with no baked shadows is not
  // darkened.
  EXPECT_EQ(game::ports::sampleStaticShadow(0, 0), 255);
}

// Each loaded constraint lends its own two nodes to a constraint made afresh in code, and the
// derived value, an offset or a rest length, must agree to the last bit. This ties the level
// tool's arithmetic to that of the game.
TEST_F(LevelSceneTest, LoadedConstraintsEqualTheOnesCodeMakesFromTheSameNodes) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  game::LevelMesh* crane = importer().findMesh("crane");
  ASSERT_NE(crane, nullptr);
  // The fresh constraints have to see up-to-date matrices, or they would differ from the stored
  // ones for that reason alone.
  crane->root->forceUpdateSubtree();
  ASSERT_EQ(crane->aimConstraints.count(), 1u);
  ASSERT_EQ(crane->stretchConstraints.count(), 1u);
  ASSERT_EQ(crane->pointConstraints.count(), 1u);
  game::AimConstraint& aim = crane->aimConstraints.head()->value;
  EXPECT_EQ(aim.driven, crane->index->findFirst("cabin"));
  expectSame(game::AimConstraint(aim.target, aim.driven).offset, aim.offset);
  game::StretchConstraint& stretch = crane->stretchConstraints.head()->value;
  EXPECT_EQ(game::StretchConstraint(stretch.target, stretch.driven).restLength, stretch.restLength);
  game::PointConstraint& point = crane->pointConstraints.head()->value;
  game::PointConstraint made(point.target, point.driven);
  EXPECT_EQ(made.offset.x, point.offset.x);
  EXPECT_EQ(made.offset.y, point.offset.y);
  EXPECT_EQ(made.offset.z, point.offset.z);
  // Applied where they were made, they leave the nodes where they are.
  math::Matrix44 before = point.driven->local;
  point.apply();
  // Row 3 holds the position. Here a small tolerance is allowed, since applying the constraint
  // computes the position anew.
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(point.driven->local.m[3][j], before.m[3][j], 1e-5f);
}

// An instance has its own nodes and its own name index but shares the clips with the mesh, so
// moving the prop's hook leaves the crane's hook alone.
TEST_F(LevelSceneTest, APropInstanceOfTheLoadedCraneIsMadeAndDestroyed) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  game::LevelMesh* crane = importer().findMesh("crane");
  ASSERT_NE(crane, nullptr);
  gfx::SceneInstance* prop = gfx::SceneInstance::create(crane, mem::getSystemDefaultPool(), nullptr);
  ASSERT_NE(prop, nullptr);
  EXPECT_NE(prop->root, crane->root);
  EXPECT_EQ(prop->clips, crane->clips);
  EXPECT_NE(prop->index->findFirst("hook"), crane->index->findFirst("hook"));
  // Goes back to the pool it came from, and while the crane is still loaded, because the clips
  // belong to the mesh.
  gfx::SceneInstance::destroy(prop, mem::getSystemDefaultPool(), nullptr);
}

TEST_F(LevelSceneTest, TheDemosPropsLoadBoundToTheirNodesAndTheSignsBoardTurns) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  game::EnvironmentImporter& props = *game::EnvironmentImporter::get();
  // The road, six barrels, six cones, the sign, the fence, the stall and the
  // watermelon, each made with the level; the water ring's kind, made only
  // where something falls in.
  EXPECT_EQ(props.entryCount(), 18u);
  EXPECT_EQ(props.environment().count(), 17u);
  EXPECT_NE(props.findByName("waterRing"), nullptr);
  for (std::uint32_t i = 0; i < props.environment().count(); ++i) {
    game::EnvironmentObject& o = *props.environment().at(i);
    SCOPED_TRACE(o.instance()->name);
    ASSERT_GT(o.bodyCount(), 0u);
    // A body without a node would have nothing to move on screen, so each has to be bound.
    for (std::uint32_t b = 0; b < o.bodyCount(); ++b) EXPECT_NE(o.bodyNode(b), nullptr);
  }
  // Gives the first object made from a kind, comparing entries by address. Null means that no
  // object of that kind stands in the level.
  auto objectOf = [&](const char* kind) -> game::EnvironmentObject* {
    for (std::uint32_t i = 0; i < props.environment().count(); ++i)
      if (props.environment().at(i)->entry() == props.findByName(kind)) return props.environment().at(i);
    return nullptr;
  };
  game::EnvironmentObject* road = objectOf("l_1_mediterranean");
  ASSERT_NE(road, nullptr);
  EXPECT_TRUE(road->isLevelMesh());
  EXPECT_TRUE(road->getPhysicsSystem()->rigidBodies()[0]->isFixed());
  game::EnvironmentObject* barrel = objectOf("barrel_03");
  ASSERT_NE(barrel, nullptr);
  EXPECT_TRUE(barrel->isDynamic());
  math::Vector4 at;
  ASSERT_TRUE(barrel->getPosition(at));
  EXPECT_NEAR(at.x, -17.0f, 1e-4f);
  // The breakable ones: every plank and box a part, the watermelon whole.
  struct Breakable {
    const char* kind;
    std::uint32_t parts;
  };
  for (const Breakable& b : {Breakable{"fence", 3}, Breakable{"stall", 4}, Breakable{"watermelon", 1}}) {
    SCOPED_TRACE(b.kind);
    game::EnvironmentObject* o = objectOf(b.kind);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->partCount(), b.parts);
    // The low five bits of the filter word hold the layer; 31 masks off the rest.
    EXPECT_EQ(o->getPhysicsSystem()->rigidBodies()[0]->filterWord() & 31u, 5u) << "on the breakable layer";
  }
  EXPECT_TRUE(objectOf("watermelon")->isDynamic());
  game::EnvironmentObject* sign = objectOf("sign");
  ASSERT_NE(sign, nullptr);
  ASSERT_NE(sign->network(), nullptr);
  // Body 1 is the board, driven by its animation; keyframed, it follows the motion it is given and
  // is not pushed by others.
  EXPECT_TRUE(sign->getPhysicsSystem()->rigidBodies()[1]->isKeyframed());
  // A quarter of the turn later the board's x axis lies along z.
  gfx::SceneNode* board = sign->bodyNode(1);
  sign->update(2.0f);
  // Row 0 is the board's x axis. After a quarter turn it reads (0, 0, 1) or (0, 0, -1), and the
  // absolute value accepts a turn either way.
  EXPECT_NEAR(std::fabs(board->world.m[0][2]), 1.0f, 1e-3f);
  EXPECT_NEAR(board->world.m[0][0], 0.0f, 1e-3f);
}

}  // namespace
