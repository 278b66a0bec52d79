/*
 * Checks how presents are paced and how the display settings are chosen. The pacing tests pass
 * times in microseconds as plain numbers, so nothing sleeps or reads a clock. The settings tests
 * start from known parameters and look at what the overrides, the mode list or the stored options
 * make of them.
 */
#include <gtest/gtest.h>

#include "gfx/system/present_throttle.h"
#include "gfx/system/mode_list.h"
#include "gfx/system/render_system.h"
#include "gfx/system/display_options.h"
#include "app/vels/options.h"

namespace gfx::system {
namespace {

TEST(PresentPeriodTest, IntervalTimesTheRefreshPeriod) {
  struct Case {
    std::int32_t vsync;
    std::uint32_t hz;
    std::uint64_t us;
  } cases[] = {{0, 60, 16666}, {1, 60, 16666}, {3, 100, 10000}, {2, 50, 40000},
               {4, 60, 33333}, {-1, 0, 16666}, {1, 0, 16666}};
  // The interval is not a plain factor: 2 and 4 both give two refresh periods, while -1, 0, 1 and
  // 3 give one. A rate of 0 counts as 60. Multiplying comes before dividing, since 2000000 / 60 is
  // 33333 but twice 16666 is 33332.
  for (const Case& c : cases) EXPECT_EQ(presentPeriodUs(c.vsync, c.hz), c.us) << c.vsync << " " << c.hz;
}

TEST(PresentThrottleTest, SleepsTheRestOfThePeriodAfterAQuickSwap) {
  PresentThrottle t;
  t.setPeriodUs(10000);
  EXPECT_EQ(t.afterSwap(0, 100), 0u);         // the first present sets the pace
  EXPECT_EQ(t.afterSwap(3000, 3100), 7000u);  // due at 10100
  EXPECT_EQ(t.afterSwap(12000, 12200), 7900u);  // due at 20100, from the due time, not the wake-up
  EXPECT_EQ(t.afterSwap(35000, 35100), 0u);   // late: no sleep, the pace restarts here
  // The late present at 35100 is the new base, so the next is due at 45100 and 9000 remain.
  // Keeping the old pace would make it due at 40100, leaving 4000.
  EXPECT_EQ(t.afterSwap(36000, 36100), 9000u);
}

TEST(PresentThrottleTest, NeverSleepsWhenTheSwapWaited) {
  PresentThrottle t;
  t.setPeriodUs(10000);
  EXPECT_EQ(t.afterSwap(0, 100), 0u);
  // By due time alone this would sleep 10100 - 6000 = 4100. A swap of 5000 out of 10000 already
  // counts as having waited, so no sleep is added.
  EXPECT_EQ(t.afterSwap(1000, 6000), 0u);  // the swap itself took half a period
  EXPECT_EQ(t.afterSwap(6000, 16000), 0u);
}

TEST(RenderSystemParamsTest, KeepsEightModesAndIgnoresTheNinth) {
  RenderSystemParams p;
  EXPECT_EQ(p.presentInterval, -1);
  EXPECT_EQ(p.width, -1);
  EXPECT_EQ(p.height, -1);
  // The ninth mode, 108 by 208, must not overwrite the last slot, which still holds 107 by 207.
  for (std::uint32_t i = 0; i < 9; ++i) p.addDisplayMode(100 + i, 200 + i);
  EXPECT_EQ(p.displayModeCount, 8u);
  EXPECT_EQ(p.displayModes[7].width, 107u);
  EXPECT_EQ(p.displayModes[7].height, 207u);
}

TEST(RenderSystemParamsTest, OverridesHoldOnlyWhenSet) {
  struct Case {
    std::int32_t width, height, interval;
    std::uint32_t wantWidth, wantHeight;
    std::int32_t wantVsync;
  } cases[] = {{-1, -1, -1, 1024, 768, 1}, {1280, -1, 3, 1024, 768, 3}, {1280, 720, 0, 1280, 720, 0},
               {0, 720, 2, 1024, 768, 2}};
  // The size is replaced only as a pair, so one side of -1 or 0 keeps 1024 by 768. The interval is
  // judged separately: -1 leaves it alone, but 0 is a real value and is applied. The aspect ratio
  // has to follow whichever size wins.
  for (const Case& c : cases) {
    RenderSystemParams p;
    p.width = c.width;
    p.height = c.height;
    p.presentInterval = c.interval;
    DisplaySettings s{kFullSettings, 1024, 768, 1024.0f / 768.0f, 32, 1, 1, 7};
    applyOverrides(p, &s);
    EXPECT_EQ(s.width, c.wantWidth) << c.width << "x" << c.height;
    EXPECT_EQ(s.height, c.wantHeight);
    EXPECT_EQ(s.vsync, c.wantVsync);
    EXPECT_FLOAT_EQ(s.aspectRatio, static_cast<float>(c.wantWidth) / static_cast<float>(c.wantHeight));
  }
}

TEST(FirstRunModeTest, TheLargestModeElseTheDesktopElseTheWindow) {
  ModeList two;
  addEnumeratedMode(&two, {800, 600, 800.0f / 600.0f, 32});
  addEnumeratedMode(&two, {1920, 1080, 1920.0f / 1080.0f, 32});
  ModeList none;
  struct Case {
    const ModeList* list;
    DisplayMode desktop;
    std::uint32_t width, height;
    std::int32_t index;
  } cases[] = {{&two, {2560, 1440, 1.7f, 32}, 1920, 1080, 1},
               {&none, {2560, 1440, 1.7f, 32}, 2560, 1440, 0},
               {&none, {0, 0, 0.0f, 0}, 640, 480, 0}};
  for (const Case& c : cases) {
    // Starting at -5 shows that the index is written in every case, as 0 when no listed mode is
    // used. A listed mode wins even over a larger desktop.
    std::int32_t index = -5;
    DisplayMode m = firstRunMode(*c.list, c.desktop, 640, 480, &index);
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.height, c.height);
    EXPECT_EQ(m.bitsPerPixel, 32u);
    EXPECT_EQ(index, c.index);
  }
}

// Stored options give the size, but the device is made full screen even when
// "WindowMode" asks for a window.
TEST(DecideDisplaySettingsTest, WindowModeStillGivesFullScreen) {
  ASSERT_TRUE(vels::createRegistry());
  registerDisplayOptions();
  writeDefaultDisplayOptions(0, 1280, 720, 32);
  // Written after the defaults so that they can't overwrite it.
  vels::writeIntOption(kDisplayOptionGroup, "WindowMode", 1);
  RenderSystemParams params;
  // Only the interval is overridden; width and height stay at -1, so the stored size stands.
  params.presentInterval = 3;
  DisplaySettings s = decideDisplaySettings(params, 7);
  vels::destroyRegistry();
  EXPECT_EQ(s.width, 1280u);
  EXPECT_EQ(s.height, 720u);
  EXPECT_EQ(s.windowed, 0);
  EXPECT_EQ(s.vsync, 3);
  EXPECT_EQ(s.window, 7u);
}

}  // namespace
}  // namespace gfx::system
