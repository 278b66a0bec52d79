// Volume and marker lists and their placements through scenes the scene writer lays out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "fs/streams/file_bin_reader.h"
#include "game/ports/volumes.h"
#include "game/vmrk/marker_import.h"
#include "game/vmrk/volume_import.h"
#include "tools/levelc/volume_sections.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace vmrk {
namespace {

constexpr std::uint32_t kVolumeVersion = 0x20002, kMarkerVersion = 0x20003;

// A unit box whose x range starts at x, so its corner tells which item was found.
levelc::VolumeItem boxItem(const std::string& name, float x) {
  levelc::VolumeItem v;
  v.name = name;
  v.shape.type = kBox;
  v.shape.box = {{x, 0, 0}, {x + 1, 1, 1}};
  return v;
}

// Row 3 of the matrix is the position (x, 2, 3); releasing a placement subtracts the offset from
// that row.
levelc::MarkerItem markerItem(const std::string& name, float x) {
  levelc::MarkerItem m;
  m.name = name;
  m.typeKey = 3;
  m.matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 2, 3, 1}}};
  return m;
}

// Item k is named prefix plus k and stands at x = 10 * k: for "b", item 1 is "b1" from x 10 to 11.
std::vector<levelc::VolumeItem> boxes(const std::string& prefix, int n) {
  std::vector<levelc::VolumeItem> out;
  for (int k = 0; k < n; ++k) out.push_back(boxItem(prefix + std::to_string(k), static_cast<float>(k) * 10));
  return out;
}

// What a scene holds: lists, then placements of (list, index).
struct Plan {
  std::vector<std::vector<levelc::VolumeItem>> volumeLists;
  std::vector<std::vector<levelc::MarkerItem>> markerLists;
  // First the list's position in the plan, then the item index written to the file, which may be
  // out of range on purpose.
  std::vector<std::pair<int, std::uint32_t>> volumePlacements, markerPlacements;
  // Changed alone, it gives a marker placement that does not match its importer's version.
  std::uint32_t markerPlacementVersion = kMarkerVersion;
  const char* label = nullptr;
};

class VmrkSceneTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(IMPORT_VOLUME::create());
    ASSERT_TRUE(IMPORT_MARKER::create());
  }
  // The loaders are dropped before the importers, which receive their releases.
  void TearDown() override {
    handle.reset();
    extra.clear();
    IMPORT_MARKER::destroy();
    IMPORT_VOLUME::destroy();
    SceneTest::TearDown();
  }

  // Writes the plan as name; the placements' references in placements.
  void writePlan(const Plan& plan, const std::string& name) {
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("world.dat");
    // all keeps the order lists first, placements after; the others remember section numbers by
    // kind.
    std::vector<std::uint16_t> all, volumeLists, markerLists, vp, mp;
    for (const auto& list : plan.volumeLists)
      all.push_back(volumeLists.emplace_back(
          w.addSection({"VolMngCommon", kVolumeVersion, f, 0, {}, levelc::volumeListBytes(list)})));
    for (const auto& list : plan.markerLists)
      all.push_back(markerLists.emplace_back(
          w.addSection({"MarkerCommon", kMarkerVersion, f, 0, {}, levelc::markerListBytes(list)})));
    // The single byte holds the place until the real content can be made: a placement contains its
    // list's reference, which is asked for after all sections are added. The list is named as a
    // dependency because its slot must be filled before the placement is imported.
    for (const auto& p : plan.volumePlacements)
      all.push_back(vp.emplace_back(w.addSection({"VolMng", kVolumeVersion, f, 0, {volumeLists[p.first]}, {0}})));
    for (const auto& p : plan.markerPlacements)
      all.push_back(mp.emplace_back(
          w.addSection({"Marker", plan.markerPlacementVersion, f, 0, {markerLists[p.first]}, {0}})));
    w.setRootDependencies(all);
    for (std::size_t k = 0; k < vp.size(); ++k)
      w.setSectionBytes(vp[k], levelc::volumePlacementBytes(plan.volumePlacements[k].second,
                                                            w.sectionReference(volumeLists[plan.volumePlacements[k].first]),
                                                            plan.label));
    for (std::size_t k = 0; k < mp.size(); ++k)
      w.setSectionBytes(mp[k], levelc::markerPlacementBytes(plan.markerPlacements[k].second,
                                                            w.sectionReference(markerLists[plan.markerPlacements[k].first]),
                                                            plan.label));
    // Each written plan replaces the references, so they belong to the scene written last.
    volumeRefs.clear();
    markerRefs.clear();
    for (std::uint16_t s : vp) volumeRefs.push_back(w.sectionReference(s));
    for (std::uint16_t s : mp) markerRefs.push_back(w.sectionReference(s));
    write(w, name);
  }

  std::int32_t loadPlan(const Plan& plan, const std::string& name = "world/level.sbf") {
    writePlan(plan, name);
    return load(name);
  }

  // A further scene on a loader of its own; its load's result.
  std::int32_t loadExtra(const Plan& plan, const std::string& name) {
    writePlan(plan, name);
    // One loader per extra scene, since a loader can own only one slot of each kind.
    auto& h = extra.emplace_back(std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0));
    h->setStrict(true);
    EXPECT_EQ(h->LoadPrimarySBF(name.c_str()), 1);
    return run(*h);
  }

  std::vector<std::unique_ptr<sbf2::SBF_LOADER_FAST>> extra;
  std::vector<std::uint32_t> volumeRefs, markerRefs;
};

