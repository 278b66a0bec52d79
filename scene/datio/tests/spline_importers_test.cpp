/*
 * Tests the spline importers in two ways. Whole scenes are written with SceneWriter and loaded
 * through a real loader, whose destruction releases the sections again; single sections are passed
 * to an importer as plain bytes, with an invented loader address as the key. The fixture creates
 * the importers before each test and destroys them after the loaders, so that releases still find
 * them. Refusals show in the return value and, in some tests, in the captured trace text.
 */
#include "scene/datio/spline_importers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "scene/sbf_loader_fast.h"
#include "fs/streams/file_bin_reader.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

using tools::scene::SceneSection;
using tools::scene::SceneWriter;
using tools::scene::splineCommonSection;
using tools::scene::splineSection;

struct CurveDeleter {
  void operator()(curve::Curve* c) const { curve::destroy(c); }
};
using CurvePtr = std::unique_ptr<curve::Curve, CurveDeleter>;

// A line from (0, from) to (1, to).
CurvePtr line(float from, float to) {
  CurvePtr c(curve::create(curve::kLinear, curve::kHold, curve::kHold));
  curve::Key a{0, 0, from}, b{0, 1, to};
  curve::insertKey(c.get(), &a, -1);
  curve::insertKey(c.get(), &b, -1);
  return c;
}

// The list section's index goes in as the spline's dependency, because the importer refuses a
// spline whose loader has no list yet. A null curve gives a section with record position 0.
SceneSection spline(const std::string& name, const curve::Curve* c, std::uint16_t common,
                    std::uint32_t version = datio::kSplineVersion) {
  return SceneSection{"Spline", version, 0, 0, {common}, splineSection(name, c)};
}

class SplineImportTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(datio::createSplineImporters());
  }
  // The loaders go first: destroying them releases their sections, which needs the importers
  // alive.
  void TearDown() override {
    handle.reset();
    second.reset();
    datio::destroySplineImporters();
    SceneTest::TearDown();
  }

  datio::IMPORT_SPLINE_COMMON& lists() { return *datio::splineImporter()->lists(); }
  sbf2::HDL_IMPORT* listImporter() { return datio::splineImporter()->lists(); }

  // Loads the writer's scene under name through a handle of its own; the load's result.
  std::int32_t loadInto(std::unique_ptr<sbf2::SBF_LOADER_FAST>& h, SceneWriter& w, const std::string& name) {
    // Each section but number 0 becomes a dependency of the root, so that running the one load
    // brings in the whole scene.
    std::vector<std::uint16_t> all;
    for (std::uint16_t i = 1; i < w.sectionCount(); ++i) all.push_back(i);
    w.setRootDependencies(all);
    write(w, name);
    h = std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0);
    EXPECT_EQ(h->LoadPrimarySBF(name.c_str()), 1);
    return run(*h);
  }

  // Calls an importer directly on section bytes, as the loader would.
  bool importBytes(sbf2::HDL_IMPORT* importer, std::vector<std::uint8_t>& bytes, std::uint32_t version,
                   sbf2::SBF_LOADER_FAST* loader) {
    // The reader runs over the same bytes that are passed as data, so the importer patches the
    // memory it reads. A listed record points into the vector, which must therefore neither be
    // resized nor destroyed until the record or its list is released.
    fs::FILE_BIN_READER* reader = fs::FILE_BIN_READER::createOnMemory(bytes.data(), bytes.size(), false);
    bool ok = importer->OnDataImport(loader, version, bytes.data(), reader, 0, nullptr);
    delete reader;
    return ok;
  }
  void releaseBytes(sbf2::HDL_IMPORT* importer, std::vector<std::uint8_t>& bytes, sbf2::SBF_LOADER_FAST* loader) {
    // A new reader starts at the first word again, where the spline importer's OnRelease expects
    // the record position.
    fs::FILE_BIN_READER* reader = fs::FILE_BIN_READER::createOnMemory(bytes.data(), bytes.size(), false);
    importer->OnRelease(loader, datio::kSplineVersion, bytes.data(), reader, 0);
    delete reader;
  }
  // Distinct non-null addresses, 64 for 1 and 128 for 2, with no loader behind them. They serve
  // only for direct importer calls, which store and compare the pointer without following it.
  static sbf2::SBF_LOADER_FAST* fakeLoader(std::uintptr_t n) { return reinterpret_cast<sbf2::SBF_LOADER_FAST*>(n * 64); }

  std::unique_ptr<sbf2::SBF_LOADER_FAST> second;
  // Catches the importers' trace messages, which the tests search for the reason of a refusal and
  // print when a load fails.
  testing_output::LogCapture traces{"trace", vel::MSG_INFO};
};

