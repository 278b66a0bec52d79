/*
 * Pins down the numbers behind sound curves: the interpolation shapes, the decibel conversion, the
 * name hash, the 32-bit record sizes and the checks on loading. Curves are evaluated straight from
 * arrays first, then after a trip through the image writer and the relocator, which has to refuse
 * malformed data. The last tests replace a loaded curve at run time; the copy that takes its place
 * comes from the sound pool, so they depend on whether createSystem has run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "datacompile/image/image_relocator.h"
#include "datacompile/type/layout.h"
#include "datacompile/writer/image_buffer.h"
#include "sound/curve.h"
#include "sound/decibel.h"
#include "core/mem/allocation.h"
#include "sound/engine/hash_name.h"
#include "sound/engine/rtpc_curve.h"
#include "sound/system.h"
#include "tools/image_writer/image_writer.h"

namespace {

using sound::Curve;
using sound::CurvePoint;

// The expected result y of evaluating a curve of these points at x.
struct CurveCase {
  std::vector<CurvePoint> points;
  float x;
  float y;
};

TEST(SoundCurve, EvaluatesEachShapeAndTheEnds) {
  // A point is x, y and shape, and a segment takes the shape of its left point, so the last
  // point's shape plays no part. Half way through a segment from 0 to 1, shape 9 gives 0.5 cubed,
  // 0.125, and shape 0 mirrors it with 1 - 0.125 = 0.875. Outside the points the nearest end value
  // holds: x 11 on a curve ending at (10, 100) gives 100.
  const std::vector<CurveCase> cases = {
      {{{0, 0, 4}, {10, 100, 0}}, 5, 50},
      {{{0, 0, 4}, {10, 100, 0}}, -1, 0},
      {{{0, 0, 4}, {10, 100, 0}}, 10, 100},
      {{{0, 0, 4}, {10, 100, 0}}, 11, 100},
      {{{0, 0, 9}, {1, 1, 0}}, 0.5f, 0.125f},
      {{{0, 0, 0}, {1, 1, 0}}, 0.5f, 0.875f},
      {{{0, 0, 1}, {1, 1, 0}}, 0.5f, 0.75f},
      {{{0, 0, 8}, {1, 1, 0}}, 0.5f, 0.25f},
      {{{0, 0, 7}, {1, 1, 0}}, 0.25f, std::pow(0.25f, 1.4142135f)},
      {{{0, 0, 2}, {1, 1, 0}}, 0.75f, 1 - std::pow(0.25f, 1.4142135f)},
      {{{0, 0, 3}, {1, 1, 0}}, 0.25f, 0.125f},
      {{{0, 0, 3}, {1, 1, 0}}, 0.75f, 0.875f},
      {{{0, 0, 6}, {1, 1, 0}}, 0.25f, 0.375f},
      {{{0, 0, 6}, {1, 1, 0}}, 0.75f, 0.625f},
      {{{0, 3, 5}, {1, 9, 0}}, 0.9f, 3},
      {{{0, 0, 42}, {1, 1, 0}}, 0.25f, 0.25f},  // unknown shapes are linear
      {{{0, 7, 8}, {1, 7, 0}}, 0.3f, 7},        // flat segments divide by nothing
      {{{2, 7, 8}, {2, 9, 0}}, 2, 7},           // nor do zero-width ones
      {{{4, -2, 4}}, -100, -2},
      {{{4, -2, 4}}, 100, -2},
      // An inner point starts its own segment.
      {{{0, 0, 4}, {1, 10, 5}, {2, 20, 4}}, 1, 10},
      {{{0, 0, 4}, {1, 10, 5}, {2, 20, 4}}, 1.5f, 10},
      {{{0, 0, 4}, {1, 10, 4}, {2, 20, 4}}, 0.5f, 5},
  };
  for (const CurveCase& c : cases) {
    // The case is const while the curve wants a mutable pointer, so it works on a copy that lives
    // through the evaluation.
    std::vector<CurvePoint> points = c.points;
    Curve curve;
    curve.count = static_cast<std::uint32_t>(points.size());
    curve.points = points.data();
    EXPECT_NEAR(curve.evaluate(c.x), c.y, 1e-5f) << "x " << c.x << " first shape " << points[0].shape;
  }
}

TEST(SoundCurve, ACurveWithoutPointsGivesZero) {
  Curve empty;
  EXPECT_EQ(empty.evaluate(3), 0);
}

TEST(SoundCurve, ConvertsByTheStoredKind) {
  CurvePoint points[] = {{0, 0.5f, 4}, {1, 1, 4}};
  // The third member tells how y is stored. With 1 it is a linear gain, so 0.5 reads as -6
  // decibels; with 0 it is already decibels, and 0.5 converts to 2^(0.5 / 6), about 1.06.
  Curve linear{2, points, 1};
  EXPECT_NEAR(linear.evaluateDecibels(0), -6, 1e-4f);
  EXPECT_FLOAT_EQ(linear.evaluateLinear(0), 0.5f);
  Curve decibels{2, points, 0};
  EXPECT_FLOAT_EQ(decibels.evaluateDecibels(0), 0.5f);
  EXPECT_NEAR(decibels.evaluateLinear(0), std::exp2(0.5f / 6), 1e-6f);
}

// The scale is 6 * log2(v), not the usual 20 * log10(v), which would give -6.02 for a half.
// Negative input yields a fixed floor of -96.3, while zero yields minus infinity and must come
// back as exactly 0.
TEST(SoundDecibel, ConvertsAtSixPerDoubling) {
  EXPECT_FLOAT_EQ(sound::toDecibel(1), 0);
  EXPECT_NEAR(sound::toDecibel(0.5f), -6, 1e-4f);
  EXPECT_NEAR(sound::fromDecibel(-6), 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(sound::toDecibel(-0.1f), -96.3f);
  EXPECT_EQ(sound::toDecibel(0), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(sound::fromDecibel(sound::toDecibel(0)), 0);  // silence, not NaN
  // The tolerance grows with the value, so small gains are held to the same relative precision as
  // large ones.
  for (float v : {0.001f, 0.25f, 0.7f, 1.0f, 3.0f})
    EXPECT_NEAR(sound::fromDecibel(sound::toDecibel(v)), v, v * 1e-5f) << v;
  for (float d : {-60.0f, -6.0f, 0.0f, 12.0f}) EXPECT_NEAR(sound::toDecibel(sound::fromDecibel(d)), d, 1e-4f) << d;
}

TEST(SoundHashName, IsFnv1WithCapitalsFolded) {
  using sound::engine::hashName;
  EXPECT_EQ(hashName(""), 0x811C9DC5u);
  EXPECT_EQ(hashName(nullptr), 0x811C9DC5u);
  EXPECT_EQ(hashName("a"), 0x050C5D7Eu);
  EXPECT_EQ(hashName("foobar"), 0x31F0B262u);
  EXPECT_EQ(hashName("FooBar"), 0x31F0B262u);
  EXPECT_EQ(hashName("SFXVolume"), hashName("sfxvolume"));
  EXPECT_NE(hashName("\xC4"), hashName("\xE4"));  // only ASCII folds
  // One byte is enough to show the order, multiply first and xor second, which sets FNV-1 apart
  // from FNV-1a. It also shows the byte is taken as unsigned: a sign-extended 0xC4 would flip the
  // upper 24 bits.
  EXPECT_EQ(hashName("\xC4"), (0x811C9DC5u * 16777619u) ^ 0xC4u);
}

// The layout is computed for 4-byte pointers whatever the host uses. A curve is then a count, a
// pointer and a flag of 4 bytes each, and an RTPC curve two pointers.
TEST(SoundCurve, SizesOfThe32BitLayout) {
  EXPECT_EQ(datacompile::layoutOf<CurvePoint>(datacompile::layout32()).size, 12u);
  EXPECT_EQ(datacompile::layoutOf<Curve>(datacompile::layout32()).size, 12u);
  EXPECT_EQ(datacompile::layoutOf<sound::engine::RTPCCurve>(datacompile::layout32()).size, 8u);
}

// A curve written by the image writer, and its image.
struct CurveImage {
  // The curve points into the points member and the writer looks objects up by address, so an
  // instance has to stay where it was built. The count is read from the member because p has been
  // moved from.
  explicit CurveImage(std::vector<CurvePoint> p, std::uint32_t linear = 0) : points(std::move(p)) {
    curve.count = static_cast<std::uint32_t>(points.size());
    curve.points = points.empty() ? nullptr : points.data();
    curve.linearValues = linear;
    writer.add(&curve);
    ok = writer.write(image);
  }
  std::vector<CurvePoint> points;
  Curve curve;
  datacompile::ImageWriter writer;
  datacompile::ImageBuffer image;
  bool ok = false;
};

TEST(SoundCurve, LoadsFromAnImage) {
  CurveImage written({{0, 0, 4}, {10, 100, 9}, {20, 50, 4}}, 1);
  ASSERT_TRUE(written.ok);
  datacompile::ImageRelocator relocator;
  ASSERT_TRUE(relocator.relocate(written.image.data(), written.image.size()));
  // The writer knows where it placed the curve; that offset finds the same object in the relocated
  // image.
  auto* loaded = relocator.objectAt<Curve>(static_cast<std::uint64_t>(written.writer.offsetOf(&written.curve)));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->count, 3u);
  EXPECT_EQ(loaded->linearValues, 1u);
  EXPECT_EQ(loaded->points[1].shape, 9);
  EXPECT_FLOAT_EQ(loaded->evaluate(5), 50);
  // Half way through a shape 9 segment that falls from 100 to 50, an eighth of the drop is done:
  // 93.75.
  EXPECT_FLOAT_EQ(loaded->evaluate(15), 100 - 50 * 0.125f);
  EXPECT_TRUE(relocator.unrelocate(written.image.data(), written.image.size()));
}

TEST(SoundCurve, MalformedImagesAreRefused) {
  CurveImage empty({});
  ASSERT_TRUE(empty.ok);
  datacompile::ImageRelocator relocator;
  EXPECT_FALSE(relocator.relocate(empty.image.data(), empty.image.size()));

  CurveImage descending({{0, 0, 4}, {2, 1, 4}, {1, 2, 4}});
  ASSERT_TRUE(descending.ok);
  EXPECT_FALSE(relocator.relocate(descending.image.data(), descending.image.size()));
  CurveImage level({{0, 0, 4}, {1, 1, 4}, {1, 2, 4}});  // a step: equal x is fine
  ASSERT_TRUE(level.ok);
  EXPECT_TRUE(relocator.relocate(level.image.data(), level.image.size()));
  EXPECT_TRUE(relocator.unrelocate(level.image.data(), level.image.size()));

  CurveImage good({{0, 0, 4}, {1, 1, 4}});
  ASSERT_TRUE(good.ok);
  // Cuts one byte short, in the middle, and after 8 bytes. Each attempt gets its own copy and
  // relocator, so one refusal cannot influence the next.
  for (std::size_t cut : {good.image.size() - 1, good.image.size() / 2, std::size_t{8}}) {
    std::vector<std::byte> truncated(good.image.data(), good.image.data() + cut);
    datacompile::ImageRelocator r;
    EXPECT_FALSE(r.relocate(truncated.data(), truncated.size())) << cut;
  }
}

// Starts the silent device for the sake of the sound pool, without which setCurve fails.
class SoundRtpcCurve : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sound::createSystem(mem::getSystemDefaultPool(), sound::kSilentDevice)); }
  void TearDown() override { sound::destroySystem(); }
};

TEST_F(SoundRtpcCurve, AnOverrideReplacesTheDesignedCurveUntilTheImageGoes) {
  CurvePoint designed[] = {{0, 0, 4}, {1, 1, 4}};
  Curve curve{2, designed, 1};
  sound::engine::RTPCCurve rtpc;
  datacompile::ImageWriter writer;
  rtpc.curve = &curve;
  writer.add(&rtpc);
  datacompile::ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  datacompile::ImageRelocator relocator;
  ASSERT_TRUE(relocator.relocate(image.data(), image.size()));
  auto* loaded = relocator.objectAt<sound::engine::RTPCCurve>(static_cast<std::uint64_t>(writer.offsetOf(&rtpc)));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->override, nullptr);
  EXPECT_NEAR(loaded->evaluate(0.5f), -6, 1e-4f);  // linear values read as decibels

  std::vector<CurvePoint> replacement = {{0, -3, 5}, {1, -3, 5}};
  // Kind 0 means the replacement is in decibels already, so -3 comes out unconverted, unlike the
  // designed curve's linear 0.5.
  ASSERT_TRUE(loaded->setCurve(Curve{2, replacement.data(), 0}));
  replacement[0].y = 9;  // the override is a copy
  EXPECT_FLOAT_EQ(loaded->evaluate(0.5f), -3);
  // A count of 1 takes just the first point, whose y is now 9, and a single point is constant over
  // x.
  ASSERT_TRUE(loaded->setCurve(Curve{1, replacement.data(), 0}));  // frees the first copy
  EXPECT_FLOAT_EQ(loaded->evaluate(0.5f), 9);
  EXPECT_TRUE(relocator.unrelocate(image.data(), image.size()));  // frees the second
}

// Relies on no sound system being up; the fixture above destroys its own after its test. The
// refused call leaves the override null, and with neither curve set evaluate gives 0.
TEST(SoundRtpcCurveWithoutPool, SetCurveNeedsTheSoundPool) {
  CurvePoint p[] = {{0, 1, 4}};
  sound::engine::RTPCCurve rtpc;
  EXPECT_FALSE(rtpc.setCurve(Curve{1, p, 0}));
  EXPECT_EQ(rtpc.override, nullptr);
  EXPECT_EQ(rtpc.evaluate(0), 0);
}

}  // namespace
