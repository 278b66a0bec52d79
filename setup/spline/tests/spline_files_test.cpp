/*
 * Checks the three spline formats from outside, through files in a temporary folder. The round
 * trips save a curve, load it and save it again, then compare the two files, so a stored value
 * that a load alters shows up as differing bytes. Literal and hand-built files pin the layout
 * itself, which a saver and loader wrong in the same way would otherwise pass. File counts show
 * that a refused save leaves nothing behind and a finished one no extra file.
 */
#include <gtest/gtest.h>

#include "fs/tests/text_locale.h"
#include "setup/spline/spline_files.h"
#include "setup/spline/tests/spline_fixture.h"

namespace {

using namespace wcc;

// Initialised before any test runs, so the saver works under the environment's locale; the
// expected text below must still show a decimal point.
const bool kLocaleAdopted = adoptEnvironmentLocale();

// Fields run segment type, time, point, in point, out point. The text form does not store the last
// out point (6, 0.25), and a load makes it (6, 0.333), so the text test compares files, not keys.
// No number has more than three decimals, so the text shows each as written here.
curve::Curve* threeBezierKeys() {
  return bezierCurve({{0, 0.0f, {0.0f, 1.0f}, {-1.0f, 1.0f}, {0.5f, 2.25f}},
                      {0, 1.0f, {2.125f, -3.5f}, {1.5f, -3.0f}, {3.0f, -4.0f}},
                      {0, 2.0f, {5.0f, 0.333f}, {4.0f, 0.5f}, {6.0f, 0.25f}}},
                     1, 2);
}

TEST_F(SplineFiles, TheAskedLocaleIsInForce) { expectAskedLocale(); }

TEST_F(SplineFiles, TextSaveLoadSaveGivesTheSameBytes) {
  CurvePtr c(threeBezierKeys());
  ASSERT_TRUE(SaveSplineText(c.get(), at("a.spl").c_str()));
  std::string first = root.read("a.spl");
  EXPECT_EQ(first,
            "2\r\n\r\n"
            "0.000   1.000\r\n0.500   2.250\r\n"
            "1.500   -3.000\r\n2.125   -3.500\r\n\r\n2.125   -3.500\r\n3.000   -4.000\r\n"
            "4.000   0.500\r\n5.000   0.333\r\n\r\n"
            "1\r\n2\r\n");
  CurvePtr back(LoadSplineText(at("a.spl").c_str()));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->kind, curve::kBezier2);
  EXPECT_EQ(back->keyCount, 3u);
  EXPECT_EQ(back->pre, 1);
  EXPECT_EQ(back->post, 2);
  ASSERT_TRUE(SaveSplineText(back.get(), at("b.spl").c_str()));
  EXPECT_EQ(root.read("b.spl"), first);
  // Just the two targets: the files written beside them are gone.
  EXPECT_EQ(fileCount(), 2);
}

TEST_F(SplineFiles, TextWithOneIntervalPutsTheOuterHandlesOneUnitOut) {
  // Bare LF and single spaces are read as well as what the saver writes. The first point (1, 2)
  // gives an in point of (0, 2), the last point (7, 8) an out point of (8, 8).
  root.write("two.spl", "1\n\n1 2\n3 4\n5 6\n7 8\n\n0\n1\n");
  CurvePtr c(LoadSplineText(at("two.spl").c_str()));
  ASSERT_NE(c.get(), nullptr);
  ASSERT_EQ(c->keyCount, 2u);
  auto* k = static_cast<curve::BezierKey2*>(c->keys);
  EXPECT_FLOAT_EQ(k[0].point[0], 1.0f);
  EXPECT_FLOAT_EQ(k[0].inTangent[0], 0.0f);
  EXPECT_FLOAT_EQ(k[0].inTangent[1], 2.0f);
  EXPECT_FLOAT_EQ(k[0].outTangent[0], 3.0f);
  EXPECT_FLOAT_EQ(k[1].inTangent[0], 5.0f);
  EXPECT_FLOAT_EQ(k[1].point[0], 7.0f);
  EXPECT_FLOAT_EQ(k[1].outTangent[0], 8.0f);
  EXPECT_FLOAT_EQ(k[1].outTangent[1], 8.0f);
  EXPECT_EQ(c->post, 1);
}

TEST_F(SplineFiles, TextSaverRefusesOtherCurves) {
  CurvePtr timed(timedCurve(curve::kHermite, {{0, 0, 0, 0, 0}, {0, 1, 1, 0, 0}}));
  CurvePtr one(bezierCurve({{0, 0, {0, 0}, {0, 0}, {0, 0}}}, 0, 0));
  EXPECT_FALSE(SaveSplineText(timed.get(), at("x.spl").c_str()));
  EXPECT_FALSE(SaveSplineText(one.get(), at("x.spl").c_str()));
  EXPECT_FALSE(SaveSplineText(nullptr, at("x.spl").c_str()));
  EXPECT_EQ(fileCount(), 0);
}

