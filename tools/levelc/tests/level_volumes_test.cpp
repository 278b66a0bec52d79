// Trigger volumes and markers of scenes that levelc and sbfpack make, loaded
// from the mounted folder: the harbour's own, and small levels made here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game/gprj/sei_ptr2ref.h"
#include "scene/records/obj_importer.h"
#include "game/ports/volumes.h"
#include "game/vmrk/manager_params.h"
#include "game/vmrk/marker_import.h"
#include "game/vmrk/volume_import.h"
#include "tools/levelc/tests/harbour_fixture.h"

namespace {

using vmrk::IMPORT_MARKER;
using vmrk::IMPORT_VOLUME;

// A described record naming a marker and a volume by their placing sections.
struct Spawn {
  // With 64-bit pointers the record is 16 bytes, marker at byte 0 and volume at byte 8. The Spawn
  // section made in the last test spells out that layout by hand (32 hex digits, ref=0 and ref=8),
  // so a change to these fields has to be made there too.
  void* marker;
  void* volume;
};

// Ties the record to sections of type "Spawn". The name has to match the type word in the manifest
// line, and the version reaches that line through sei::versionWord.
class SpawnDescr : public sei::DESCR<Spawn> {
 public:
  const char* name() const override { return "Spawn"; }
  std::uint32_t version() const override { return 1; }
  void visit(sei::USER* user, Spawn* r) override {
    // The reference kind decides what the pointer ends up as: the marker field gets the marker
    // description itself, the volume field the bare shape of the placed volume, not its
    // VOLUME_DESCR.
    gprj::visitReference<gprj::SEI_R3DMATR_PTR2REF>(user, "marker", &r->marker);
    gprj::visitReference<gprj::SEI_R3DBVOL_PTR2REF>(user, "volume", &r->volume);
  }
};

struct SpawnTaker : sei::HDL_IMPORT<SpawnDescr> {
  // Keeps a borrowed pointer to the imported record, so the test reads it before it releases the
  // scene.
  bool OnDataImport(Spawn* record, void**) override {
    taken = record;
    return true;
  }
  // Stays null until a Spawn record arrives, which lets the test tell a missing import from a
  // wrong one.
  Spawn* taken = nullptr;
};

// Changes the made files of a level before sbfpack packs them: the manifest
// text, and the folder for section files.
using Edit = std::function<void(std::string& manifest, const std::filesystem::path& made)>;

class LevelVolumesTest : public leveltest::HarbourSceneTest {
 protected:
  void TearDown() override {
    // The further loaders go first, while everything the base fixture tears down still stands.
    extra.clear();
    HarbourSceneTest::TearDown();
  }

  // levelc makes the level "level NAME" with the body, the edit changes it,
  // sbfpack packs it into the mounted folder; the scene's name there.
  std::string compile(const std::string& name, const std::string& body, const Edit& edit = {}) {
    // Sources, made files and packed scenes lie in separate trees under the test's folder, and the
    // level name keeps levels of one test apart.
    const std::filesystem::path root = dir.path();
    const std::filesystem::path made = root / "made" / name;
    dir.write("sources/" + name + "/level.txt", "level " + name + "\n" + body);
    const std::string scene = "scenes/" + name + "/" + name + ".sbf";
    std::filesystem::create_directories(root / "scenes" / name);
    std::string levelc = std::string(LEVELC) + " " + (root / "sources" / name / "level.txt").string() + " " +
                         made.string();
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this method
    // returns a string. After a failed tool the method still goes on and returns the scene name.
    EXPECT_EQ(std::system(levelc.c_str()), 0) << levelc;
    // An empty std::function tests false, so a level compiled without an edit is packed just as
    // levelc made it. The manifest is edited in memory and written back here; section files the
    // edit has to change on disk itself.
    if (edit) {
      std::string manifest = leveltest::readFile(made / (name + ".txt"));
      edit(manifest, made);
      dir.write("made/" + name + "/" + name + ".txt", manifest);
    }
    std::string sbfpack = std::string(SBFPACK) + " " + (made / (name + ".txt")).string() + " " + (root / scene).string();
    EXPECT_EQ(std::system(sbfpack.c_str()), 0) << sbfpack;
    return scene;
  }

