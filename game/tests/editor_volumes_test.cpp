/*
 * Exercises the volume and path managers in memory: record layout, naming, point tests, limits,
 * path slots, lookups by class, import from binary sections and drawing through the debug helper.
 * The managers are singletons that store pointers, so they are created afresh for a test and the
 * fixtures keep records in deques, whose elements stay put. Paths refer to their ends by class and
 * number together. Imported records reach the same managers through handlers found by name, and a
 * release takes them out again.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/ornp/hdl_wnd_message.h"
#include "core/tests/log_capture.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/writer/image_buffer.h"
#include "scene/debug_info.h"
#include "fs/streams/file_bin_reader.h"
#include "game/camera/zero_camera.h"
#include "game/editor/ai_import.h"
#include "game/editor/path_mng.h"
#include "game/editor/volume_mng.h"
#include "gfx/debug/helper.h"
#include "physics_fixture.h"
#include "tools/image_writer/image_writer.h"

namespace {

using editor::AIPathData;
using editor::AIVolumeMng;
using editor::AIVolumesData;
using editor::PathMng;
using editor::VolumeMng;

// The record starts zeroed, so a shorter name is terminated, while one of 32 characters fills the
// field and has no terminator; one import test depends on that. Class, type, subtype and normal
// stay 0.
AIVolumesData volumeData(const std::string& name, std::int32_t number, std::uint8_t shape = editor::kShapeBox,
                         math::Vector4 at = {0, 0, 0, 0}, math::Vector4 size = {1, 1, 1, 0}) {
  AIVolumesData v{};
  std::memcpy(v.name, name.data(), std::min(name.size(), sizeof v.name));
  v.number = number;
  v.shape = shape;
  v.position = at;
  v.size = size;
  v.direction = {1, 0, 0, 0};
  return v;
}

AIPathData pathData(std::int32_t number, std::int32_t from = 0, std::int32_t to = 0) {
  AIPathData p{};
  p.number = number;
  p.from = from;
  p.to = to;
  return p;
}

std::uint32_t crc(const char* name) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}

TEST(EditorRecords, TheRecordsKeepTheirThirtyTwoBitLayout) {
  // Sizes and offsets are taken for the 32-bit layout, whatever the host's pointers. A new or
  // moved field can shift them: the name fills bytes 0 to 31, four vectors of 16 bytes follow from
  // 32 to 95, and the number starts at 96.
  const datacompile::Layout& l32 = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<AIVolumesData>(l32).size, 112u);
  EXPECT_EQ(datacompile::layoutOf<AIPathData>(l32).size, 24u);
  EXPECT_EQ(datacompile::rttiDefOf<AIVolumesData>(), crc("editor::AIVolumesData"));
  EXPECT_EQ(datacompile::rttiDefOf<AIPathData>(), crc("editor::AIPathData"));
  EXPECT_NE(datacompile::recordOf<AIVolumesData>(), nullptr);
  EXPECT_NE(datacompile::recordOf<AIPathData>(), nullptr);
  const struct {
    std::int64_t offset, expected;
  } offsets[] = {{datacompile::layoutOffsetOf(&AIVolumesData::position, l32), 32},
                 {datacompile::layoutOffsetOf(&AIVolumesData::direction, l32), 48},
                 {datacompile::layoutOffsetOf(&AIVolumesData::normal, l32), 64},
                 {datacompile::layoutOffsetOf(&AIVolumesData::size, l32), 80},
                 {datacompile::layoutOffsetOf(&AIVolumesData::number, l32), 96},
                 {datacompile::layoutOffsetOf(&AIVolumesData::volumeClass, l32), 100},
                 {datacompile::layoutOffsetOf(&AIVolumesData::subtype, l32), 103},
                 {datacompile::layoutOffsetOf(&AIPathData::from, l32), 12},
                 {datacompile::layoutOffsetOf(&AIPathData::classFrom, l32), 20},
                 {datacompile::layoutOffsetOf(&AIPathData::classTo, l32), 21}};
  for (const auto& o : offsets) EXPECT_EQ(o.offset, o.expected);
}

class EditorVolumes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(AIVolumeMng::create()); }
  void TearDown() override { AIVolumeMng::destroy(); }
  static AIVolumeMng& volumes() { return *AIVolumeMng::get(); }
  // Stores a copy first and hands that copy's address to the manager, so the returned pointer
  // stays valid as more are added.
  AIVolumesData* add(AIVolumesData v) {
    AIVolumesData* held = &held_.emplace_back(v);
    EXPECT_TRUE(volumes().add(held)) << v.name;
    return held;
  }
  std::deque<AIVolumesData> held_;
};

TEST_F(EditorVolumes, EveryVolumeGetsAUniqueNameThatFitsItsRecord) {
  const std::string n31(31, 'N'), n30(30, 'N');
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::int32_t>> before;  // added first
    std::string name;
    std::int32_t number;
    std::string expected;
  };
  // The number is the key of the name table, and a name has to be unique in it. A taken name gains
  // letters until it is free; if the result would pass 31 characters, the most a 32-byte field
  // holds with its terminator, VOLUME plus a number is used. That number starts at the volume's
  // own and counts up: with VOLUME4 and VOLUME5 taken, number 4 gets VOLUME6.
  std::vector<Row> rows = {
      {"a free name is kept", {{"GATE", 1}}, "EXIT", 2, "EXIT"},
      {"a duplicate takes A", {{"GATE", 1}}, "GATE", 2, "GATEA"},
      {"then B", {{"GATE", 1}, {"GATE", 2}}, "GATE", 3, "GATEB"},
      {"no name", {}, "", 7, "UNKNOWN7"},
      {"no name, taken", {{"UNKNOWN7", 1}}, "", 7, "UNKNOWN7A"},
      {"the same number replaces its entry", {{"GATE", 4}}, "GATE", 4, "GATE"},
      {"31 characters", {}, n31, 4, n31},
      {"31 characters, taken", {{n31, 1}}, n31, 4, "VOLUME4"},
      {"the first free default name", {{"VOLUME4", 9}, {"VOLUME5", 8}, {n31, 1}}, n31, 4, "VOLUME6"},
  };
  Row afterZ{"after Z comes ZA", {}, "GATE", 100, "GATEZA"};
  Row outgrown{"letters past 31 characters", {}, n30, 100, "VOLUME100"};
  // The first of the 27 keeps the plain name and the other 26 use up A to Z, so the volume under
  // test is the first to need two letters. For the 30-character name that makes 32, one too many,
  // hence VOLUME100.
  for (int i = 0; i < 27; ++i) {
    afterZ.before.push_back({"GATE", i});
    outgrown.before.push_back({n30, i});
  }
  rows.push_back(afterZ);
  rows.push_back(outgrown);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The manager goes before the records it points to, and a new one starts the row with an empty
    // name table.
    AIVolumeMng::destroy();
    held_.clear();
    ASSERT_TRUE(AIVolumeMng::create());
    for (const auto& [name, number] : row.before) add(volumeData(name, number));
    AIVolumesData* v = add(volumeData(row.name, row.number));
    ASSERT_NE(volumes().nameOf(row.number), nullptr);
    EXPECT_EQ(std::string(volumes().nameOf(row.number)), row.expected);
    // Only a volume without a name takes the table's into its record.
    EXPECT_EQ(std::string(v->name, strnlen(v->name, sizeof v->name)), row.name.empty() ? row.expected : row.name);
  }
  // Still the state of the last row, so outgrown has to stay at the end of the list: 27 names and
  // its own. Number 0 has the plain name, 1 has A and 26 has Z.
  EXPECT_EQ(volumes().nameCount(), 28);
  EXPECT_EQ(std::string(volumes().nameOf(26)), std::string(30, 'N') + "Z");
}

TEST_F(EditorVolumes, EachShapeHoldsThePointsUpToItsBoundary) {
  using P = math::Vector4;
  // A sphere takes its radius from size.x. The point with x and y of 2.4 is about 1.98 from the
  // centre, inside the radius of 2; with 2.5 it is about 2.12 away and outside.
  AIVolumesData sphere = volumeData("s", 1, editor::kShapeSphere, {1, 1, 1, 0}, {2, 0, 0, 0});
  AIVolumesData box = volumeData("b", 2, editor::kShapeBox, {0, 0, 0, 0}, {1, 2, 3, 0});
  // A box's size is half its extent, so 1 reaches from -1 to 1. A prism's is the full extent, with
  // x running along the direction: 4 reaches 2 either way, and y and z of 2 reach 1.
  AIVolumesData prism = volumeData("p", 3, editor::kShapePrism, {0, 0, 0, 0}, {4, 2, 2, 0});
  AIVolumesData turned = prism;
  turned.direction = {0, 0, 1, 0};
  // Shape 3 matches no case of the point test and holds nothing, not even its own centre.
  AIVolumesData other = volumeData("o", 4, 3, {0, 0, 0, 0}, {5, 5, 5, 0});
  const struct {
    const AIVolumesData* volume;
    P point;
    bool inside;
  } cases[] = {
      {&sphere, {3, 1, 1, 0}, true},          {&sphere, {3.01f, 1, 1, 0}, false},
      {&sphere, {2.4f, 2.4f, 1, 0}, true},    {&sphere, {2.5f, 2.5f, 1, 0}, false},
      {&box, {1, 2, 3, 0}, true},             {&box, {-1, -2, -3, 0}, true},
      {&box, {1.01f, 0, 0, 0}, false},        {&box, {0, -2.01f, 0, 0}, false},
      {&prism, {1.9f, 0.5f, 0.9f, 0}, true},  {&prism, {0, 1.0f, 0, 0}, true},
      {&prism, {0, 1.01f, 0, 0}, false},      {&prism, {2.5f, 0, 0, 0}, false},
      {&prism, {0, 0, 1.5f, 0}, false},       {&turned, {0, 0, 1.9f, 0}, true},
      {&turned, {1.9f, 0, 0, 0}, false},      {&other, {0, 0, 0, 0}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VolumeMng::isPointInside(*c.volume, c.point), c.inside)
        << c.volume->name << " (" << c.point.x << ", " << c.point.y << ", " << c.point.z << ")";
}

TEST_F(EditorVolumes, TheTwoThousandFortyNinthVolumeIsRefused) {
  for (std::int32_t i = 0; i < VolumeMng::kMaxVolumes; ++i) add(volumeData("V" + std::to_string(i), i));
  AIVolumesData extra = volumeData("extra", 5000);
  {
    testing_output::LogCapture log;
    EXPECT_FALSE(volumes().add(&extra));
    EXPECT_NE(log.text().find("refused"), std::string::npos) << log.text();
  }
  EXPECT_FALSE(volumes().add(&held_[3])) << "held already";
  EXPECT_FALSE(volumes().add(nullptr));
  AIVolumesData* fourth = volumes().volume(3);
  ASSERT_TRUE(volumes().remove(fourth));
  EXPECT_FALSE(volumes().remove(fourth));
  EXPECT_EQ(volumes().volume(3), &held_[4]) << "the rest keep their order";
  EXPECT_TRUE(volumes().add(&extra));
  EXPECT_EQ(volumes().count(), VolumeMng::kMaxVolumes);
  // Removing a volume leaves its name in the table, so no entry came free for number 5000. A full
  // name table does not stop the volume itself from being added.
  EXPECT_EQ(volumes().nameCount(), VolumeMng::kMaxNames) << "the table is full: the extra name is not entered";
  EXPECT_EQ(volumes().nameOf(5000), nullptr);
}

TEST_F(EditorVolumes, TheDescriptionsOfTheAIVolumes) {
  EXPECT_STREQ(volumes().typeName(), "AIVolume");
  EXPECT_EQ(volumes().volumeTypeCount(), 1);
  EXPECT_STREQ(volumes().volumeTypeName(0), "Single Volume");
  EXPECT_EQ(volumes().volumeTypeName(1), nullptr);
  EXPECT_EQ(volumes().subtypeCount(0), 3);
  // The subtype is numbered apart from the shape: subtype 0 is the box and 1 the sphere. Pairs
  // outside the table answer null, -1 and 0xFFFFFFFF.
  const struct {
    int type, subtype;
    const char* name;
    int shape;
    std::uint32_t color;
  } cases[] = {{0, 0, "Box", editor::kShapeBox, 0xFFFFFF80},
               {0, 1, "Sphere", editor::kShapeSphere, 0xFFFF0080},
               {0, 2, "Prizm", editor::kShapePrism, 0xFF00FF80},
               {0, 3, nullptr, -1, 0xFFFFFFFF},
               {1, 0, nullptr, -1, 0xFFFFFFFF}};
  for (const auto& c : cases) {
    const char* name = volumes().subtypeName(c.type, c.subtype);
    EXPECT_STREQ(name ? name : "-", c.name ? c.name : "-");
    EXPECT_EQ(volumes().shapeOf(c.type, c.subtype), c.shape);
    EXPECT_EQ(volumes().colorOf(c.type, c.subtype), c.color);
  }
  EXPECT_EQ(volumes().defaultSize().x, 1.0f);
}

class EditorPaths : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(PathMng::create()); }
  void TearDown() override { PathMng::destroy(); }
  static PathMng& paths() { return *PathMng::get(); }
  std::deque<AIPathData> held_;
};

TEST_F(EditorPaths, APathTakesTheSlotOfItsNumberOrTheFirstFreeOne) {
  // A number is kept if it is in range and its slot is free; otherwise the path gets the first
  // free slot. 2000 and -1 are out of range and go to 0 and 1, and the second 5 finds its slot
  // occupied and goes to 2. Adding 7 later leaves the highest index at 1023.
  const struct {
    std::int32_t number;
    std::int32_t slot;
    std::int32_t highest;
  } adds[] = {{5, 5, 5}, {2000, 0, 5}, {-1, 1, 5}, {5, 2, 5}, {1023, 1023, 1023}, {7, 7, 1023}};
  for (const auto& a : adds) {
    AIPathData* p = &held_.emplace_back(pathData(a.number));
    ASSERT_TRUE(paths().add(p)) << a.number;
    EXPECT_EQ(paths().slot(a.slot), p) << a.number;
    EXPECT_EQ(p->number, a.slot) << "its slot is its number";
    EXPECT_EQ(paths().highestIndex(), a.highest);
  }
  EXPECT_FALSE(paths().add(&held_[0]));
  // Removing the highest moves the index down past the empty slots.
  const struct {
    std::int32_t slot;
    std::int32_t highest;
  } removes[] = {{2, 1023}, {1023, 7}, {7, 5}, {5, 1}, {0, 1}, {1, -1}};
  // Slots 0, 1, 2, 5, 7 and 1023 are in use at the start. Taking out 5 drops the index to 1, since
  // 2 went earlier, and -1 means that no path is left.
  for (const auto& r : removes) {
    ASSERT_TRUE(paths().remove(paths().slot(r.slot))) << r.slot;
    EXPECT_EQ(paths().highestIndex(), r.highest) << r.slot;
  }
  EXPECT_FALSE(paths().remove(&held_[0]));
  // The manager is empty again, so -1 fills the slots one by one from 0; after that even a number
  // within range finds no room.
  for (std::int32_t i = 0; i < PathMng::kSlotCount; ++i) ASSERT_TRUE(paths().add(&held_.emplace_back(pathData(-1))));
  testing_output::LogCapture log;
  EXPECT_FALSE(paths().add(&held_.emplace_back(pathData(3))));
}

TEST_F(EditorPaths, VolumesGoToTheManagerOfTheirClassAndPathsAreFoundByTheirEnds) {
  ASSERT_TRUE(AIVolumeMng::create());
  AIVolumeMng& ai = *AIVolumeMng::get();
  ASSERT_TRUE(paths().registerClass(&ai));
  // Classes run from 0 to 7 with one manager each: class 0 is held by ai already and 8 is past the
  // end.
  editor::AIVolumeMngBase sameClass(0), eighth(7), ninth(8);
  EXPECT_FALSE(paths().registerClass(&sameClass));
  EXPECT_FALSE(paths().registerClass(&ninth));
  EXPECT_TRUE(paths().registerClass(&eighth));
  EXPECT_EQ(paths().classManager(0), &ai);
  EXPECT_EQ(paths().classManager(8), nullptr);

  AIVolumesData start = volumeData("start", 1), goal = volumeData("goal", 2), away = volumeData("away", 1);
  away.volumeClass = 7;
  AIVolumesData lost = volumeData("lost", 3);
  lost.volumeClass = 3;
  EXPECT_TRUE(paths().addVolume(&start));
  EXPECT_TRUE(paths().addVolume(&goal));
  EXPECT_TRUE(paths().addVolume(&away));
  EXPECT_FALSE(paths().addVolume(&lost)) << "no manager of class 3";
  EXPECT_EQ(ai.count(), 2);
  EXPECT_EQ(eighth.volume(0), &away);

  AIPathData there = pathData(0, 1, 2), back = pathData(1, 2, 1), fromAway = pathData(2, 1, 2);
  fromAway.classFrom = 7;
  for (AIPathData* p : {&there, &back, &fromAway}) ASSERT_TRUE(paths().add(p));
  AIPathData* found[4] = {};
  // Number and class of the end both have to match. fromAway leaves number 1 too, but of class 7,
  // so it does not count here.
  EXPECT_EQ(paths().pathsFrom(start, found, 4), 1);
  EXPECT_EQ(found[0], &there);
  EXPECT_EQ(paths().pathsTo(goal, found, 4), 2);
  EXPECT_EQ(found[0], &there);
  EXPECT_EQ(found[1], &fromAway);
  EXPECT_EQ(paths().pathsFrom(away, found, 4), 1);
  EXPECT_EQ(paths().pathsTo(start, found, 0), 1) << "counted, not written";

  EXPECT_TRUE(paths().removeVolume(&start));
  EXPECT_FALSE(paths().removeVolume(&start));
  // PathMng outlives this test body, so both managers are unregistered before the local one leaves
  // scope and the singleton is destroyed. The fixture does not destroy AIVolumeMng itself.
  paths().unregisterClass(&ai);
  EXPECT_EQ(paths().classManager(0), nullptr);
  paths().unregisterClass(&eighth);
  AIVolumeMng::destroy();
}

// Sections fed to the importers straight, as the mesh importer's tests do.
class EditorImport : public ::testing::Test {
 protected:
  // The reader works on the memory of bytes. Being declared after it, the reader is destroyed
  // first.
  struct Section {
    datacompile::ImageBuffer bytes;
    std::unique_ptr<fs::FILE_BIN_READER> reader;
  };
  // The import collection is created before the two handlers and destroyed after them. The
  // managers are left to the tests, one of which first needs them absent, so TearDown can call
  // destroy() on a manager that was never created.
  void SetUp() override {
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(editor::AIVolumesImport::create());
    ASSERT_TRUE(editor::AIPathImport::create());
  }
  void TearDown() override {
    editor::AIPathImport::destroy();
    editor::AIVolumesImport::destroy();
    AIVolumeMng::destroy();
    PathMng::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }
  // Turns a record into the binary image an importer receives. The returned reference survives
  // later calls, since sections_ is a deque that grows only at its end.
  template <typename T>
  Section& write(const T& record) {
    Section& s = sections_.emplace_back();
    datacompile::ImageWriter writer;
    writer.add(&record);
    EXPECT_TRUE(writer.writeStream(s.bytes, 0, &record));
    s.reader.reset(fs::FILE_BIN_READER::createOnMemory(s.bytes.data(), s.bytes.size(), false));
    return s;
  }
  // Rewinds first, so a section can be imported again after a refusal, wherever the last read left
  // the reader.
  static bool import(sbf2::HDL_IMPORT* importer, Section& s, sbf2::DEBUG_INFO* debug = nullptr) {
    s.reader->Seek(0, fs::FS_SEEK_SET);
    return importer->OnDataImport(nullptr, 1, s.bytes.data(), s.reader.get(), 0, debug);
  }
  static void release(sbf2::HDL_IMPORT* importer, Section& s) {
    s.reader->Seek(0, fs::FS_SEEK_SET);
    importer->OnRelease(nullptr, 1, s.bytes.data(), s.reader.get(), 0);
  }
  std::deque<Section> sections_;
};

TEST_F(EditorImport, SectionsReachTheirManagersUntilTheyGo) {
  sbf2::HDL_IMPORT* volumes = sbf2::findImportHandler("AIVolume");
  sbf2::HDL_IMPORT* paths = sbf2::findImportHandler("aipath");
  ASSERT_EQ(volumes, editor::AIVolumesImport::get());
  ASSERT_EQ(paths, editor::AIPathImport::get());
  Section& volume = write(volumeData("", 12, editor::kShapeSphere, {1, 2, 3, 0}, {4, 0, 0, 0}));
  Section& path = write(pathData(6, 12, 13));
  {
    testing_output::LogCapture log;
    EXPECT_FALSE(import(volumes, volume)) << "no manager";
    EXPECT_FALSE(import(paths, path));
    EXPECT_NE(log.text().find("no manager"), std::string::npos) << log.text();
  }
  ASSERT_TRUE(AIVolumeMng::create());
  ASSERT_TRUE(PathMng::create());
  // The file name in the debug information becomes the volumes' export name, without its folders.
  // The path import gets no such information and keeps the default Paths.gsf.
  sbf2::DEBUG_INFO named(0, "c:/tools/ai/Track2.gsf", "Vol12");
  ASSERT_TRUE(import(volumes, volume, &named));
  ASSERT_TRUE(import(paths, path));
  AIVolumeMng& ai = *AIVolumeMng::get();
  ASSERT_EQ(ai.count(), 1);
  const AIVolumesData& loaded = *ai.volume(0);
  EXPECT_STREQ(loaded.name, "UNKNOWN12");
  EXPECT_EQ(loaded.position.z, 3.0f);
  EXPECT_EQ(loaded.size.x, 4.0f);
  EXPECT_STREQ(ai.exportName(), "Track2.gsf");
  EXPECT_STREQ(PathMng::get()->exportName(), "Paths.gsf");
  ASSERT_NE(PathMng::get()->slot(6), nullptr);
  EXPECT_EQ(PathMng::get()->slot(6)->to, 13);

  release(volumes, volume);
  release(paths, path);
  EXPECT_EQ(ai.count(), 0);
  EXPECT_EQ(PathMng::get()->highestIndex(), -1);
  release(volumes, volume);  // a second release finds nothing
  EXPECT_EQ(ai.count(), 0);
}

TEST_F(EditorImport, AVolumeWhoseNameFillsItsRoomIsRefused) {
  ASSERT_TRUE(AIVolumeMng::create());
  // All 32 bytes of the field are X, with no room for a terminator; read as a string, such a name
  // would run on into the position behind it.
  AIVolumesData unterminated = volumeData(std::string(32, 'X'), 1);
  Section& s = write(unterminated);
  testing_output::LogCapture log;
  EXPECT_FALSE(import(editor::AIVolumesImport::get(), s));
  EXPECT_EQ(AIVolumeMng::get()->count(), 0);
  EXPECT_NE(log.text().find("refused"), std::string::npos) << log.text();
}

// The volumes near the free camera through the debug helper.
class EditorDrawing : public game_test::PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    ASSERT_TRUE(ornp::createWndMessageCollection());
    ASSERT_TRUE(debug::Helper::create());
    ASSERT_TRUE(AIVolumeMng::create());
  }
  void TearDown() override {
    AIVolumeMng::destroy();
    camera::ZeroCamera::destroy();
    debug::Helper::destroy();
    ornp::destroyWndMessageCollection();
    PhysicsFixture::TearDown();
  }
};

TEST_F(EditorDrawing, VolumesWithinFiftyUnitsAreDrawnInTheirColourWithTheirNames) {
  game::PhysicsWorld& physics = start();
  // The size is half the extent, so the slab's top is at -11 + 1 = -10, where the sphere's line to
  // the ground ends.
  cstl::RefPtr<platform::physics::Shape> slab = platform::physics::Shape::createBox(game_test::v(200, 1, 200));
  cstl::RefPtr<platform::physics::RigidBody> ground =
      body(slab.get(), game_test::v(0, -11, 0), platform::physics::kMotionFixed);
  physics.addEntity(ground.get());

  std::deque<AIVolumesData> held;
  auto add = [&](AIVolumesData v, std::uint8_t subtype, std::uint8_t type = 0) {
    v.subtype = subtype;
    v.type = type;
    ASSERT_TRUE(AIVolumeMng::get()->add(&held.emplace_back(v)));
  };
  // The camera will be at the origin, and the distance counts to a volume's centre with 50 itself
  // excluded: far is left out although its near face is at 49, while wedge at 49.9 is drawn. odd
  // has type 1, which has no description, and so gets the colour 0xFFFFFFFF.
  add(volumeData("ball", 1, editor::kShapeSphere, {10, 0, 0, 0}, {2, 0, 0, 0}), 1);
  add(volumeData("crate", 2, editor::kShapeBox, {0, 0, 40, 0}, {1, 2, 3, 0}), 0);
  add(volumeData("far", 3, editor::kShapeBox, {50, 0, 0, 0}), 0);
  add(volumeData("wedge", 4, editor::kShapePrism, {0, 0, -49.9f, 0}, {4, 2, 2, 0}), 2);
  add(volumeData("odd", 5, editor::kShapeBox, {0, 5, 0, 0}), 0, 1);
  AIVolumeMng::get()->draw();
  EXPECT_EQ(debug::Helper::get()->count(), 0u) << "nothing without a free camera";

  ASSERT_TRUE(camera::ZeroCamera::create(nullptr));
  AIVolumeMng::get()->draw();
  const debug::Helper& shapes = *debug::Helper::get();
  // Records come in the order the volumes were added. The sphere gives four, with a line for its
  // direction as well as the one to the ground, and the other three volumes give three each: 4 + 3
  // × 3 = 13.
  const struct {
    std::uint32_t kind;
    std::uint32_t color;
  } expected[] = {{debug::kShapeSphere, 0xFFFF0080}, {debug::kShapeLine, 0xFFFF0080},
                  {debug::kShapeLine, 0xFFFF0080},   {debug::kShapeText, 0xFFFF0080},
                  {debug::kShapeBox, 0xFFFFFF80},    {debug::kShapeLine, 0xFFFFFF80},
                  {debug::kShapeText, 0xFFFFFF80},   {debug::kShapeTransformed, 0xFF00FF80},
                  {debug::kShapeLine, 0xFF00FF80},   {debug::kShapeText, 0xFF00FF80},
                  {debug::kShapeBox, 0xFFFFFFFF},    {debug::kShapeLine, 0xFFFFFFFF},
                  {debug::kShapeText, 0xFFFFFFFF}};
  ASSERT_EQ(shapes.count(), std::size(expected));
  for (std::uint32_t i = 0; i < shapes.count(); ++i) {
    EXPECT_EQ(shapes.record(i)->kind, expected[i].kind) << i;
    EXPECT_EQ(shapes.record(i)->color, expected[i].color) << i;
  }
  // The sphere's line runs along its direction for its radius; the next one
  // down to the ground; the label is the name.
  float line[6];
  // A line holds its start and then its end, three floats each, so line[3] is the end's x: 10 + 2
  // = 12.
  std::memcpy(line, shapes.record(1)->payload, sizeof line);
  EXPECT_FLOAT_EQ(line[3], 12.0f);
  std::memcpy(line, shapes.record(2)->payload, sizeof line);
  EXPECT_NEAR(line[4], -10.0f, 1e-2f);
  EXPECT_STREQ(reinterpret_cast<const char*>(shapes.record(3)->payload + 12), "ball");
  float box[6];
  // Stored as the lower and then the upper corner: box[2] is 40 - 3 = 37 in z and box[4] is 0 + 2
  // = 2 in y.
  std::memcpy(box, shapes.record(4)->payload, sizeof box);
  EXPECT_FLOAT_EQ(box[2], 37.0f);
  EXPECT_FLOAT_EQ(box[4], 2.0f);
  r3dPRISM prism;
  // The payload begins with the prism itself, whose base has four corners and whose ceiling is
  // half of size.y: 2 / 2 = 1.
  std::memcpy(&prism, shapes.record(7)->payload, sizeof prism);
  EXPECT_EQ(prism.base.count, 4);
  EXPECT_FLOAT_EQ(prism.ceiling, 1.0f);
}

}  // namespace