TEST_F(SplineFiles, ChunkedSaveLoadSaveGivesTheSameBytesForEveryKind) {
  CurvePtr curves[] = {
      CurvePtr(threeBezierKeys()),
      CurvePtr(timedCurve(curve::kHermite, {{0, 0, 1, 0.5f, -0.5f}, {1, 2, 3, 0, 0}, {0, 5, -1, 2, 2}})),
      CurvePtr(timedCurve(curve::kPolynomial, {{0, 0, 1, 0, 0}, {0, 4, 9, 0, 0}})),
      CurvePtr(timedCurve(curve::kStep, {{1, 0, 1, 0, 0}, {0, 4, 9, 0, 0}})),
  };
  for (const CurvePtr& c : curves) {
    SCOPED_TRACE(c->kind);
    ASSERT_TRUE(SaveSplineChunked(c.get(), at("a.bspl").c_str()));
    CurvePtr back(LoadSplineChunked(at("a.bspl").c_str()));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->kind, c->kind);
    EXPECT_EQ(back->pre, c->pre);
    EXPECT_EQ(back->post, c->post);
    // Compares raw key memory, so segment types and tangents count as well as times and values.
    EXPECT_EQ(keyBytes(back.get()), keyBytes(c.get()));
    ASSERT_TRUE(SaveSplineChunked(back.get(), at("b.bspl").c_str()));
    EXPECT_EQ(root.read("b.bspl"), root.read("a.bspl"));
  }
  EXPECT_EQ(fileCount(), 2);
}

// The layout written out element by element: version, name, the curve chunk
// with kind, modes, key size and two keys of kind 0x511.
TioBytes handMadeBspl(std::uint32_t keySize) {
  const std::uint32_t chunkValue = kSplineChunkValue, count = 2;
  TioBytes t;
  t.dword(0x3801, 0x60000).open(0x4802).text("Spline").close();
  t.open(0x9200, &chunkValue).dword(0x305E, 0x511).dword(0x3058, 0).dword(0x3059, 1).dword(0x305D, keySize);
  // Neither tag belongs to the listed layout; the loader has to step over both to reach the keys.
  t.open(0x065A).u32(7).close().dword(0x305C, 99);
  t.open(0x865D, &count);
  t.open(0x805B).u32(0).f32(1.0f).f32(10.0f).close();
  t.open(0x805B).u32(1).f32(2.0f).f32(20.0f).close();
  return t.close().close();
}

TEST_F(SplineFiles, AHandMadeChunkedFileLoads) {
  TioBytes t = handMadeBspl(12);
  // In order: version, name (6 for the header, 7 for the text with its zero), curve header with
  // value, four numbers, the two foreign elements, keys header, and two keys of 6 + 12 bytes.
  ASSERT_EQ(t.bytes().size(), 10u + 13u + 10u + 4 * 10u + 10u + 10u + 10u + 2 * 18u);
  EXPECT_EQ(t.bytes()[0], 0x01);
  EXPECT_EQ(t.bytes()[1], 0x38);
  root.write("hand.bspl", t.str());
  CurvePtr c(LoadSplineChunked(at("hand.bspl").c_str()));
  ASSERT_NE(c.get(), nullptr);
  EXPECT_EQ(c->kind, curve::kPolynomial);
  EXPECT_EQ(c->post, 1);
  ASSERT_EQ(c->keyCount, 2u);
  auto* k = static_cast<curve::Key*>(c->keys);
  EXPECT_EQ(k[1].segmentType, 1);
  EXPECT_FLOAT_EQ(k[1].time, 2.0f);
  EXPECT_FLOAT_EQ(k[1].value, 20.0f);
}

TEST_F(SplineFiles, AKeySizeOtherThanTheKindsGivesACurveWithoutKeys) {
  // The file declares 16 bytes a key where kind 0x511 has 12. That is not treated as malformed:
  // the kind survives and the keys are dropped.
  root.write("odd.bspl", handMadeBspl(16).str());
  CurvePtr c(LoadSplineChunked(at("odd.bspl").c_str()));
  ASSERT_NE(c.get(), nullptr);
  EXPECT_EQ(c->kind, curve::kPolynomial);
  EXPECT_EQ(c->keyCount, 0u);
}

TEST_F(SplineFiles, ChunkedSaverRefusesACurveWithoutKeys) {
  CurvePtr empty(curve::create(curve::kHermite, 0, 0));
  EXPECT_FALSE(SaveSplineChunked(empty.get(), at("e.bspl").c_str()));
  EXPECT_EQ(fileCount(), 0);
}