// Lists of 3 and 5 give indexes 0 to 7: index 7 is 7 - 3 = 4 in the second list, "b4", and 8 is
// past the end.
TEST_F(VmrkSceneTest, GlobalIndicesWalkTheListsInSlotOrder) {
  Plan three, five;
  three.volumeLists = {boxes("a", 3)};
  five.volumeLists = {boxes("b", 5)};
  ASSERT_EQ(loadPlan(three), 0);
  ASSERT_EQ(loadExtra(five, "other/level.sbf"), 0);
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 8);
  ASSERT_NE(IMPORT_VOLUME::GetVolume(2), nullptr);
  EXPECT_STREQ(IMPORT_VOLUME::GetVolume(2)->GetName(), "a2");
  EXPECT_STREQ(IMPORT_VOLUME::GetVolume(3)->GetName(), "b0");
  EXPECT_STREQ(IMPORT_VOLUME::GetVolume(7)->GetName(), "b4");
  EXPECT_EQ(IMPORT_VOLUME::GetVolume(8), nullptr);
  EXPECT_EQ(IMPORT_VOLUME::GetVolume(-1), nullptr);
  // Index 4 is "b1", whose box starts at x = 10.
  EXPECT_FLOAT_EQ(IMPORT_VOLUME::GetVolume(4)->volume->box.min.x, 10.0f);
  EXPECT_EQ(findVolumeByShape(IMPORT_VOLUME::GetVolume(4)->volume), IMPORT_VOLUME::GetVolume(4));

  // Slot 0 becomes free and "b" stays in slot 1, so "b0" moves from index 3 to index 0.
  handle.reset();
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 5);
  EXPECT_STREQ(IMPORT_VOLUME::GetVolume(0)->GetName(), "b0") << "index 0 is slot 1's first";
}

// The first half fails on the rule of one list per loader, the second on the table's ten slots.
TEST_F(VmrkSceneTest, ASecondListOfOneLoaderAndAnEleventhListAreRefused) {
  Plan two;
  two.volumeLists = {boxes("a", 1), boxes("b", 1)};
  EXPECT_NE(loadPlan(two), 0);
  handle.reset();
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 0);

  Plan one;
  one.volumeLists = {boxes("c", 1)};
  // Ten loaders with one list each fill the ten slots; the scenes' names differ but their lists
  // are alike.
  for (int k = 0; k < 10; ++k) ASSERT_EQ(loadExtra(one, "s" + std::to_string(k) + "/level.sbf"), 0) << k;
  EXPECT_NE(loadExtra(one, "s10/level.sbf"), 0);
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 10);
}

