// levelc's npc blocks: the records they make, the lines they refuse, and the
// sections levelc and sbfpack write loading under the records' importers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/npc/npc_records.h"
#include "scene/records/obj_importer.h"
#include "tools/levelc/level_source.h"
#include "tools/scene/tests/scene_fixture.h"

namespace levelc {
namespace {

using game::npc::DogEIData;
using game::npc::FrogEIData;
using game::npc::StandingFishermanEIData;

// Shared by the parser test and the scene test. The blocks cover a trailing comment, a name list
// shorter than its field, a run of twelve numbers, a negative exponent form and a block without
// fields.
const char kLevel[] = R"(level yard
npc Dog dog_mesh
  radius 0.4
  throwBindNode jaws
  standTime 3.5   # seconds
end
npc StandingFisherman fisher
  fishingPointMarkerNames pier_a pier_b
  walkTime 20
end
npc Frog frog
  jumpSpline 0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 0.95 1
  scanRadius -2e1
end
npc NPC man_01
end
)";

// Copies the bytes into a T, so the caller gets a typed record without reading the byte vector
// through another type. T has to be trivially copyable, and the size check catches a record built
// with a different layout.
template <typename T>
T recordOf(const NpcRecord& r) {
  T out;
  EXPECT_EQ(r.bytes.size(), sizeof out);
  std::memcpy(&out, r.bytes.data(), sizeof out);
  return out;
}

TEST(NpcSourceTest, BlocksBecomeRecordsUnderTheirVersionWords) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel(kLevel, &level, &error)) << error;
  // The checks below index the records in the order of their blocks, so the count must hold first.
  ASSERT_EQ(level.npcs.size(), 4u);
  EXPECT_EQ(level.npcs[0].type, "Dog");
  EXPECT_EQ(level.npcs[0].versionWord, 0x00030080u);
  DogEIData dog = recordOf<DogEIData>(level.npcs[0]);
  EXPECT_STREQ(dog.meshName, "dog_mesh");
  EXPECT_STREQ(dog.throwBindNode, "jaws");
  // Compared exactly: the parser has to round 0.4 to the same float as the compiler does for the
  // literal.
  EXPECT_EQ(dog.radius, 0.4f);
  EXPECT_EQ(dog.standTime, 3.5f);
  // The block does not name hitSpeed, and a field left out stays zero.
  EXPECT_EQ(dog.hitSpeed, 0.0f);

  StandingFishermanEIData fisher = recordOf<StandingFishermanEIData>(level.npcs[1]);
  EXPECT_EQ(level.npcs[1].versionWord, 0x00030160u);
  // The count follows the names given, here two of at most eight, and the slot after them reads as
  // an empty string.
  EXPECT_EQ(fisher.fishingPointMarkerNameCount, 2);
  EXPECT_STREQ(fisher.fishingPointMarkerNames[0], "pier_a");
  EXPECT_STREQ(fisher.fishingPointMarkerNames[1], "pier_b");
  EXPECT_STREQ(fisher.fishingPointMarkerNames[2], "");
  EXPECT_EQ(fisher.walkTime, 20.0f);

  FrogEIData frog = recordOf<FrogEIData>(level.npcs[2]);
  EXPECT_EQ(frog.jumpSpline[0], 0.0f);
  // The last two of the twelve values show that the run is stored in order and to its end.
  EXPECT_EQ(frog.jumpSpline[10], 0.95f);
  EXPECT_EQ(frog.jumpSpline[11], 1.0f);
  // -2e1 is -20, so both the sign and the exponent are read.
  EXPECT_EQ(frog.scanRadius, -20.0f);

  // The kind word NPC makes a PeopleEIData. Its block has no field lines, yet the record still has
  // its full size.
  EXPECT_EQ(level.npcs[3].versionWord, 0x000A00A0u);
  EXPECT_EQ(level.npcs[3].bytes.size(), sizeof(game::npc::PeopleEIData));
}