  // The scene on a further loader of its own; its load's result.
  std::int32_t loadExtra(const std::string& scene) {
    // The loader joins the vector before it loads, so a refused scene also stays in extra until it
    // is popped or the test ends.
    auto& h = extra.emplace_back(std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0));
    h->setStrict(true);
    EXPECT_EQ(h->LoadPrimarySBF(scene.c_str()), 1);
    return run(*h);
  }

  // The section index of the n-th manifest line of the type (sections count from 1).
  static std::uint32_t sectionOf(const std::string& manifest, const std::string& type, int n = 0) {
    // Counts the lines that start with "section " after a line break; 9 is the length of that
    // search text. The type is compared with its trailing space, so "VolMng" does not match
    // "VolMngCommon". n drops only on a matching type: with n = 1 the first match takes it to 0
    // and the second is returned. 0 means not found, as sections count from 1.
    std::uint32_t index = 0;
    for (std::size_t at = 0; (at = manifest.find("\nsection ", at)) != std::string::npos; ++at) {
      ++index;
      if (manifest.compare(at + 9, type.size() + 1, type + " ") == 0 && n-- == 0) return index;
    }
    return 0;
  }

  // Adds a section line after the last one and makes the new section a root.
  static void addRootSection(std::string& manifest, const std::string& line) {
    // The new line goes in directly before the root line, so it becomes the last section and no
    // existing index shifts. With 6 sections it is number 7, and a root list ending in "5" then
    // ends in "5,7".
    std::uint32_t sections = 0;
    for (std::size_t at = 0; (at = manifest.find("\nsection ", at)) != std::string::npos; ++at) ++sections;
    const std::size_t root = manifest.find("root ");
    ASSERT_NE(root, std::string::npos);
    manifest.insert(root, line + "\n");
    // The root line is searched for again because the insertion has moved it. The inserted line
    // must not contain "root " itself, or the number would be added to the wrong line.
    manifest.insert(manifest.find('\n', manifest.find("root ")), "," + std::to_string(sections + 1));
  }

  // Owns the further loaders. A loaded scene's lists stay registered as long as its loader lives,
  // so dropping an element here unloads that scene.
  std::vector<std::unique_ptr<sbf2::SBF_LOADER_FAST>> extra;
};

// Unit boxes 10 apart along x, so min.x tells which box a volume is: box 4 starts at 40.
std::string boxes(const std::string& prefix, int n) {
  std::string out;
  for (int k = 0; k < n; ++k)
    out += "volume " + prefix + std::to_string(k) + " box " + std::to_string(10 * k) + " 0 0 " +
           std::to_string(10 * k + 1) + " 1 1\n";
  return out;
}

TEST_F(LevelVolumesTest, TheHarboursGridAndVolumesLoadPlaced) {
  ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  ASSERT_EQ(IMPORT_MARKER::GetMarkerCount(), 4);
  ASSERT_EQ(IMPORT_VOLUME::GetVolumeCount(), 5);
  for (const char* name : {"grid_1", "grid_2", "grid_3", "grid_4"}) {
    vmrk::MARKER_DESCR* m = IMPORT_MARKER::GetMarkerByName(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->placed, 1) << name;
    EXPECT_EQ(m->GetGameType(), 1) << name;
    EXPECT_STREQ(vmrk::VMRKManagerParamsImporter::get()->getMarkerTypeName(m->GetGameType()), "Start place") << name;
    // Row 2 of the matrix is the marker's forward axis and row 3 its position.
    EXPECT_NEAR(m->matrix.m[2][0], 1.0f, 1e-6f) << name << " faces along +x";
    EXPECT_FLOAT_EQ(m->matrix.m[3][1], 0.5f) << name << " stands above the quay";
  }
  EXPECT_FLOAT_EQ(IMPORT_MARKER::GetMarker(0)->matrix.m[3][0], -30.0f);
  EXPECT_FLOAT_EQ(IMPORT_MARKER::GetMarker(0)->matrix.m[3][2], -4.0f);

  vmrk::VOLUME_DESCR* lap = IMPORT_VOLUME::GetVolumeByName("lap_1");
  ASSERT_NE(lap, nullptr);
  EXPECT_EQ(lap->flags & vmrk::VOLUME_DESCR::kPlaced, vmrk::VOLUME_DESCR::kPlaced);
  // The first two points differ by 10 along x alone: the lap volume has to hold the line but not
  // the grid behind it.
  const r3dV onTheLine{-20, 1, 0}, onTheGrid{-30, 1, 0}, inTheWater{60, -1.8f, 0}, onTheQuay{0, 0.5f, 0};
  EXPECT_TRUE(vmrk::isPointInVolume(&onTheLine, lap->volume));
  EXPECT_FALSE(vmrk::isPointInVolume(&onTheGrid, lap->volume));
  // The breakable props find the water through the port.
  ASSERT_NE(game::ports::volumes(), nullptr);
  const r3dBVOL* water = game::ports::volumes()->volumeShapeByName("vol_resp");
  ASSERT_NE(water, nullptr);
  EXPECT_TRUE(vmrk::isPointInVolume(&inTheWater, water));
  EXPECT_FALSE(vmrk::isPointInVolume(&onTheQuay, water));

  // Releasing the loader takes the scene's lists with it, after which lookups by name give null
  // instead of a stale entry.
  handle.reset();
  EXPECT_EQ(IMPORT_MARKER::GetMarkerCount(), 0);
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeByName("lap_1"), nullptr);
}