// "vol_resp" stands at 0 and 2 and "grid_1" at 0 and 1; the search stops at the first match.
TEST_F(VmrkSceneTest, NamesAreExactAndTheLowerIndexWins) {
  Plan plan;
  plan.volumeLists = {{boxItem("vol_resp", 0), boxItem("lap", 5), boxItem("vol_resp", 9)}};
  plan.markerLists = {{markerItem("grid_1", 0), markerItem("grid_1", 4)}};
  ASSERT_EQ(loadPlan(plan), 0);
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeByName("vol_resp"), IMPORT_VOLUME::GetVolume(0));
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeByName("Vol_Resp"), nullptr);
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeByName(nullptr), nullptr);
  EXPECT_EQ(IMPORT_MARKER::GetMarkerByName("grid_1"), IMPORT_MARKER::GetMarker(0));
  EXPECT_EQ(IMPORT_MARKER::GetMarkerByName("GRID_1"), nullptr);
  EXPECT_TRUE(hasMarker("grid_1"));
  EXPECT_FALSE(hasMarker("grid_2"));
  MARKER_DESCR* m = IMPORT_MARKER::GetMarker(1);
  EXPECT_EQ(findMarker(m), m);
  // Lies outside every slot's records, so the address test turns it down.
  MARKER_DESCR stranger{};
  EXPECT_EQ(findMarker(&stranger), nullptr);
  // Holds because matrix is the record's first member.
  EXPECT_EQ(static_cast<void*>(m->GetMatr()), static_cast<void*>(m));
  EXPECT_EQ(m->GetGameType(), 3);
  ASSERT_NE(game::ports::volumes(), nullptr);
  EXPECT_EQ(game::ports::volumes()->volumeShapeByName("vol_resp"), IMPORT_VOLUME::GetVolume(0)->volume);
}

// Placements name (list, index): the volume one takes item 1, the marker one item 0.
TEST_F(VmrkSceneTest, PlacementsResolveAndReleaseTakesOffsetsBack) {
  Plan plan;
  plan.volumeLists = {boxes("v", 2)};
  plan.markerLists = {{markerItem("start", 7), markerItem("respawn", 1)}};
  plan.volumePlacements = {{0, 1}};
  plan.markerPlacements = {{0, 0}};
  // With a label, the import also has to step over the label's fields.
  plan.label = "shown";
  ASSERT_EQ(loadPlan(plan), 0);
  VOLUME_DESCR* placed = resolveVolumeReference(handle.get(), volumeRefs[0]);
  ASSERT_EQ(placed, IMPORT_VOLUME::GetVolume(1));
  EXPECT_EQ(placed->flags & VOLUME_DESCR::kPlaced, 1u);
  EXPECT_EQ(IMPORT_VOLUME::GetVolume(0)->flags & VOLUME_DESCR::kPlaced, 0u);
  EXPECT_EQ(resolveVolumeShapeReference(handle.get(), volumeRefs[0]), placed->volume);
  MARKER_DESCR* marker = resolveMarkerReference(handle.get(), markerRefs[0]);
  ASSERT_EQ(marker, IMPORT_MARKER::GetMarker(0));
  EXPECT_EQ(marker->placed, 1);
  // The reference is valid for the loader, but the marker table has no entry for a volume's
  // section.
  EXPECT_EQ(resolveMarkerReference(handle.get(), volumeRefs[0]), nullptr);

  // Displaced since placement, then the placing sections go.
  marker->matrix.m[3][0] += 1;
  // matrix and offset are changed together, as release subtracts the offset from the position: 7 +
  // 1 - 1 = 7.
  marker->offset = {1, 0, 0};
  const r3dV moved{0, 2, 0};
  translateVolume(placed->volume, &moved);
  placed->offset = moved;
  // OnRelease is called by hand because dropping the whole scene would take the lists as well and
  // leave no items to look at.
  for (auto [importer, ref, version] :
       {std::tuple<sbf2::HDL_IMPORT*, std::uint32_t, std::uint32_t>{IMPORT_MARKER::instance(), markerRefs[0],
                                                                    kMarkerVersion},
        {IMPORT_VOLUME::instance(), volumeRefs[0], kVolumeVersion}}) {
    void* data = nullptr;
    std::uint32_t size = 0;
    // Gives the same address that the import used as its key, without which no placement would be
    // found.
    ASSERT_TRUE(handle->resolveReference(ref, &data, &size, 0));
    std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(data, size, false));
    importer->OnRelease(handle.get(), version, data, reader.get(), ref);
  }
  EXPECT_FLOAT_EQ(marker->matrix.m[3][0], 7.0f);
  EXPECT_EQ(marker->placed, 0);
  EXPECT_FLOAT_EQ(marker->offset.x, 0.0f);
  // The box began at y 0, was moved to 2 and is moved back.
  EXPECT_FLOAT_EQ(placed->volume->box.min.y, 0.0f);
  EXPECT_EQ(placed->flags & VOLUME_DESCR::kPlaced, 0u);
  // The table entry is erased while the list is still loaded, so the reference no longer leads to
  // an item; the loader's own release later finds none either and subtracts nothing twice.
  EXPECT_EQ(resolveVolumeReference(handle.get(), volumeRefs[0]), nullptr);
}

