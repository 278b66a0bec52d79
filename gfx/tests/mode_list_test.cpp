/*
 * Runs hand-made display modes through addEnumeratedMode and then sortModeList, and checks which
 * entries are left and in what order. Each case begins with a fresh ModeList, since adding appends
 * to what is already there. Results are read back as width and height pairs, or straight from the
 * entries where the bit depth matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gfx/system/mode_list.h"

namespace gfx::system {
namespace {

DisplayMode mode(std::uint32_t w, std::uint32_t h, std::uint32_t bits = 32) {
  return {w, h, static_cast<float>(w) / static_cast<float>(h), bits};
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes(const ModeList& list) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (std::uint32_t i = 0; i < list.count; ++i) out.emplace_back(list.modes[i].width, list.modes[i].height);
  return out;
}

TEST(ModeListTest, FiltersSortsAndDropsRepeats) {
  struct Case {
    const char* what;
    std::vector<DisplayMode> enumerated;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
  } cases[] = {
      {"640 x 480 is in", {mode(640, 480)}, {{640, 480}}},
      {"too low", {mode(800, 400)}, {}},
      {"too narrow", {mode(600, 800)}, {}},
      {"sorted by width then height",
       {mode(1920, 1080), mode(800, 600), mode(1280, 1024), mode(1280, 720)},
       {{800, 600}, {1280, 720}, {1280, 1024}, {1920, 1080}}},
      {"repeats gone", {mode(1024, 768), mode(800, 600), mode(1024, 768), mode(800, 600)}, {{800, 600}, {1024, 768}}},
      {"nothing offered", {}, {}},
  };
  for (const Case& c : cases) {
    ModeList list;
    for (const DisplayMode& m : c.enumerated) addEnumeratedMode(&list, m);
    sortModeList(&list);
    EXPECT_EQ(sizes(list), c.kept) << c.what;
  }
}

// The bit depth is part of what makes a mode a repeat: 32, 16, 32 at one size leaves two entries,
// with the 16-bit one sorted first.
TEST(ModeListTest, BitsOrderEqualSizesAndCountInRepeats) {
  ModeList list;
  for (const DisplayMode& m : {mode(800, 600, 32), mode(800, 600, 16), mode(800, 600, 32)}) addEnumeratedMode(&list, m);
  sortModeList(&list);
  ASSERT_EQ(list.count, 2u);
  EXPECT_EQ(list.modes[0].bitsPerPixel, 16u);
  EXPECT_EQ(list.modes[1].bitsPerPixel, 32u);
}

TEST(ModeListTest, ModesPastTheTwoHundredFiftySixthAreDropped) {
  ModeList list;
  // Widths fall from 3000 to 2701, the reverse of sorted order. The list fills at width 2745, so
  // sorting puts 2745 first; had later modes replaced earlier ones, it would be 2701.
  for (std::uint32_t i = 0; i < 300; ++i) addEnumeratedMode(&list, mode(3000 - i, 480));
  EXPECT_EQ(list.count, kMaxModes);
  sortModeList(&list);
  EXPECT_EQ(list.modes[0].width, 3000u - 255u);  // the first 256 enumerated stay
  EXPECT_EQ(list.modes[kMaxModes - 1].width, 3000u);
}

TEST(ModeListTest, WithoutADeviceTheListIsEmpty) {
  ModeList list;
  // The stale count shows that buildModeList resets the list even when it has nothing to add.
  list.count = 5;
  buildModeList(&list);
  EXPECT_EQ(list.count, 0u);
}

}  // namespace
}  // namespace gfx::system