TEST_F(LevelVolumesTest, EveryShapeKindLoadsAsLevelcWroteIt) {
  const std::string scene =
      compile("shapes",
              "volume b box -1 0 -2 1 4 2 label gate\nvolume p prism 0 5 0 0 4 0 4 4 2 6 0 4\n"
              "volume c cylinder 1 -1 2 0.5 3\nvolume s sphere 1 2 3 4\n");
  ASSERT_EQ(load(scene), 0) << reports.text();
  ASSERT_EQ(IMPORT_VOLUME::GetVolumeCount(), 4);
  // Pairs of points in the order of the volume lines. The box is left through its top at y 4 (3.9
  // in, 4.1 out), the sphere round (1, 2, 3) with radius 4 at z 7 (6.9 in, 7.1 out). The prism's
  // inner point lies just below its corner at x 2, z 6, and its outer one just past the side at x
  // 4. The cylinder's outer point is the very position its line names.
  const struct {
    r3dV in, out;
  } points[] = {{{0, 3.9f, 1.9f}, {0, 4.1f, 0}}, {{2, 1, 5.9f}, {4.1f, 1, 2}}, {{1, 1.9f, 2.4f}, {1, -1, 2}},
                {{1, 2, 6.9f}, {1, 2, 7.1f}}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(IMPORT_VOLUME::GetVolume(k)->GetName());
    // The type numbers run from 1 in the order box, prism, cylinder, sphere, which is also the
    // order of the source lines. The check therefore also needs the list to keep that order.
    EXPECT_EQ(IMPORT_VOLUME::GetVolume(k)->volume->type, k + 1);
    EXPECT_TRUE(vmrk::isPointInVolume(&points[k].in, IMPORT_VOLUME::GetVolume(k)->volume));
    EXPECT_FALSE(vmrk::isPointInVolume(&points[k].out, IMPORT_VOLUME::GetVolume(k)->volume));
    EXPECT_EQ(IMPORT_VOLUME::GetVolume(k)->flags & vmrk::VOLUME_DESCR::kPlaced, vmrk::VOLUME_DESCR::kPlaced);
  }
  // The prism line gives two heights and then x z pairs: ten numbers, five corners.
  EXPECT_EQ(IMPORT_VOLUME::GetVolume(1)->volume->prism.base.count, 5);
}

TEST_F(LevelVolumesTest, GlobalIndicesWalkTheListsInSlotOrder) {
  ASSERT_EQ(load(compile("three", boxes("a", 3))), 0) << reports.text();
  ASSERT_EQ(loadExtra(compile("five", boxes("b", 5))), 0) << reports.text();
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 8);
  // A global index runs through the first list and goes on in the next: with three volumes in the
  // first, index 2 is its last and index 3 is entry 0 of the second. Index 8 equals the total and
  // gives null.
  EXPECT_STREQ(IMPORT_VOLUME::GetVolume(2)->GetName(), "a2");
  EXPECT_STREQ(IMPORT_VOLUME::GetVolume(3)->GetName(), "b0");
  EXPECT_STREQ(IMPORT_VOLUME::GetVolume(7)->GetName(), "b4");
  EXPECT_FLOAT_EQ(IMPORT_VOLUME::GetVolume(7)->volume->box.min.x, 40.0f);
  EXPECT_EQ(IMPORT_VOLUME::GetVolume(8), nullptr);
  // Empties the first slot while the second stays loaded. The walk has to pass over the empty
  // slot, so the remaining volumes are renumbered from 0.
  handle.reset();
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 5);
  EXPECT_STREQ(IMPORT_VOLUME::GetVolume(0)->GetName(), "b0") << "index 0 is slot 1's first";
}