// With two items the last good index is 1, so 2 is the first refused, and 0xFFFFFFFF is -1 read as
// unsigned. One bad placement fails the whole load.
TEST_F(VmrkSceneTest, BadPlacementsFailTheScene) {
  struct Case {
    const char* what;
    std::uint32_t volumeIndex, markerIndex, markerVersion;
  } cases[] = {
      {"a volume index equal to the count", 2, 0, kMarkerVersion},
      {"a negative volume index", 0xFFFFFFFFu, 0, kMarkerVersion},
      {"a marker index equal to the count", 0, 2, kMarkerVersion},
      {"a marker of the volume version", 0, 0, kVolumeVersion},
  };
  for (const Case& c : cases) {
    Plan plan;
    plan.volumeLists = {boxes("v", 2)};
    plan.markerLists = {{markerItem("a", 0), markerItem("b", 1)}};
    plan.volumePlacements = {{0, c.volumeIndex}};
    plan.markerPlacements = {{0, c.markerIndex}};
    plan.markerPlacementVersion = c.markerVersion;
    EXPECT_NE(loadPlan(plan), 0) << c.what;
    handle.reset();
    EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 0) << c.what;
  }
}

TEST_F(VmrkSceneTest, AbsentHoldersAnswerNothing) {
  IMPORT_MARKER::destroy();
  IMPORT_VOLUME::destroy();
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 0);
  EXPECT_EQ(IMPORT_VOLUME::GetVolume(0), nullptr);
  EXPECT_EQ(IMPORT_MARKER::GetMarkerByName("a"), nullptr);
  // Null comes back before the null loader is looked at.
  EXPECT_EQ(resolveMarkerReference(nullptr, 4), nullptr);
  EXPECT_EQ(game::ports::volumes(), nullptr);
}