TEST_F(SplineFiles, BytesSaveLoadSaveGivesTheSameBytes) {
  CurvePtr c(timedCurve(curve::kPolynomial, {{0, 0, 7, 0, 0}, {0, 100, 255, 0, 0}, {0, 200.5f, 0, 0, 0}}));
  ASSERT_TRUE(SaveSplineBytes(c.get(), at("a.bin").c_str()));
  std::string first = root.read("a.bin");
  // Each key is 0, value, 0, time, so the file has 6 + 3 * 4 = 18 bytes, passed as a length
  // because the string holds zeros. Time 200.5 is stored as 0xC9, 201, and stays 201 through the
  // second save.
  EXPECT_EQ(first, std::string("\0\1\0\1\0\3" "\0\7\0\0" "\0\xFF\0\x64" "\0\0\0\xC9", 18));
  CurvePtr back(LoadSplineBytes(at("a.bin").c_str()));
  ASSERT_NE(back.get(), nullptr);
  ASSERT_TRUE(SaveSplineBytes(back.get(), at("b.bin").c_str()));
  EXPECT_EQ(root.read("b.bin"), first);
}

TEST_F(SplineFiles, BytesRescaleBothAxesWhenOneDoesNotFit) {
  // Only the value 300 is too large, yet the times move too. Each axis is spread over 1 to 255:
  // time 5 of 0 to 10 becomes 1 + 254 * 5 / 10 = 128.
  CurvePtr c(timedCurve(curve::kPolynomial, {{0, 0, 0, 0, 0}, {0, 5, 150, 0, 0}, {0, 10, 300, 0, 0}}));
  ASSERT_TRUE(SaveSplineBytes(c.get(), at("r.bin").c_str()));
  CurvePtr back(LoadSplineBytes(at("r.bin").c_str()));
  ASSERT_NE(back.get(), nullptr);
  auto* k = static_cast<curve::Key*>(back->keys);
  EXPECT_FLOAT_EQ(k[0].time, 1.0f);
  EXPECT_FLOAT_EQ(k[0].value, 1.0f);
  EXPECT_FLOAT_EQ(k[1].time, 128.0f);
  EXPECT_FLOAT_EQ(k[1].value, 128.0f);
  EXPECT_FLOAT_EQ(k[2].time, 255.0f);
  EXPECT_FLOAT_EQ(k[2].value, 255.0f);
}

TEST_F(SplineFiles, BytesTakeAtMost255Keys) {
  CurvePtr c(curve::create(curve::kPolynomial, 0, 0));
  // Times 0 to 255 all fit a byte, so the count alone makes the first save fail.
  for (int i = 0; i < 256; ++i) {
    curve::Key k{0, static_cast<float>(i), 1.0f};
    curve::insertKey(c.get(), &k, -1);
  }
  EXPECT_FALSE(SaveSplineBytes(c.get(), at("many.bin").c_str()));
  curve::removeKey(c.get(), 255);
  EXPECT_TRUE(SaveSplineBytes(c.get(), at("many.bin").c_str()));
  EXPECT_EQ(root.read("many.bin")[5], '\xFF');
}

TEST_F(SplineFiles, BytesRefuseOtherKinds) {
  CurvePtr c(timedCurve(curve::kHermite, {{0, 0, 0, 0, 0}}));
  EXPECT_FALSE(SaveSplineBytes(c.get(), at("h.bin").c_str()));
  EXPECT_EQ(fileCount(), 0);
}

// The finished file cannot take a folder's place: the save fails and leaves
// neither a part file nor a changed target.
TEST_F(SplineFiles, AFailedReplaceLeavesNoPartFile) {
  std::filesystem::create_directory(at("taken"));
  CurvePtr bezier(threeBezierKeys());
  CurvePtr bytes(timedCurve(curve::kPolynomial, {{0, 1, 1, 0, 0}}));
  EXPECT_FALSE(SaveSplineText(bezier.get(), at("taken").c_str()));
  EXPECT_FALSE(SaveSplineChunked(bezier.get(), at("taken").c_str()));
  EXPECT_FALSE(SaveSplineBytes(bytes.get(), at("taken").c_str()));
  // fileCount skips folders, so a leftover part file is all it could find here.
  EXPECT_EQ(fileCount(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(at("taken")));
}

TEST_F(SplineFiles, ASaveReplacesTheOldFileWhole) {
  root.write("old.bspl", std::string(5000, 'x'));
  CurvePtr c(threeBezierKeys());
  ASSERT_TRUE(SaveSplineChunked(c.get(), at("old.bspl").c_str()));
  CurvePtr back(LoadSplineChunked(at("old.bspl").c_str()));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(fileCount(), 1);
}

}  // namespace