TEST_F(LevelVolumesTest, AnEleventhListIsRefused) {
  compile("one", boxes("c", 1));
  // A scene loads once at a time: eleven copies of it.
  std::vector<std::string> copies;
  for (int k = 0; k < 11; ++k) {
    const std::string folder = "scenes/one" + std::to_string(k);
    std::filesystem::copy(std::filesystem::path(dir.path()) / "scenes/one", std::filesystem::path(dir.path()) / folder);
    copies.push_back(folder + "/one.sbf");
  }
  // Ten scenes of one volume take all the list slots, so the total equals the number of lists
  // held.
  for (int k = 0; k < 10; ++k) ASSERT_EQ(loadExtra(copies[k]), 0) << k << reports.text();
  EXPECT_NE(loadExtra(copies[10]), 0);
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 10);
  // Destroys the refused loader. The count must stay at 10, since its teardown may not free a slot
  // that belongs to another scene.
  extra.pop_back();
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 10) << "the refused scene held no slot";
}

TEST_F(LevelVolumesTest, NamesAreExactAndTheLowerIndexWins) {
  ASSERT_EQ(load(compile("names",
                         "volume vol_resp box 0 0 0 1 1 1\nvolume lap box 5 0 0 6 1 1\nvolume vol_resp box 9 0 0 10 1 1\n"
                         "marker grid_1 3 0 0 0 0 0 0\nmarker grid_1 3 4 0 0 0 0 0\n")),
            0)
      << reports.text();
  // Pointers are compared because both entries carry the same name. The duplicate stays in the
  // list and can still be reached by index, as the marker at x 4 shows below.
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeByName("vol_resp"), IMPORT_VOLUME::GetVolume(0));
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeByName("Vol_resp"), nullptr);
  EXPECT_EQ(IMPORT_MARKER::GetMarkerByName("grid_1"), IMPORT_MARKER::GetMarker(0));
  EXPECT_EQ(IMPORT_MARKER::GetMarkerByName("GRID_1"), nullptr);
  EXPECT_FLOAT_EQ(IMPORT_MARKER::GetMarker(1)->matrix.m[3][0], 4.0f);
}

// Each edit of a levelc-made level fails the whole scene and leaves no list loaded.
TEST_F(LevelVolumesTest, BadPlacementsAndSecondListsFailTheScene) {
  // Builds an edit that overwrites bytes 4 to 7 of a placing section file with the given index.
  // The level has two volumes and two markers, so 0 and 1 are valid, 2 is the first index past the
  // end, and 0xFFFFFFFF reads as -1 when signed.
  auto patchIndex = [](const char* file, std::uint32_t index) {
    return [=](std::string&, const std::filesystem::path& made) {
      std::string bytes = leveltest::readFile(made / file);
      ASSERT_GE(bytes.size(), 8u);
      std::memcpy(bytes.data() + 4, &index, 4);
      std::ofstream(made / file, std::ios::binary) << bytes;
    };
  };
  // The added section reuses the level's own list file and the right version, so its content is
  // good and the load can fail only because the list is a second one.
  auto secondList = [](const char* type, std::uint32_t version, const char* file) {
    return [=](std::string& manifest, const std::filesystem::path&) {
      addRootSection(manifest, "section " + std::string(type) + " version=" + std::to_string(version) + " from=" + file);
    };
  };
  const struct {
    const char* what;
    Edit edit;
  } cases[] = {
      {"a volume index equal to the count", patchIndex("volume_place0.section", 2)},
      {"a negative volume index", patchIndex("volume_place1.section", 0xFFFFFFFFu)},
      {"a marker index equal to the count", patchIndex("marker_place1.section", 2)},
      {"a \"Marker\" of the volume version",
       [](std::string& manifest, const std::filesystem::path&) {
         const std::size_t at = manifest.find("section Marker version=131075");
         ASSERT_NE(at, std::string::npos);
         // 29 is the length of the text searched for. Only the version changes, the type name
         // stays "Marker".
         manifest.replace(at, 29, "section Marker version=131074");
       }},
      {"a second volume list", secondList("VolMngCommon", vmrk::IMPORT_VOLUME_COMMON::kVersion, "volume_list.section")},
      {"a second marker list", secondList("MarkerCommon", vmrk::IMPORT_MARKER_COMMON::kVersion, "marker_list.section")},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh name for each case keeps one case's made files out of the next.
    const std::string scene = compile("bad" + std::to_string(n++),
                                      boxes("v", 2) + "marker a 0 0 0 0 0 0 0\nmarker b 0 1 0 0 0 0 0\n", c.edit);
    EXPECT_NE(load(scene), 0);
    handle.reset();
    // The sum covers both kinds: a list left behind by the failed load would show up here and also
    // disturb the next case.
    EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount() + IMPORT_MARKER::GetMarkerCount(), 0);
  }
}

