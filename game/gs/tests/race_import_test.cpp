// The "GameStat" section: lap volumes resolved and sorted, images refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/tests/log_capture.h"
#include "datacompile/type/layout.h"
#include "game/gs/tests/race_fixture.h"
#include "tools/image_writer/image_writer.h"

namespace racetest {
namespace {

using gs::GameStatEIData;

// The figures hold for four-byte pointers whatever machine the test runs on, and they add up: the
// path takes 152 bytes, where mode begins; 30 handles of 8 make 240, so the lap volumes at 160 end
// at 400, where the count sits, and its 4 bytes close the record at 404.
TEST(RaceRecordLayoutTest, RecordsKeepTheirSizesInTheFourByteLayout) {
  const datacompile::Layout& l32 = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<gs::GameStatEIData>(l32).size, 404u);
  EXPECT_EQ(datacompile::layoutOf<gs::VolHDL>(l32).size, 8u);
  EXPECT_EQ(datacompile::layoutOf<car_path::PathProfile>(l32).size, 152u);
  EXPECT_EQ(datacompile::layoutOf<car_path::ProfileEntry>(l32).size, 176u);
  EXPECT_EQ(datacompile::layoutOf<car_path::ProfileEntryEx>(l32).size, 192u);
  EXPECT_EQ(datacompile::layoutOf<car_path::ProfileList>(l32).size, 16u);
  EXPECT_EQ(datacompile::layoutOf<car_path::ProfileNode>(l32).size, 208u);
  EXPECT_EQ((datacompile::layoutOf<cstl::ArrayCompile<gs::VolHDL, 30>>(l32).size), 240u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&car_path::PathProfile::entries, l32), 8);
  EXPECT_EQ(datacompile::layoutOffsetOf(&GameStatEIData::mode, l32), 152);
  EXPECT_EQ(datacompile::layoutOffsetOf(&GameStatEIData::lapVolumes, l32), 160);
  EXPECT_EQ(datacompile::layoutOffsetOf(&GameStatEIData::lapVolumeCount, l32), 400);
  EXPECT_EQ(datacompile::layoutOffsetOf(&car_path::ProfileEntry::allWheelsOnGround, l32), 164);
  EXPECT_EQ(datacompile::layoutOffsetOf(&car_path::ProfileEntryEx::index, l32), 176);
  EXPECT_EQ(datacompile::layoutOffsetOf(&car_path::ProfileEntryEx::distance, l32), 184);
  // The array of 30 lap volumes is known by its template key.
  using Thirty = cstl::ArrayCompile<gs::VolHDL, 30>;
  using One = cstl::ArrayCompile<gs::VolHDL, 1>;
  // The two keys differ by 510 - 17 = 493, which is 17 for each of the 29 steps from a count of 1
  // to 30.
  EXPECT_EQ(datacompile::rttiDefOf<Thirty>(), datacompile::rttiDefOf<One>() - 17u + 510u);
}

using RaceImportTest = RaceFixture;

// The volumes go in as far, c, a, b and must come out by path entry. A box that holds no entry
// gets -1 and goes behind the others, though -1 is the smallest number, so the count covers a
// front part without gaps.
TEST_F(RaceImportTest, LapVolumesSortByTheirFirstEntryWithTheAbsentLast) {
  ASSERT_EQ(loadRace({lapBox("far", -1), lapBox("lap_c", 15), lapBox("lap_a", 5), lapBox("lap_b", 10)}), 0);
  const GameStatEIData* d = stats().description();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->lapVolumeCount, 3) << "recomputed: the far box holds no entry";
  const char* names[] = {"lap_a", "lap_b", "lap_c", "far"};
  const int entries[] = {5, 10, 15, -1};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(d->lapVolumes[i].volume, nullptr) << i;
    EXPECT_STREQ(d->lapVolumes[i].volume->name, names[i]);
    EXPECT_EQ(d->lapVolumes[i].entryIndex, entries[i]);
  }
  for (std::uint32_t i = 4; i < GameStatEIData::kLapVolumes; ++i) EXPECT_EQ(d->lapVolumes[i].volume, nullptr);
  // Nineteen steps of 20 make 380; the stretch back to entry 0 is not counted.
  EXPECT_FLOAT_EQ(stats().getLapLength(), 380.0f) << "the last entry's distance";
  EXPECT_EQ(stats().getNLaps(), 0);

  handle.reset();
  EXPECT_EQ(stats().description(), nullptr) << "forgotten with its section";
}

TEST_F(RaceImportTest, AReferenceThatNamesNoPlacedVolumeLeavesTheSlotEmpty) {
  // Slot 1, lap_b, will carry the reference of the volume list instead of a placement. The load
  // must still succeed, with lap_a alone and a line in the log.
  unresolved = {1};
  testing_output::LogCapture log("gs");
  ASSERT_EQ(loadRace({lapBox("lap_a", 5), lapBox("lap_b", 10)}), 0);
  const GameStatEIData* d = stats().description();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->lapVolumeCount, 1);
  EXPECT_STREQ(d->lapVolumes[0].volume->name, "lap_a");
  for (std::uint32_t i = 1; i < GameStatEIData::kLapVolumes; ++i) EXPECT_EQ(d->lapVolumes[i].volume, nullptr);
  EXPECT_NE(log.text().find("names no placed volume"), std::string::npos) << log.text();
}

