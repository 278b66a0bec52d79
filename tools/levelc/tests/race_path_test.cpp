/*
 * Checks the way from a polyline's text to a race section the game can load. Synthetic square
 * laps, whose spacing and directions are known in advance, go through buildGameStat, and the
 * resulting bytes are relocated and read back as a GameStatEIData. The refusals are tried on both
 * sides of their limits, ten points and thirty lap volumes. Parsing is tested apart from building,
 * so the laps need no text.
 */
#include "tools/levelc/race_path.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "game/gs/game_stat_data.h"

namespace levelc {
namespace {

// n points round a square of side 10 * n / 4, 10 units apart, from the origin along +x.
std::vector<math::Vector4> square(int n) {
  // n should be a multiple of 4, as the division drops the rest. square(12) has 3 points a side
  // and sides of 30: x is 0, 10, 20 on the first, and the second starts at (30, 0, 0).
  std::vector<math::Vector4> p;
  const int side = n / 4;
  const math::Vector4 corners[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {0, 0, 1, 0}};
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < side; ++k) {
      // Each side leaves its end corner to the next one, so no point comes twice, and the modulo
      // leads the last side back to the origin.
      const math::Vector4 &a = corners[s], &b = corners[(s + 1) % 4];
      const float t = static_cast<float>(k) / static_cast<float>(side), len = 10.0f * static_cast<float>(side);
      p.push_back({(a.x + (b.x - a.x) * t) * len, 0, (a.z + (b.z - a.z) * t) * len, 0});
    }
  return p;
}

TEST(RacePathTest, PolylinesAreThreeNumbersALine) {
  std::vector<math::Vector4> points;
  std::string error;
  // Comment lines and blank lines yield no point, a comment may follow the numbers, and 1e1 reads
  // as 10.
  ASSERT_TRUE(parsePolyline("# a lap\n1 2 3\n\n-4.5 0 1e1  # the bend\n", &points, &error)) << error;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_FLOAT_EQ(points[1].x, -4.5f);
  EXPECT_FLOAT_EQ(points[1].z, 10.0f);
  for (const char* bad : {"1 2\n", "1 2 3 4\n", "1 2 x\n", "1 2 nan\n"}) {
    EXPECT_FALSE(parsePolyline(std::string("0 0 0\n") + bad, &points, &error)) << bad;
    EXPECT_NE(error.find("line 2:"), std::string::npos) << error;
  }
}

TEST(RacePathTest, EntriesFaceTheNextPointWithCheckpointsAndDistances) {
  RaceSource race;
  race.checkpointEvery = 3;
  BuiltGameStat built;
  std::string error;
  race.mode = 0;
  race.wrongWayDelay = 4.0f;
  ASSERT_TRUE(buildGameStat(square(12), race, &built, &error)) << error;
  // No lap volumes were asked for, so there are no slots to report.
  EXPECT_TRUE(built.volumeSlotAt.empty());
  // Loaded as the game loads it, in bytes aligned as a scene's are.
  std::vector<std::max_align_t> room(built.section.size() / sizeof(std::max_align_t) + 1);
  // room counts in max_align_t units, and the extra one covers a size that is not a multiple of
  // the unit.
  auto* bytes = reinterpret_cast<std::byte*>(room.data());
  std::memcpy(bytes, built.section.data(), built.section.size());
  std::size_t at = 0;
  datacompile::ImageRelocator relocator;
  // The relocator works on the copy in room, so built.section keeps its bytes. room has to outlive
  // d.
  gs::GameStatEIData* d = relocator.relocateStream<gs::GameStatEIData>(bytes, &at, built.section.size());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mode, 0);
  EXPECT_FLOAT_EQ(d->wrongWayDelay, 4.0f);
  // A lap volume slot that is not used holds -1.
  for (const gs::VolHDL& slot : d->lapVolumes.items) EXPECT_EQ(slot.entryIndex, -1);
  ASSERT_EQ(d->path.entries.count(), 12u);
  std::int32_t i = 0;
  for (const car_path::ProfileEntryEx& e : d->path.entries) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e.index, i);
    EXPECT_FLOAT_EQ(e.distance, 10.0f * static_cast<float>(i));
    // With checkpointEvery at 3, entries 0, 3, 6 and 9 are the checkpoints.
    EXPECT_EQ(e.allWheelsOnGround != 0, i % 3 == 0);
    EXPECT_FLOAT_EQ(e.frame.m[1][1], 1.0f) << "upright";
    EXPECT_EQ(std::memcmp(&e.transform, &e.frame, sizeof e.frame), 0);
    ++i;
  }
  // Along +x on the first side, along -z on the last, the last facing the first.
  const car_path::ProfileEntryEx& first = d->path.entries.head()->value;
  const car_path::ProfileEntryEx& last = d->path.entries.tail()->value;
  // Row 2 of the frame is the direction of travel, row 1 is up and row 3 the position.
  EXPECT_FLOAT_EQ(first.frame.m[2][0], 1.0f);
  EXPECT_FLOAT_EQ(last.frame.m[2][2], -1.0f);
  // Point 11 lies two thirds along the last side, from z = 30 to 0, so its z is 10. The next point
  // is the origin, hence the -z direction.
  EXPECT_FLOAT_EQ(last.frame.m[3][2], 10.0f);
}

TEST(RacePathTest, ShortPathsTooManyVolumesAndRepeatedPointsAreRefused) {
  std::string error;
  BuiltGameStat built;
  RaceSource race;
  EXPECT_FALSE(buildGameStat(square(8), race, &built, &error));
  EXPECT_NE(error.find("fewer than 10"), std::string::npos) << error;
  const std::vector<math::Vector4> twelve = square(12);
  // Nine points are refused and ten accepted, the exact edge of the minimum.
  std::vector<math::Vector4> nine(twelve.begin(), twelve.begin() + 9);
  EXPECT_FALSE(buildGameStat(nine, race, &built, &error));
  std::vector<math::Vector4> ten(twelve.begin(), twelve.begin() + 10);
  EXPECT_TRUE(buildGameStat(ten, race, &built, &error)) << error;
  std::vector<math::Vector4> twice = square(12);
  // Two equal neighbours give no direction to face. The error counts positions from 0.
  twice[5] = twice[4];
  EXPECT_FALSE(buildGameStat(twice, race, &built, &error));
  EXPECT_NE(error.find("positions 4 and 5"), std::string::npos) << error;
  // Thirty lap volumes are the most a record takes; one more is refused.
  race.lapVolumes.assign(31, "v");
  EXPECT_FALSE(buildGameStat(square(12), race, &built, &error));
  race.lapVolumes.assign(30, "v");
  ASSERT_TRUE(buildGameStat(square(12), race, &built, &error)) << error;
  EXPECT_EQ(built.volumeSlotAt.size(), 30u);
  // The slots are byte offsets of neighbouring VolHDL items, so they lie one item size apart.
  EXPECT_EQ(built.volumeSlotAt[1] - built.volumeSlotAt[0], sizeof(gs::VolHDL));
}

}  // namespace
}  // namespace levelc