// Sections handed to the importers straight: each malformed one is refused
// and leaves every slot as it was.
TEST(VmrkMalformedTest, MalformedListsAreRefused) {
  // Made by hand and first, as there is no fixture here; it is destroyed last.
  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  ASSERT_TRUE(IMPORT_VOLUME::create());
  ASSERT_TRUE(IMPORT_MARKER::create());
  // Serves only as the slots' key; no scene is loaded through it.
  sbf2::SBF_LOADER_FAST loader(0, 0);

  auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    if (at + 4 <= b.size()) std::memcpy(b.data() + at, &v, 4);
  };
  const std::vector<std::uint8_t> volumes = levelc::volumeListBytes({boxItem("a", 0), boxItem("b", 1)});
  // A sound five-sided prism, whose vertex count is patched to 2 and 21 below.
  levelc::VolumeItem pentagon = boxItem("p", 0);
  pentagon.shape.type = kPrism;
  pentagon.shape.prism.base.count = 5;
  const std::vector<std::uint8_t> markers = levelc::markerListBytes({markerItem("m", 0)});
  struct Case {
    const char* what;
    bool marker;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"a negative count", false, volumes},
      {"a count past the end", false, volumes},
      {"an item array past the end", false, volumes},
      {"a shape past the end", false, volumes},
      {"a name past the end", false, volumes},
      {"a name without its terminator", false, volumes},
      {"a prism of 2 vertices", false, levelc::volumeListBytes({pentagon})},
      {"a prism of 21 vertices", false, levelc::volumeListBytes({pentagon})},
      {"a truncated header", false, std::vector<std::uint8_t>(volumes.begin(), volumes.begin() + 10)},
      {"a marker count past the end", true, markers},
      {"a marker name past the end", true, markers},
  };
  // Header words sit at 0, 4 (count), 8 and 12 (array offset), and items start at 16. The
  // truncated case needs no patch: its 10 bytes end inside the third word.
  put32(cases[0].bytes, 4, 0xFFFFFFFFu);
  put32(cases[1].bytes, 4, 0x08000000u);
  put32(cases[2].bytes, 12, static_cast<std::uint32_t>(volumes.size()) - 40);
  put32(cases[3].bytes, 16 + 32, static_cast<std::uint32_t>(volumes.size()) - 100);
  put32(cases[4].bytes, 16 + 4, static_cast<std::uint32_t>(volumes.size()));
  cases[5].bytes.back() = 'x';
  put32(cases[6].bytes, 16 + 32 + 4, 2);
  put32(cases[7].bytes, 16 + 32 + 4, 21);
  // Two items of 96 bytes need 192 after the offset, but the buffer was made for one.
  put32(cases[9].bytes, 4, 2);
  // Byte 64 of a marker item is its name's offset.
  put32(cases[10].bytes, 16 + 64, 0xFFFFFF00u);
  for (Case& c : cases) {
    std::unique_ptr<fs::FILE_BIN_READER> reader(
        fs::FILE_BIN_READER::createOnMemory(c.bytes.data(), c.bytes.size(), false));
    sbf2::HDL_IMPORT& importer = c.marker ? static_cast<sbf2::HDL_IMPORT&>(IMPORT_MARKER::instance()->common)
                                          : IMPORT_VOLUME::instance()->common;
    EXPECT_FALSE(importer.OnDataImport(&loader, c.marker ? kMarkerVersion : kVolumeVersion, c.bytes.data(),
                                       reader.get(), 0, nullptr))
        << c.what;
    EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount() + IMPORT_MARKER::GetMarkerCount(), 0) << c.what;
    // A slot left filled would also spoil the cases after it: they use the same loader and would
    // be refused for that reason instead of their own.
    EXPECT_EQ(IMPORT_VOLUME::instance()->common.slot(0).loader, nullptr) << c.what;
  }
  // The unmended lists load, and a wrong version does not.
  std::vector<std::uint8_t> good = volumes;
  std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(good.data(), good.size(), false));
  EXPECT_FALSE(IMPORT_VOLUME::instance()->common.OnDataImport(&loader, kMarkerVersion, good.data(), reader.get(), 0,
                                                              nullptr));
  // Import starts at the reader's position, so it is put back to the start.
  reader->Seek(0, fs::FS_SEEK_SET);
  EXPECT_TRUE(IMPORT_VOLUME::instance()->common.OnDataImport(&loader, kVolumeVersion, good.data(), reader.get(), 0,
                                                             nullptr));
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 2);
  IMPORT_VOLUME::instance()->common.OnRelease(&loader, kVolumeVersion, good.data(), reader.get(), 0);
  EXPECT_EQ(IMPORT_VOLUME::GetVolumeCount(), 0);

  IMPORT_MARKER::destroy();
  IMPORT_VOLUME::destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

}  // namespace
}  // namespace vmrk