// Three spline sections meet a capacity of 2, yet both curves fit, because the empty one takes no
// place. Halfway along, the line from 0 to 10 gives 5 and the one from 5 to 7 gives 6, which shows
// that the keys were given their right addresses. Destroying the loader removes the list.
TEST_F(SplineImportTest, SplinesJoinTheirLoadersListAndAreFoundByReference) {
  CurvePtr a = line(0, 10), b = line(5, 7);
  SceneWriter w;
  std::uint16_t common = w.addSection(SceneSection{"SplineCommon", 1, 0, 0, {}, splineCommonSection(2)});
  std::uint16_t sa = w.addSection(spline("steer", a.get(), common));
  std::uint16_t sb = w.addSection(spline("throttle", b.get(), common));
  std::uint16_t empty = w.addSection(spline("none", nullptr, common));
  std::uint32_t ra = w.sectionReference(sa), rb = w.sectionReference(sb), re = w.sectionReference(empty);
  ASSERT_EQ(loadInto(handle, w, "splines/a.sbf"), 0) << reports.text() << traces.text();
  ASSERT_EQ(lists().listCount(), 1);
  const datio::SplineList& list = lists().list(0);
  EXPECT_EQ(list.key, handle.get());
  EXPECT_EQ(list.capacity, 2);
  ASSERT_EQ(list.used, 2);
  curve::Curve* steer = datio::findSpline(handle.get(), ra);
  curve::Curve* throttle = datio::findSpline(handle.get(), rb);
  EXPECT_EQ(list.items[0], steer);
  EXPECT_EQ(list.items[1], throttle);
  ASSERT_NE(steer, nullptr);
  EXPECT_FLOAT_EQ(curve::evaluate(steer, 0.5f), 5);
  EXPECT_FLOAT_EQ(curve::evaluate(throttle, 0.5f), 6);
  EXPECT_EQ(datio::findSpline(handle.get(), re), nullptr);  // offset 0
  EXPECT_EQ(datio::findSpline(handle.get(), ra + 1), nullptr);
  EXPECT_EQ(datio::findSpline(nullptr, ra), nullptr);
  handle.reset();
  EXPECT_EQ(lists().listCount(), 0);
}

// With capacity 0 no array is allocated and used stays 0, but the load still succeeds.
TEST_F(SplineImportTest, ACapacityOfNoneKeepsEverySplineOut) {
  CurvePtr a = line(0, 1);
  SceneWriter w;
  std::uint16_t common = w.addSection(SceneSection{"SplineCommon", 1, 0, 0, {}, splineCommonSection(0)});
  std::uint16_t sa = w.addSection(spline("a", a.get(), common));
  w.addSection(spline("b", a.get(), common));
  std::uint32_t ra = w.sectionReference(sa);
  ASSERT_EQ(loadInto(handle, w, "splines/none.sbf"), 0) << traces.text();
  ASSERT_EQ(lists().listCount(), 1);
  EXPECT_EQ(lists().list(0).items, nullptr);
  EXPECT_EQ(lists().list(0).used, 0);
  EXPECT_NE(datio::findSpline(handle.get(), ra), nullptr);  // still reached by reference
}

// Each record goes to the list whose key is its own loader, so the counts are 1 and 2. Once the
// first loader is gone, the second one's list moves from index 1 to index 0 with its two records
// intact.
TEST_F(SplineImportTest, TwoLoadersKeepListsOfTheirOwn) {
  CurvePtr a = line(0, 1);
  SceneWriter w1, w2;
  std::uint16_t c1 = w1.addSection(SceneSection{"SplineCommon", 1, 0, 0, {}, splineCommonSection(4)});
  w1.addSection(spline("a", a.get(), c1));
  std::uint16_t c2 = w2.addSection(SceneSection{"SplineCommon", 1, 0, 0, {}, splineCommonSection(3)});
  w2.addSection(spline("b", a.get(), c2));
  w2.addSection(spline("c", a.get(), c2));
  ASSERT_EQ(loadInto(handle, w1, "splines/one.sbf"), 0) << traces.text();
  ASSERT_EQ(loadInto(second, w2, "splines/two.sbf"), 0) << traces.text();
  ASSERT_EQ(lists().listCount(), 2);
  EXPECT_EQ(lists().listOf(handle.get())->used, 1);
  EXPECT_EQ(lists().listOf(second.get())->used, 2);
  handle.reset();
  ASSERT_EQ(lists().listCount(), 1);
  EXPECT_EQ(lists().list(0).key, second.get());
  EXPECT_EQ(lists().list(0).used, 2);
}