// The square lap's image built natively, changed, then written.
std::vector<std::uint8_t> raceImage(const std::function<void(GameStatEIData&)>& change) {
  auto record = std::make_unique<GameStatEIData>();
  record->mode = 1;
  // -1 marks a slot whose volume holds no entry of the path.
  for (gs::VolHDL& slot : record->lapVolumes.items) slot = {nullptr, -1};
  std::vector<math::Vector4> points = squareLap();
  for (std::size_t i = 0; i < points.size(); ++i) {
    car_path::ProfileEntryEx e{};
    e.frame.m[3][0] = points[i].x;
    e.frame.m[3][2] = points[i].z;
    e.index = static_cast<std::int32_t>(i);
    e.distance = 20.0f * static_cast<float>(i);
    record->path.entries.pushBack(e);
  }
  // The change comes last, on a record that is otherwise valid, so a refusal can be put down to
  // that change.
  change(*record);
  datacompile::ImageWriter writer;
  writer.add(record.get());
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(tools::scene::imageSection(writer, record.get(), &out));
  return out;
}

// The section starts with the root record's offset as a four-byte number.
std::uint32_t rootOf(const std::vector<std::uint8_t>& section) {
  std::uint32_t root;
  std::memcpy(&root, section.data(), sizeof root);
  return root;
}

// Where the list's fields lie in a section of the image.
std::size_t listAt(const std::vector<std::uint8_t>& section) {
  GameStatEIData probe;
  // Measured on a live record, because the image uses this build's own layout, not the four-byte
  // one.
  return rootOf(section) + static_cast<std::size_t>(reinterpret_cast<const char*>(&probe.path.entries) -
                                                    reinterpret_cast<const char*>(&probe));
}
// In the list the head comes first and the count follows two pointers, so on a 64-bit build the
// count is at byte 16.
constexpr std::size_t kHeadAt = 0, kCountAt = 2 * sizeof(void*);

TEST_F(RaceImportTest, VersionsAndMalformedImagesAreRefused) {
  struct Case {
    const char* what;
    std::uint32_t version;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> countPast = raceImage([](GameStatEIData&) {});
  // The list has 20 nodes, so 21 here and 19 below each miss by one, on either side.
  std::uint32_t more = 21;
  std::memcpy(countPast.data() + listAt(countPast) + kCountAt, &more, sizeof more);
  std::vector<std::uint8_t> countShort = raceImage([](GameStatEIData&) {});
  std::uint32_t fewer = 19;
  std::memcpy(countShort.data() + listAt(countShort) + kCountAt, &fewer, sizeof fewer);
  std::vector<std::uint8_t> nodeOutside = raceImage([](GameStatEIData&) {});
  // The head is stored as an offset from its own place, so this value leads 64 bytes past the end
  // of the section.
  std::int64_t past = static_cast<std::int64_t>(nodeOutside.size() - listAt(nodeOutside)) + 64;
  std::memcpy(nodeOutside.data() + listAt(nodeOutside) + kHeadAt, &past, sizeof past);
  const Case cases[] = {
      {"version 6", 6, {}},
      {"version 8", 8, {}},
      {"an empty path", 7, raceImage([](GameStatEIData& d) { d.path.entries.clear(); })},
      {"an index out of its place", 7,
       raceImage([](GameStatEIData& d) { d.path.entries.head()->next->value.index = 5; })},
      {"a count past the list", 7, countPast},
      {"a count short of the list", 7, countShort},
      {"a node outside the image", 7, nodeOutside},
      {"a truncated image", 7, std::vector<std::uint8_t>(countShort.begin(), countShort.begin() + 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_output::LogCapture quiet;
    EXPECT_NE(loadRace({lapBox("lap_a", 5)}, c.version, c.bytes), 0);
    EXPECT_EQ(stats().description(), nullptr);
    handle.reset();
  }
  // Without this check the cases above could all be refused for something the built images have in
  // common.
  EXPECT_EQ(loadRace({lapBox("lap_a", 5)}, 7, raceImage([](GameStatEIData&) {})), 0) << "the unchanged image loads";
  EXPECT_NE(stats().description(), nullptr);
}

TEST_F(RaceImportTest, MapUnloadForgetsTheRaceAndItsCars) {
  startRace();
  Car& car = addCar("a");
  stats().setNLapsFromScript(3);
  drive(car, {0, 1});
  EXPECT_EQ(stats().vehicleCount(), 1);
  stats().OnUnloadMap();
  EXPECT_EQ(stats().description(), nullptr);
  EXPECT_EQ(stats().vehicleCount(), 0);
  EXPECT_EQ(stats().getNLaps(), 0);
  EXPECT_TRUE(stats().isActive()) << "the common data loader clears it";
  // With no description the pass does not take the car up again, though the race is still active.
  drive(car, {2});
  EXPECT_EQ(stats().vehicleCount(), 0) << "no race to follow the car on";
}

}  // namespace
}  // namespace racetest
