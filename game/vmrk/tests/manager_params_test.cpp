// The marker-type names: their compiled records, and "VMRKManagerParams"
// sections that levelc writes (or that are broken on purpose) loaded through scenes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "core/mem/pool.h"
#include "core/tests/log_capture.h"
#include "datacompile/tests/type_expectations.h"
#include "game/vmrk/manager_params.h"
#include "tools/image_writer/image_writer.h"
#include "tools/levelc/marker_types.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace vmrk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sizes are those of a layout with 4-byte pointers: a MenuItem is a 4-byte key and a 4-byte
// pointer, and the parameters are three pointers (12) plus the 16-byte list, 28 in all.
TEST(MarkerTypeRecordTest, TheRecordsHaveTheirSizesInTheFourByteLayout) {
  typetest::expectTypes({
      typetest::expect<VMRKManagerParams>("vmrk::VMRKManagerParams", 28),
      typetest::expect<MenuItem>("vmrk::MenuItem", 8),
  });
  const datacompile::Layout& l32 = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<cstl::BidirectionalListStoreItem<MenuItem>>(l32).size, 16u);
  EXPECT_EQ(datacompile::layoutOf<cstl::BidirectionalList<MenuItem>>(l32).size, 16u);
  // The list follows the three text pointers: 3 * 4 = 12.
  EXPECT_EQ(datacompile::layoutOffsetOf(&VMRKManagerParams::menuItems, l32), 12);
  EXPECT_NE(datacompile::recordOf<cstl::BidirectionalListStoreItem<MenuItem>>(), nullptr);
}

// Fills only the first text, which a later test reads back from the loaded record.
Bytes namesSection(const std::vector<levelc::MarkerTypeName>& names) {
  levelc::MarkerTypesSource source;
  source.names = names;
  source.texts[0] = "params";
  Bytes out;
  std::string error;
  EXPECT_TRUE(levelc::markerTypesSection(source, &out, &error)) << error;
  return out;
}

class MarkerTypesTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Taken before the importer exists, because its default list takes a reference on the pool.
    poolBefore = mem::systemDefaultPool()->refCount();
    ASSERT_TRUE(VMRKManagerParamsImporter::create());
  }
  void TearDown() override {
    // The loaders go while the importer still exists, since their release hands the section back
    // to it.
    handle.reset();
    other.reset();
    VMRKManagerParamsImporter::destroy();
    EXPECT_EQ(mem::systemDefaultPool()->refCount(), poolBefore) << "the default list's reference is given back";
    SceneTest::TearDown();
  }

  // The version is a parameter so that a sound section can be written under one the importer
  // declines.
  void writeScene(const Bytes& section, const std::string& name, std::uint32_t version = 3) {
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("world.dat");
    std::uint16_t s = w.addSection({"VMRKManagerParams", version, f, 0, {}, section});
    w.setRootDependencies({s});
    write(w, name);
  }
  // A second loader with its own lifetime, so two scenes can be held at once and released in
  // either order.
  std::int32_t loadOther(const std::string& name) {
    other = std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0);
    other->setStrict(true);
    EXPECT_EQ(other->LoadPrimarySBF(name.c_str()), 1);
    return run(*other);
  }
  static const char* nameOf(std::int32_t key) { return VMRKManagerParamsImporter::get()->getMarkerTypeName(key); }

  std::unique_ptr<sbf2::SBF_LOADER_FAST> other;
  std::int32_t poolBefore = 0;
};

// Key 1 is listed twice and must give "Start place", the one nearer the head; -3 shows that keys
// are compared as signed values.
TEST_F(MarkerTypesTest, KeysResolveToTheFirstNameFromTheHead) {
  struct Row {
    std::int32_t key;
    const char* name;  // null: none
  };
  // With nothing loaded, the walk runs over the empty default list.
  const Row unloaded[] = {{0, nullptr}, {1, nullptr}, {-1, nullptr}};
  for (const Row& r : unloaded) EXPECT_EQ(nameOf(r.key), nullptr) << r.key;
  EXPECT_FALSE(VMRKManagerParamsImporter::get()->isLoaded());

  writeScene(namesSection({{1, "Start place"}, {7, "Camera"}, {1, "Second start"}, {-3, "Below"}}), "a/a.sbf");
  ASSERT_EQ(load("a/a.sbf"), 0);
  const Row loaded[] = {{1, "Start place"}, {7, "Camera"}, {-3, "Below"}, {0, nullptr}, {2, nullptr}};
  for (const Row& r : loaded) {
    const char* got = nameOf(r.key);
    if (r.name)
      EXPECT_STREQ(got, r.name) << r.key;
    else
      EXPECT_EQ(got, nullptr) << r.key;
  }
  // No lookup uses the texts, so the record is read directly to show that they came through.
  EXPECT_STREQ(VMRKManagerParamsImporter::get()->current().texts[0], "params");

  handle.reset();
  EXPECT_EQ(nameOf(1), nullptr) << "the released names are forgotten";
}