// A lap of 20 positions round a square of side 50, 10 apart, from the origin along +x.
std::string squareLap() {
  // Four runs of five, each leaving its end corner to the next run, so no position appears twice.
  // Entry 5 is (50, 0), entry 10 is (50, 50) and entry 15 is (0, 50); the last entry, (0, 10), is
  // one step from the start.
  std::string out;
  for (int k = 0; k < 5; ++k) out += std::to_string(10 * k) + " 0 0\n";
  for (int k = 0; k < 5; ++k) out += "50 0 " + std::to_string(10 * k) + "\n";
  for (int k = 0; k < 5; ++k) out += std::to_string(50 - 10 * k) + " 0 50\n";
  for (int k = 0; k < 5; ++k) out += "0 0 " + std::to_string(50 - 10 * k) + "\n";
  return out;
}

// A box of side 4 round the point.
std::string gate(const std::string& name, int x, int z) {
  // Reaches 2 to either side while path positions are 10 apart, so a gate centred on a position
  // holds that one alone.
  return "volume " + name + " box " + std::to_string(x - 2) + " -2 " + std::to_string(z - 2) + " " +
         std::to_string(x + 2) + " 2 " + std::to_string(z + 2) + "\n";
}

TEST_F(LevelVolumesTest, LapVolumesNameTheFirstVolumeOfTheirNameAndSortAlongThePath) {
  dir.write("sources/laps/lap.txt", squareLap());
  // gate_a twice: the first, round entry 5, is the lap volume.
  const std::string scene = compile("laps", gate("start", 0, 0) + gate("gate_b", 50, 50) + gate("gate_a", 50, 0) +
                                                gate("gate_a", 0, 50) + gate("nowhere", 200, 200) +
                                                "path lap.txt\nlapvolume nowhere gate_b\nlapvolume gate_a\n");
  ASSERT_EQ(load(scene), 0) << reports.text();
  const gs::GameStatEIData* race = gs::GameStatImporter::get()->description();
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(race->lapVolumeCount, 2) << "the volume far from the path holds no entry";
  // gate_a at entry 5 comes before gate_b at entry 10. Had the second gate_a been taken, its entry
  // would be 15 and the order would turn round. The volume off the path sorts last with entry -1:
  // it keeps its place in the array but is not counted in lapVolumeCount.
  const struct {
    vmrk::VOLUME_DESCR* volume;
    std::int32_t entry;
  } expected[] = {
      {IMPORT_VOLUME::GetVolume(2), 5}, {IMPORT_VOLUME::GetVolume(1), 10}, {IMPORT_VOLUME::GetVolume(4), -1}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(race->lapVolumes[i].volume, expected[i].volume);
    EXPECT_EQ(race->lapVolumes[i].entryIndex, expected[i].entry);
  }
  for (std::uint32_t i = 3; i < gs::GameStatEIData::kLapVolumes; ++i) EXPECT_EQ(race->lapVolumes[i].volume, nullptr);
  handle.reset();
  EXPECT_EQ(gs::GameStatImporter::get()->description(), nullptr);
}