// The single place goes to the first spline; the extra one is imported without being listed.
// Releasing the extra one then looks for an address that the list does not hold, and the first
// must stay where it is.
TEST_F(SplineImportTest, AFullListTakesNoMoreAndReleasingAnAbsentSplineChangesNothing) {
  auto* loader = fakeLoader(1);
  std::vector<std::uint8_t> common = splineCommonSection(1);
  ASSERT_TRUE(importBytes(datio::splineImporter()->lists(), common, 1, loader));
  CurvePtr a = line(0, 1);
  std::vector<std::uint8_t> first = splineSection("first", a.get()), extra = splineSection("extra", a.get());
  ASSERT_TRUE(importBytes(datio::splineImporter(), first, datio::kSplineVersion, loader));
  ASSERT_TRUE(importBytes(datio::splineImporter(), extra, datio::kSplineVersion, loader));
  // This pointer holds for the checks below because no list is removed before the last of them
  // that uses it.
  datio::SplineList* list = lists().listOf(loader);
  ASSERT_EQ(list->used, 1);
  releaseBytes(datio::splineImporter(), extra, loader);
  EXPECT_EQ(list->used, 1);
  // The position word takes 4 bytes and "first" with its zero 6; those 10 are padded to 16, where
  // the record begins.
  EXPECT_EQ(list->items[0], reinterpret_cast<curve::Curve*>(first.data() + 16));
  releaseBytes(datio::splineImporter(), first, loader);
  EXPECT_EQ(list->used, 0);
  releaseBytes(datio::splineImporter()->lists(), common, fakeLoader(9));  // another loader's: nothing
  EXPECT_EQ(lists().listCount(), 1);
  releaseBytes(datio::splineImporter()->lists(), common, loader);
  EXPECT_EQ(lists().listCount(), 0);
}

// Sixteen loaders fill the table, and the next is turned away without disturbing the count.
// Releasing them in the order they came removes the front entry each time, so the shifting of the
// remaining lists is exercised as well.
TEST_F(SplineImportTest, ASeventeenthListIsRefused) {
  std::vector<std::uint8_t> common = splineCommonSection(2);
  for (std::uintptr_t i = 1; i <= 16; ++i) ASSERT_TRUE(importBytes(listImporter(), common, 1, fakeLoader(i))) << i;
  EXPECT_FALSE(importBytes(listImporter(), common, 1, fakeLoader(17)));
  EXPECT_EQ(lists().listCount(), 16);
  EXPECT_NE(traces.text().find("Too many spline lists"), std::string::npos) << traces.text();
  for (std::uintptr_t i = 1; i <= 16; ++i) releaseBytes(listImporter(), common, fakeLoader(i));
  EXPECT_EQ(lists().listCount(), 0);
}

// The versions tried lie on either side of the accepted 0x20003: 0x20002 directly and 0x20004
// through a whole scene.
TEST_F(SplineImportTest, ASplineWithoutAListOrOfAnotherVersionFails) {
  CurvePtr a = line(0, 1);
  std::vector<std::uint8_t> bytes = splineSection("a", a.get());
  EXPECT_FALSE(importBytes(datio::splineImporter(), bytes, datio::kSplineVersion, fakeLoader(1)));
  std::vector<std::uint8_t> common = splineCommonSection(1);
  ASSERT_TRUE(importBytes(listImporter(), common, 1, fakeLoader(1)));
  // The first attempt had already replaced the key position with an address when the missing list
  // stopped it, so the section is built anew.
  bytes = splineSection("a", a.get());
  EXPECT_FALSE(importBytes(datio::splineImporter(), bytes, 0x20002, fakeLoader(1)));
  EXPECT_NE(traces.text().find("Bad spline version"), std::string::npos);
  SceneWriter w;
  std::uint16_t c = w.addSection(SceneSection{"SplineCommon", 1, 0, 0, {}, splineCommonSection(1)});
  w.addSection(spline("old", a.get(), c, 0x20004));
  // The refusal reaches the caller of the load as 5, where a load that succeeds gives 0.
  EXPECT_EQ(loadInto(handle, w, "splines/old.sbf"), 5);
  releaseBytes(listImporter(), common, fakeLoader(1));
}

