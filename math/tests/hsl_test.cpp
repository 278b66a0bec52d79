// The colour conversion over a 21-step grid of hue, saturation and
// lightness against the table Python's colorsys gives (a CTest step writes it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "math/types/hsl.h"

namespace {

constexpr int kSteps = 20;
constexpr int kRows = (kSteps + 1) * (kSteps + 1) * (kSteps + 1);

int byteOf(std::uint32_t packed, int shift) { return static_cast<int>(packed >> shift & 0xFFu); }

TEST(HslColorsysTest, TheGridMatchesPythonsColorsys) {
  std::FILE* table = std::fopen(HSL_TABLE, "r");
  ASSERT_NE(table, nullptr) << HSL_TABLE;
  int rows = 0;
  double h, s, l, r, g, b;
  while (std::fscanf(table, "%lf %lf %lf %lf %lf %lf", &h, &s, &l, &r, &g, &b) == 6) {
    ++rows;
    float red = -1, green = -1, blue = -1;
    std::uint32_t packed = math::hslToArgb(static_cast<float>(h), static_cast<float>(s), static_cast<float>(l), &red,
                                           &green, &blue);
    SCOPED_TRACE(testing::Message() << "h " << h << " s " << s << " l " << l);
    EXPECT_NEAR(red, r, 1e-5);
    EXPECT_NEAR(green, g, 1e-5);
    EXPECT_NEAR(blue, b, 1e-5);
    EXPECT_EQ(packed >> 24, 0xFFu);
    // A channel a rounding away from a whole step may truncate one lower.
    EXPECT_NEAR(byteOf(packed, 16), std::floor(r * 255), 1);
    EXPECT_NEAR(byteOf(packed, 8), std::floor(g * 255), 1);
    EXPECT_NEAR(byteOf(packed, 0), std::floor(b * 255), 1);
  }
  std::fclose(table);
  EXPECT_EQ(rows, kRows);
}

}  // namespace