TEST(NpcSourceTest, LinesThatCannotBeTakenAreRefusedWithTheirLine) {
  // The two sides of the name limit: 31 bytes are taken, 32 refused.
  const std::string name31(31, 'n'), name32(32, 'n');
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {"npc Cat cat\nend\n", "line 2: no record kind \"Cat\""},
      {"npc dog dog\nend\n", "line 2: no record kind \"dog\""},
      {"npc Dog\nend\n", "line 2: npc KIND MESH, its fields up to end"},
      {"npc Dog " + name32 + "\nend\n", "line 2: the name \"" + name32 + "\" is longer than 31 bytes"},
      {"npc Dog dog\nbarkRadius\nend\n", "line 3: barkRadius takes 1 number"},
      {"npc Dog dog\nbarkRadius 1 2\nend\n", "line 3: barkRadius takes 1 number"},
      {"npc Dog dog\nbarkRadius far\nend\n", "line 3: \"far\" is not a number"},
      {"npc Dog dog\nwings 2\nend\n", "line 3: no field \"wings\" in a Dog record"},
      {"npc Dog dog\nmeshName other\nend\n", "line 3: no field \"meshName\" in a Dog record"},
      {"npc Dog dog\nthrowBindNode " + name32 + "\nend\n", "line 3: the name \"" + name32 + "\" is longer than 31 bytes"},
      {"npc Dog dog\nthrowBindNode a b\nend\n", "line 3: throwBindNode takes one name"},
      {"npc Frog f\njumpSpline 1 2 3\nend\n", "line 3: jumpSpline takes 12 numbers"},
      {"npc StandingFisherman f\nfishingPointMarkerNames a b c d e f g h i\nend\n",
       "line 3: fishingPointMarkerNames takes at most 8 names"},
      {"npc Dog dog\nend now\n", "line 3: end alone on its line"},
      {"npc Dog dog\nradius 1\n", "line 3: the npc block of line 2 has no end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // A fresh level and error for each case, so nothing left by one refusal can satisfy the next.
    LevelSource level;
    std::string error;
    EXPECT_FALSE(parseLevel("level a\n" + c.body, &level, &error));
    EXPECT_EQ(error, c.error);
  }
  // The longest name that fits is accepted, which shows that the refusal above starts exactly at
  // 32.
  LevelSource level;
  std::string error;
  EXPECT_TRUE(parseLevel("level a\nnpc Dog " + name31 + "\nend\n", &level, &error)) << error;
}

// Keeps a copy of each record handed to it, so the test can look at them after the load. It only
// has to exist while the scene loads; the test passes it to no one.
template <typename D>
struct Kept : sei::HDL_IMPORT<D> {
  bool OnDataImport(typename D::Record* record, void**) override {
    // Copied by value, so the checks do not depend on how long the importer's record lives.
    got.push_back(*record);
    return true;
  }
  std::vector<typename D::Record> got;
};

class NpcSceneTest : public scenetest::SceneTest {
 protected:
  // The scene goes first, while the importers of its sections still exist. The Kept objects are
  // locals of the test body and are already gone by now.
  void TearDown() override {
    handle.reset();
    sei::destroyImporter<game::npc::DescrDogEIData>();
    sei::destroyImporter<game::npc::DescrStandingFishermanEIData>();
    sei::destroyImporter<game::npc::DescrFrogEIData>();
    sei::destroyImporter<game::npc::DescrPeopleEIData>();
    SceneTest::TearDown();
  }
};

// The whole way from text to game: levelc turns level.txt into a folder with yard.txt, sbfpack
// packs that into yard.sbf, and the scene loader hands each record to the importer of its type.
TEST_F(NpcSceneTest, TheWrittenRecordsLoadThroughTheirImporters) {
  ASSERT_TRUE(sei::createImporter<game::npc::DescrDogEIData>());
  ASSERT_TRUE(sei::createImporter<game::npc::DescrStandingFishermanEIData>());
  ASSERT_TRUE(sei::createImporter<game::npc::DescrFrogEIData>());
  ASSERT_TRUE(sei::createImporter<game::npc::DescrPeopleEIData>());
  // Made after the importers and before the load, so that they are there when the records arrive.
  Kept<game::npc::DescrDogEIData> dogs;
  Kept<game::npc::DescrStandingFishermanEIData> fishermen;
  Kept<game::npc::DescrFrogEIData> frogs;
  Kept<game::npc::DescrPeopleEIData> people;
  const std::filesystem::path root = dir.path();
  dir.write("sources/yard/level.txt", kLevel);
  // The folder for sbfpack's output is made beforehand.
  std::filesystem::create_directories(root / "scenes/yard");
  const std::string levelc =
      std::string(LEVELC) + " " + (root / "sources/yard/level.txt").string() + " " + (root / "made/yard").string();
  // The tools run as separate processes, so a failure shows only as a nonzero status; the command
  // line is printed with it. sbfpack reads what levelc wrote, so the test cannot go on without it.
  ASSERT_EQ(std::system(levelc.c_str()), 0) << levelc;
  const std::string sbfpack = std::string(SBFPACK) + " " + (root / "made/yard/yard.txt").string() + " " +
                              (root / "scenes/yard/yard.sbf").string();
  ASSERT_EQ(std::system(sbfpack.c_str()), 0) << sbfpack;
  ASSERT_EQ(load("scenes/yard/yard.sbf"), 0) << reports.text();
  // The level has one block of each kind, so each importer must deliver exactly one record. The
  // count is asserted before the record is indexed.
  ASSERT_EQ(dogs.got.size(), 1u);
  EXPECT_STREQ(dogs.got[0].throwBindNode, "jaws");
  EXPECT_EQ(dogs.got[0].standTime, 3.5f);
  ASSERT_EQ(fishermen.got.size(), 1u);
  EXPECT_STREQ(fishermen.got[0].fishingPointMarkerNames[1], "pier_b");
  ASSERT_EQ(frogs.got.size(), 1u);
  EXPECT_EQ(frogs.got[0].jumpSpline[10], 0.95f);
  // The NPC block arrives through the People importer, with the mesh name from its npc line.
  ASSERT_EQ(people.got.size(), 1u);
  EXPECT_STREQ(people.got[0].meshName, "man_01");
}

}  // namespace
}  // namespace levelc
