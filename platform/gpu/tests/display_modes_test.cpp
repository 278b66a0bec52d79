/*
 * Passes offeredModes one listed mode at a time with a desktop refresh rate, and checks whether
 * the mode survives and with what size, rate and format.
 */
#include "platform/gpu/display_modes.h"

#include <gtest/gtest.h>

namespace platform::gpu {
namespace {

TEST(OfferedModesTest, KeepsTheDesktopRefreshAndDeepColourReportedAs32Bits) {
  struct Case {
    ListedMode mode;
    int desktopRefresh;
    bool kept;
    // The expected rate of a kept mode; rows that are dropped hold 0, which is not compared.
    std::uint32_t refresh;
  } cases[] = {
      {{1920, 1080, 60, 32}, 60, true, 60},
      {{1920, 1080, 144, 32}, 60, false, 0},
      {{1280, 720, 60, 24}, 60, true, 60},
      {{1280, 720, 60, 16}, 60, false, 0},
      {{800, 600, 0, 32}, 60, true, 60},    // unknown refresh: taken as the desktop's
      {{800, 600, 75, 32}, 0, true, 75},    // unknown desktop: every refresh
      {{800, 600, 0, 32}, 0, true, 60},
      {{0, 0, 60, 32}, 60, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<DisplayMode> modes = offeredModes({c.mode}, c.desktopRefresh);
    SCOPED_TRACE(testing::Message() << c.mode.width << "x" << c.mode.height << "@" << c.mode.refresh << " "
                                    << c.mode.bits << " bits, desktop " << c.desktopRefresh);
    // A fatal check, because the lines below read modes[0], which exists only when exactly one
    // mode came back.
    ASSERT_EQ(modes.size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    EXPECT_EQ(modes[0].width, static_cast<std::uint32_t>(c.mode.width));
    EXPECT_EQ(modes[0].height, static_cast<std::uint32_t>(c.mode.height));
    // The rate may differ from the listed one: 0 becomes the desktop's 60, and also 60 when both
    // are unknown.
    EXPECT_EQ(modes[0].refreshRate, c.refresh);
    EXPECT_EQ(modes[0].format, FMT_X8R8G8B8);
  }
}

}  // namespace
}  // namespace platform::gpu