// loaded_ declines the second scene; the address kept in loadedSection_ lets its release pass
// without effect.
TEST_F(MarkerTypesTest, OnlyOneSectionIsInForceAtATime) {
  writeScene(namesSection({{1, "first"}}), "a/a.sbf");
  writeScene(namesSection({{1, "second"}}), "b/b.sbf");
  ASSERT_EQ(load("a/a.sbf"), 0);
  EXPECT_NE(loadOther("b/b.sbf"), 0) << "refused while the first is loaded";
  EXPECT_STREQ(nameOf(1), "first");
  other.reset();
  EXPECT_STREQ(nameOf(1), "first") << "the refused scene's release leaves the first alone";
  handle.reset();
  ASSERT_EQ(loadOther("b/b.sbf"), 0) << "taken once the first is released";
  EXPECT_STREQ(nameOf(1), "second");
}

// 0x20003 is the marker sections' version, which must not be taken for this section's.
TEST_F(MarkerTypesTest, OnlyVersionThreeIsTaken) {
  const Bytes section = namesSection({{1, "first"}});
  for (std::uint32_t version : {2u, 4u, 0u, 0x20003u}) {
    writeScene(section, "v/v.sbf", version);
    EXPECT_NE(load("v/v.sbf"), 0) << version;
    EXPECT_FALSE(VMRKManagerParamsImporter::get()->isLoaded()) << version;
    handle.reset();
  }
  writeScene(section, "v/v.sbf", 3);
  EXPECT_EQ(load("v/v.sbf"), 0);
}

// With a count of 2, a search for key 3 visits both items and stops at left == 0; following next
// alone would go round without end.
TEST_F(MarkerTypesTest, ACyclicListAnswersWithinItsCount) {
  // Two items whose last links back to the first: the count says where the list ends.
  VMRKManagerParams record;
  record.menuItems.pushBack(MenuItem{1, "one"});
  record.menuItems.pushBack(MenuItem{2, "two"});
  record.menuItems.tail()->next = record.menuItems.head();
  datacompile::ImageWriter writer;
  writer.add(&record);
  Bytes section;
  // The cycle is needed only while the image is written. It is cut before ASSERT_TRUE, which may
  // return early, so record leaves scope as a plain chain.
  const bool written = tools::scene::imageSection(writer, &record, &section);
  record.menuItems.tail()->next = nullptr;
  ASSERT_TRUE(written);
  writeScene(section, "c/c.sbf");
  ASSERT_EQ(load("c/c.sbf"), 0);
  EXPECT_STREQ(nameOf(2), "two");
  EXPECT_EQ(nameOf(3), nullptr);
}

TEST_F(MarkerTypesTest, MalformedImagesAreRefusedWithAReport) {
  const Bytes good = namesSection({{1, "first"}, {2, "second"}});
  // The assertion returns from the lambda before the copy when the value would not fit.
  auto put = [](Bytes& b, std::size_t at, auto value) {
    ASSERT_LE(at + sizeof value, b.size());
    std::memcpy(b.data() + at, &value, sizeof value);
  };
  // The stream form: the root's offset, the image from byte 16 (its header
  // word, then the block table one pointer width on).
  const struct {
    // Offset 24 in the cases is 16 plus an 8-byte pointer width, the block table's first entry.
    const char* what;
    std::function<void(Bytes&)> corrupt;
  } cases[] = {
      {"cut in half", [](Bytes& b) { b.resize(b.size() / 2); }},
      {"cut inside the image's header", [](Bytes& b) { b.resize(18); }},
      {"cut before the image", [](Bytes& b) { b.resize(4); }},
      {"a root past the end", [&](Bytes& b) { put(b, 0, std::uint32_t(b.size() + 64)); }},
      {"a root inside the block table", [&](Bytes& b) { put(b, 0, std::uint32_t(24)); }},
      {"a block of a type the table does not know", [&](Bytes& b) { put(b, 24, std::uint64_t{0x12345678}); }},
      {"more blocks than the image holds", [&](Bytes& b) { put(b, 16, std::uint32_t{0x00FFFF04}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages its own copy, so the damage does not add up.
    Bytes bad = good;
    c.corrupt(bad);
    writeScene(bad, "m/m.sbf");
    // A fresh capture per case, so the message found below belongs to this load.
    testing_output::LogCapture reports;
    EXPECT_NE(load("m/m.sbf"), 0);
    EXPECT_FALSE(VMRKManagerParamsImporter::get()->isLoaded());
    EXPECT_EQ(nameOf(1), nullptr);
    EXPECT_NE(reports.text().find("\"VMRKManagerParams\" section whose image is refused"), std::string::npos)
        << reports.text();
    handle.reset();
  }
  // The same bytes undamaged load, so the refusals above come from the damage alone.
  writeScene(good, "m/m.sbf");
  ASSERT_EQ(load("m/m.sbf"), 0) << "the unbroken section loads";
  EXPECT_STREQ(nameOf(2), "second");
}

TEST_F(MarkerTypesTest, LoadingAndReleasingKeepsTheDefaultPoolsCount) {
  const std::int32_t made = mem::systemDefaultPool()->refCount();
  EXPECT_EQ(made, poolBefore + 1) << "the empty default list holds one reference";
  writeScene(namesSection({{1, "first"}, {2, "second"}, {3, "third"}}), "p/p.sbf");
  // A reference lost or gained by a load would move the count further each round.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(load("p/p.sbf"), 0);
    EXPECT_STREQ(nameOf(3), "third");
    handle.reset();
    EXPECT_EQ(mem::systemDefaultPool()->refCount(), made) << "round " << round;
  }
}

}  // namespace
}  // namespace vmrk