TEST_F(LevelVolumesTest, ALapVolumeThatNamesNoVolumeIsRefused) {
  const std::filesystem::path root = dir.path();
  dir.write("sources/nolap/lap.txt", squareLap());
  dir.write("sources/nolap/level.txt", "level nolap\n" + gate("gate_a", 50, 0) + "path lap.txt\nlapvolume Gate_a\n");
  const std::filesystem::path log = root / "levelc.log";
  // Runs levelc directly, since compile() expects it to succeed, and sends its error output to a
  // file so the message can be checked.
  const std::string levelc = std::string(LEVELC) + " " + (root / "sources/nolap/level.txt").string() + " " +
                             (root / "made/nolap").string() + " 2> " + log.string();
  EXPECT_NE(std::system(levelc.c_str()), 0);
  EXPECT_NE(leveltest::readFile(log).find("the lap volume \"Gate_a\" is no volume of the level"), std::string::npos)
      << leveltest::readFile(log);
  // A refused level must leave no manifest that sbfpack could go on to pack.
  EXPECT_FALSE(std::filesystem::exists(root / "made/nolap/nolap.txt"));
}

TEST_F(LevelVolumesTest, ADisplacedMarkerIsBackAtItsFilePositionAfterRelease) {
  std::string manifest;
  // This edit changes nothing; it copies the manifest out so that the placing section's index can
  // be looked up after the load.
  const std::string scene = compile("moved", "marker start 0 7 2 3 0 0 0\n",
                                    [&](std::string& m, const std::filesystem::path&) { manifest = m; });
  ASSERT_EQ(load(scene), 0) << reports.text();
  const std::uint32_t placing = handle->referenceOfSection(sectionOf(manifest, "Marker"));
  vmrk::MARKER_DESCR* marker = vmrk::resolveMarkerReference(handle.get(), placing);
  ASSERT_EQ(marker, IMPORT_MARKER::GetMarker(0));
  // Displaced by 1 along x since placement, then the placing section goes.
  marker->matrix.m[3][0] += 1;
  // The matrix and the offset have to change together: release takes the offset back out of the
  // position, here 8 - 1 = 7.
  marker->offset = {1, 0, 0};
  void* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(handle->resolveReference(placing, &data, &size, 0));
  std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(data, size, false));
  // Releases the placing section alone by calling the importer directly. The scene and its marker
  // list stay loaded, so the marker can still be read afterwards.
  IMPORT_MARKER::instance()->OnRelease(handle.get(), vmrk::IMPORT_MARKER_IMP::kVersion, data, reader.get(), placing);
  EXPECT_FLOAT_EQ(marker->matrix.m[3][0], 7.0f);
  EXPECT_FLOAT_EQ(marker->offset.x, 0.0f);
  EXPECT_EQ(marker->placed, 0);
  EXPECT_EQ(vmrk::resolveMarkerReference(handle.get(), placing), nullptr);
}

TEST_F(LevelVolumesTest, ADescribedRecordResolvesToThePlacedShapeAndMarker) {
  // The importer and the taker have to exist before the load, as the record is handed over while
  // the scene loads.
  ASSERT_TRUE(sei::createImporter<SpawnDescr>());
  SpawnTaker taker;
  const std::string scene =
      compile("spawn", boxes("v", 2) + "marker a 0 0 0 0 0 0 0\n", [](std::string& manifest, const std::filesystem::path&) {
        // The edit takes the section numbers from the manifest levelc wrote, before the Spawn
        // section is added. The 1 picks the second volume placement, so a reference resolved to
        // the first volume would be noticed.
        const std::string marker = std::to_string(sectionOf(manifest, "Marker"));
        const std::string volume = std::to_string(sectionOf(manifest, "VolMng", 1));
        // The 32 zeros are 16 bytes, room for the two pointers. The refs at bytes 0 and 8 say
        // which section each one stands for, and deps lists the same two sections.
        addRootSection(manifest, "section Spawn version=" + std::to_string(sei::versionWord(SpawnDescr())) +
                                     " deps=" + marker + "," + volume + " hex=" + std::string(32, '0') + " ref=0:" +
                                     marker + " ref=8:" + volume);
      });
  ASSERT_EQ(load(scene), 0) << reports.text();
  ASSERT_NE(taker.taken, nullptr);
  EXPECT_EQ(taker.taken->volume, IMPORT_VOLUME::GetVolume(1)->volume) << "the shape the second placement placed";
  EXPECT_EQ(taker.taken->marker, IMPORT_MARKER::GetMarker(0));
  // The scene goes before the importer that took its record.
  handle.reset();
  sei::destroyImporter<SpawnDescr>();
}

}  // namespace