// Each case spoils one thing in a section that is otherwise good, so a refusal can be traced to a
// single check. The list has room for 4, which rules out a full list as the reason that nothing is
// added.
TEST_F(SplineImportTest, RecordsAndKeysOutsideTheSectionAreRefused) {
  CurvePtr a = line(0, 1);
  tools::scene::SplineLayout layout;
  std::vector<std::uint8_t> good = splineSection("a", a.get(), &layout);
  std::vector<std::uint8_t> common = splineCommonSection(4);
  ASSERT_TRUE(importBytes(listImporter(), common, 1, fakeLoader(1)));
  // Both helpers take the vector by value and return the changed copy, so good itself stays as it
  // was for the import at the end.
  auto patch32 = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  auto patch64 = [](std::vector<std::uint8_t> b, std::size_t at, std::uint64_t v) {
    std::memcpy(b.data() + at, &v, 8);
    return b;
  };
  const std::size_t count = layout.record + offsetof(curve::Curve, keyCount);
  const std::size_t keys = layout.record + offsetof(curve::Curve, keys);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // The numbers sit near the edges of the checks. Three keys are claimed where two were written,
  // and keys that start 12 bytes before the end leave no room for two. Adding 0x100000000 to the
  // right key position leaves its low 32 bits correct, so only a comparison in 64 bits refuses it.
  // The count of 0xFFFFFFFF does the same for the product of count and key size.
  std::vector<Case> cases = {
      {"record past the end", patch32(good, 0, static_cast<std::uint32_t>(good.size() - 8))},
      {"record far away", patch32(good, 0, 0xFFFFFFF0u)},
      {"record misaligned", patch32(good, 0, layout.record + 4)},
      {"too many keys", patch32(good, count, 3)},
      {"a huge count", patch32(good, count, 0xFFFFFFFFu)},
      {"keys past the end", patch64(good, keys, good.size() - 12)},
      {"keys far away", patch64(good, keys, 0x100000000ull + layout.keys)},
      {"keys misaligned", patch64(good, keys, layout.keys + 1)},
      {"a key size not its kind's", patch32(good, layout.record + offsetof(curve::Curve, keySize), 44)},
      {"a kind outside the table", patch32(good, layout.record + offsetof(curve::Curve, kind), 0x2F1)},
      {"cut inside the record", std::vector<std::uint8_t>(good.begin(), good.begin() + layout.record + 8)},
      {"cut inside the first word", std::vector<std::uint8_t>(good.begin(), good.begin() + 3)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.bytes.shrink_to_fit();  // exactly as long as the section, so that ASan sees any read past it
    EXPECT_FALSE(importBytes(datio::splineImporter(), c.bytes, datio::kSplineVersion, fakeLoader(1)));
  }
  // No refused record may have been listed. The untouched section then goes in, which shows that
  // the patches caused the refusals and not the setup.
  EXPECT_EQ(lists().listOf(fakeLoader(1))->used, 0);
  EXPECT_TRUE(importBytes(datio::splineImporter(), good, datio::kSplineVersion, fakeLoader(1)));
  EXPECT_EQ(lists().listOf(fakeLoader(1))->used, 1);
  // The list is released while good still exists, since its one record lies in those bytes.
  releaseBytes(listImporter(), common, fakeLoader(1));
}

// A repeated create must return the same importer and leave the number of registered handlers
// unchanged. Destroying takes both section names out of the registry, and the last create shows
// that the pair can be made again afterwards; TearDown then destroys that pair.
TEST_F(SplineImportTest, ASecondCreateMakesNothing) {
  datio::IMPORT_SPLINE_IMP* first = datio::splineImporter();
  std::uint32_t handlers = sbf2::importHandlerCount();
  EXPECT_TRUE(datio::createSplineImporters());
  EXPECT_EQ(datio::splineImporter(), first);
  EXPECT_EQ(sbf2::importHandlerCount(), handlers);
  EXPECT_EQ(sbf2::findImportHandler("Spline"), first);
  EXPECT_EQ(sbf2::findImportHandler("SplineCommon"), first->lists());
  datio::destroySplineImporters();
  EXPECT_EQ(sbf2::findImportHandler("Spline"), nullptr);
  EXPECT_EQ(sbf2::findImportHandler("SplineCommon"), nullptr);
  EXPECT_TRUE(datio::createSplineImporters());
}

}  // namespace
