/*
 * Builds small scenes, writes and loads them, and checks how described records pass through
 * version check, bounds check, reference resolving, consumer and release. A test makes its
 * importers first and its consumer second, because a consumer links only to an importer that
 * already exists. Loading then runs the descriptor's visit over the record and hands it to the
 * consumer. Importers live in static instance pointers shared by the whole program, so TearDown
 * destroys them after each test. Outcomes are read from the load result, 0 for success and 5 for
 * failure, and from captured trace lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "scene/records/hdl_single_import.h"
#include "scene/records/obj_importer.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

using tools::scene::describedRecord;
using tools::scene::recordBytes;
using tools::scene::SceneWriter;

// A record of the table's size whose fields nothing here looks at.
template <std::size_t N>
struct Blob {
  // A byte array has no padding, so sizeof is exactly N and the low half of the version word
  // equals the size given in the row.
  std::uint8_t bytes[N];
};

// Each distinct set of arguments is a type of its own, which gives each row its own importer and
// its own static instance pointer.
template <const char* Name, std::uint32_t Version, std::size_t Size, bool Required>
class RowDescr : public sei::DESCR<Blob<Size>> {
 public:
  const char* name() const override { return Name; }
  std::uint32_t version() const override { return Version; }
  bool OnIsImportRequired() const override { return Required; }
  // Visiting nothing means no reference can fail, so a row's import depends only on its version
  // word and its length.
  void visit(sei::USER*, Blob<Size>*) override {}
};

// A string literal cannot be a template argument, so the names are arrays with static storage
// whose addresses can be.
inline constexpr char kRenderSettings[] = "RenderSettingsEIData";
inline constexpr char kSloMo[] = "SloMo";
inline constexpr char kLoadingScreen[] = "LoadingScreen";
inline constexpr char kNpc[] = "NPC";
inline constexpr char kSeagull[] = "Seagull";
inline constexpr char kHidingCar[] = "HidingCar";
inline constexpr char kDog[] = "Dog";
inline constexpr char kFrog[] = "Frog";
inline constexpr char kStandingFisherman[] = "StandingFisherman";
inline constexpr char kSittingFisherman[] = "SittingFisherman";
inline constexpr char kVibraActionData[] = "VibraActionData";

using RenderSettingsDescr = RowDescr<kRenderSettings, 35, 320, true>;
using SloMoDescr = RowDescr<kSloMo, 7, 64, true>;
using LoadingScreenDescr = RowDescr<kLoadingScreen, 4, 512, true>;
using NpcDescr = RowDescr<kNpc, 10, 160, true>;
using SeagullDescr = RowDescr<kSeagull, 4, 80, true>;
using HidingCarDescr = RowDescr<kHidingCar, 0, 80, true>;
using DogDescr = RowDescr<kDog, 3, 128, true>;
using FrogDescr = RowDescr<kFrog, 6, 144, true>;
using StandingFishermanDescr = RowDescr<kStandingFisherman, 3, 352, true>;
using SittingFishermanDescr = RowDescr<kSittingFisherman, 1, 144, true>;
using VibraDescr = RowDescr<kVibraActionData, 4, 48, false>;

// The importers of every row, made and destroyed the way the game does.
template <typename... D>
struct Importers {
  // The fold uses &=, which does not short-circuit: the remaining importers are still created
  // after one fails, and the result is false.
  static bool create() {
    bool ok = true;
    ((ok &= sei::createImporter<D>()), ...);
    return ok;
  }
  // Rows that were not created are skipped inside destroyImporter, so this may run after a test
  // that made none of them.
  static void destroy() { (sei::destroyImporter<D>(), ...); }
};
using TableImporters = Importers<RenderSettingsDescr, SloMoDescr, LoadingScreenDescr, NpcDescr, SeagullDescr,
                                 HidingCarDescr, DogDescr, FrogDescr, StandingFishermanDescr, SittingFishermanDescr,
                                 VibraDescr>;

// A record with reference fields: pointer-sized in memory, the exporter's
// section reference in the low 32 bits before import.
struct Linked {
  void* first;
  void* second;
  void* element;
  void* optional;
  // Four 8-byte pointers and this field take 36 bytes; 4 bytes of tail padding round that up to
  // 40, a multiple of the pointer alignment.
  std::uint32_t power;
};
// The size the version word carries is the native one, not the 36 bytes the
// same record has in a 32-bit layout.
static_assert(sizeof(Linked) == 40);

// Global because visit makes a new resolver for each record; tests that check it set it to 0
// before loading.
int gResolves = 0;

// Resolves plain section references and counts its calls.
class CountingResolver : public sei::PTR2REF_BEGIN_USER {
 public:
  const char* name() const override { return "Counting"; }
  bool resolve(void* field, std::uint32_t tag) override {
    // Counted before resolving, so failed attempts are included.
    ++gResolves;
    return PTR2REF_BEGIN_USER::resolve(field, tag);
  }
};

inline constexpr char kLinked[] = "Linked";
class LinkedDescr : public sei::DESCR<Linked> {
 public:
  const char* name() const override { return kLinked; }
  std::uint32_t version() const override { return 2; }
  // The second field is resolved by the descriptor itself: it does not add to gResolves, and a
  // failure is reported under 'Linked' instead of 'Counting'. The order of the calls decides which
  // bad reference is reported first.
  void visit(sei::USER* user, Linked* r) override {
    CountingResolver counting;
    user->visitReference(&counting, "first", &r->first);
    user->visitReference(this, "second", &r->second);
    user->visitReferenceElement(&counting, 3, &r->element);
    user->visitOptionalReference(&counting, 0, &r->optional);
    user->visitInt32("power", &r->power, -1);
  }
};

class LinkedConsumer : public sei::HDL_IMPORT<LinkedDescr> {
 public:
  bool OnDataImport(Linked* record, void** out) override {
    EXPECT_EQ(*out, nullptr);
    // The copy is taken while the section is loaded, so the tests can look at the fields without
    // reading section memory later.
    seen = *record;
    got = record;
    return accept;
  }
  void OnRelease(Linked* record) override { released = record; }
  void OnLevelUnload() override { ++unloads; }
  Linked seen{};
  // Stays null when the import fails before the consumer is called.
  Linked* got = nullptr;
  Linked* released = nullptr;
  int unloads = 0;
  bool accept = true;
};

// Two arrays of 256 bytes make 512, or 0x200, so with version 4 the word is 0x00040200.
struct Screen {
  char flashName[256];
  char movieName[256];
};
// The same section type as kLoadingScreen above. Importers register by name, so a test creates
// either the table's importers or this one, not both.
inline constexpr char kScreen[] = "LoadingScreen";
class ScreenDescr : public sei::DESCR<Screen> {
 public:
  const char* name() const override { return kScreen; }
  std::uint32_t version() const override { return 4; }
  void visit(sei::USER* user, Screen* r) override {
    user->visitText("flashName", r->flashName, 256, -1);
    user->visitText("movieName", r->movieName, 256, -1);
  }
};
static_assert(sizeof(Screen) == 512);

class Screens : public sei::HDL_SINGLE_IMPORT<ScreenDescr> {
 public:
  bool OnRecordArrived(Screen* record) override {
    // Recorded before the answer is given, so refused records are listed here too, while released
    // lists only those that had been held.
    arrived.push_back(record->flashName);
    return accept;
  }
  void OnRecordReleased(Screen* record) override { released.push_back(record->flashName); }
  std::vector<std::string> arrived, released;
  bool accept = true;
};

Screen screen(const char* flash) {
  Screen s{};
  // The struct starts zeroed and at most 255 characters are copied, so the last byte stays a
  // terminator.
  std::strncpy(s.flashName, flash, sizeof s.flashName - 1);
  return s;
}

class DescribedRecordTest : public scenetest::SceneTest {
 protected:
  // Destroying an importer that was not created does nothing, so one teardown serves all the
  // tests. Consumers are locals of the test bodies and have unlinked themselves by now.
  void TearDown() override {
    TableImporters::destroy();
    sei::destroyImporter<LinkedDescr>();
    sei::destroyImporter<ScreenDescr>();
    SceneTest::TearDown();
  }

  // A scene whose root requests every section; the load's result.
  std::int32_t loadScene(SceneWriter& w) {
    // The list starts at 1, leaving out section 0, and runs to sectionCount() - 1.
    std::vector<std::uint16_t> all;
    for (std::uint16_t i = 1; i < w.sectionCount(); ++i) all.push_back(i);
    w.setRootDependencies(all);
    write(w, "records/scene.sbf");
    return load("records/scene.sbf");
  }

  // The trace lines, where the record reports go.
  std::string traceText() const { return traces.text(); }
  // Counts lines, not occurrences: a line holding the text twice adds one.
  int traceCount(const std::string& part) const {
    int n = 0;
    for (const std::string& line : traces.lines) n += line.find(part) != std::string::npos;
    return n;
  }

  testing_output::LogCapture traces{"trace", vel::MSG_INFO};
};

template <std::size_t N>
std::vector<std::uint8_t> blob() {
  return std::vector<std::uint8_t>(N, 0x5A);
}

// Eleven importers and no consumers: a wrong word in any row would fail the whole load, so the
// result 0 covers all of them.
TEST_F(DescribedRecordTest, EveryRowOfTheTableImportsUnderItsVersionWord) {
  ASSERT_TRUE(TableImporters::create());
  struct Row {
    const char* type;
    std::uint32_t word;
    std::vector<std::uint8_t> record;
  };
  // The words are written out by hand as a check on versionWord. For the first row, version 35 is
  // 0x23 and 320 bytes is 0x140, which gives 0x00230140; HidingCar shows that version 0 is valid
  // and leaves only the size, 0x50.
  const Row rows[] = {
      {"RenderSettingsEIData", 0x00230140, blob<320>()}, {"SloMo", 0x00070040, blob<64>()},
      {"LoadingScreen", 0x00040200, blob<512>()},        {"NPC", 0x000A00A0, blob<160>()},
      {"Seagull", 0x00040050, blob<80>()},               {"HidingCar", 0x00000050, blob<80>()},
      {"Dog", 0x00030080, blob<128>()},                  {"Frog", 0x00060090, blob<144>()},
      {"StandingFisherman", 0x00030160, blob<352>()},    {"SittingFisherman", 0x00010090, blob<144>()},
      {"VibraActionData", 0x00040030, blob<48>()},
  };
  EXPECT_EQ(sei::versionWord(sei::OBJ_IMPORTER<RenderSettingsDescr>::instance->descriptor()), 0x00230140u);
  EXPECT_EQ(sei::versionWord(sei::OBJ_IMPORTER<VibraDescr>::instance->descriptor()), 0x00040030u);
  SceneWriter w;
  std::uint8_t f = w.addFile("records.dat");
  for (const Row& row : rows) w.addSection(describedRecord(row.type, row.word, f, row.record));
  ASSERT_EQ(loadScene(w), 0) << reports.text() << traceText();
  // No consumer exists: every row but the vibration actions says so.
  EXPECT_EQ(traceCount("sei::HDL_IMPORT absent"), 10) << traceText();
  // Ten of the eleven rows report; this one has Required set to false and stays silent.
  EXPECT_EQ(traceCount(">VibraActionData:"), 0);
  EXPECT_EQ(traceCount(">SloMo: sei::HDL_IMPORT absent (check the it's inited or override OnIsImportRequired() in descriptor)"), 1);
}

// The expected word is 7 << 16 | 64 = 0x00070040. One case changes only the high half, the other
// only the low half (0x30, 48 bytes), while the stored record keeps its right size of 64 bytes.
// The importer compares whole words, so a newer version is refused just like an older one.
TEST_F(DescribedRecordTest, AWrongVersionWordIsRefused) {
  ASSERT_TRUE(TableImporters::create());
  struct Case {
    const char* what;
    std::uint32_t word;
  };
  for (const Case& c : {Case{"descriptor version 8", 0x00080040}, Case{"a record of another size", 0x00070030}}) {
    SCOPED_TRACE(c.what);
    // Without this, lines from the previous case would count towards this one.
    traces.lines.clear();
    SceneWriter w;
    w.addSection(describedRecord("SloMo", c.word, 0, blob<64>()));
    EXPECT_EQ(loadScene(w), 5);
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  ">SloMo: wrong version [0x%08X(load)!=0x00070040(current)] (try to reexport scene and check this "
                  "struct aligned right)",
                  c.word);
    EXPECT_EQ(traceCount(expected), 1) << traceText();
    handle.reset();
  }
}

TEST_F(DescribedRecordTest, ASectionShorterThanItsRecordIsRefused) {
  ASSERT_TRUE(TableImporters::create());
  SceneWriter w;
  // The version word is right, so the import gets past that check and fails in locateRecord: 63
  // bytes are there and 64 are needed.
  w.addSection(tools::scene::SceneSection{"SloMo", 0x00070040, 0, 0, {}, blob<63>()});
  EXPECT_EQ(loadScene(w), 5);
  EXPECT_EQ(traceCount(">SloMo: the section ends inside the record"), 1) << traceText();
}

// A scene with a mesh section and a Linked section that refers to it. The mesh's reference is
// known only after its section is added, so the Linked section starts out zeroed and set() fills
// in the real bytes before the scene is written.
class LinkedScene {
 public:
  explicit LinkedScene(SceneWriter& w) : w_(w) {
    std::uint8_t f = w.addFile("linked.dat");
    mesh_ = w.addSection(scenetest::section("Mesh", f));
    // The word is version 2 with size 40, 0x00020028.
    linked_ = w.addSection(describedRecord("Linked", 0x00020000 | sizeof(Linked), f, recordBytes(Linked{})));
  }
  std::uint32_t mesh() { return w_.sectionReference(mesh_); }
  void set(Linked record) {
    w_.setSectionBytes(linked_, tools::scene::describedRecordSection({}, recordBytes(record)));
  }
  // Widening through uintptr_t leaves the upper half zero and the reference in the low 32 bits,
  // the form in which a field arrives at import.
  static void* ref(std::uint32_t reference) { return reinterpret_cast<void*>(std::uintptr_t{reference}); }

 private:
  // Held by reference, so the writer must outlive this object.
  SceneWriter& w_;
  std::uint16_t mesh_ = 0, linked_ = 0;
};

TEST_F(DescribedRecordTest, ReferencesTurnIntoPointersInPlace) {
  ASSERT_TRUE(sei::createImporter<LinkedDescr>());
  LinkedConsumer consumer;
  SceneWriter w;
  LinkedScene scene(w);
  void* target = LinkedScene::ref(scene.mesh());
  scene.set(Linked{target, target, target, nullptr, 7});
  gResolves = 0;
  ASSERT_EQ(loadScene(w), 0) << reports.text() << traceText();
  ASSERT_NE(consumer.got, nullptr);
  EXPECT_EQ(consumer.seen.first, mesh->lastData);
  EXPECT_EQ(consumer.seen.second, mesh->lastData);
  EXPECT_EQ(consumer.seen.element, mesh->lastData);
  EXPECT_EQ(consumer.seen.optional, nullptr);  // optional and 0: left alone
  EXPECT_EQ(consumer.seen.power, 7u);
  // First and element go through the counting resolver. Second uses the descriptor, and the zero
  // optional field does not reach its resolver at all.
  EXPECT_EQ(gResolves, 2);
  // The importer closes the context once the record is handed over.
  EXPECT_EQ(sei::currentImportContext().loader, nullptr);
  EXPECT_TRUE(traces.lines.empty()) << traceText();
  sbf2::broadcastLevelUnload(handle.get());
  EXPECT_EQ(consumer.unloads, 1);
  handle.reset();
  // Release finds the record again from the reader's position, and must arrive at the address
  // given at import. The pointers are only compared here, since the section has been released.
  EXPECT_EQ(consumer.released, consumer.got);
}

// Optional holds a good reference in each case, so a visit that carried on after the failure would
// raise the count. With first at 0, going on would give 3 calls instead of 1; with second at 0
// only first is counted; with element at 0, first and element make 2.
TEST_F(DescribedRecordTest, TheFirstUndecodableReferenceStopsTheRest) {
  ASSERT_TRUE(sei::createImporter<LinkedDescr>());
  LinkedConsumer consumer;
  struct Case {
    const char* what;
    int first, second, element, optional;  // 1: the mesh, 0: nothing
    int resolves;
    const char* report;
  };
  const Case cases[] = {
      {"first is 0", 0, 1, 1, 1, 1, ">Linked: cannot decode 'Counting' named 'first' reference (try to reexport scene)"},
      {"second is 0", 1, 0, 1, 1, 1, ">Linked: cannot decode 'Linked' named 'second' reference (try to reexport scene)"},
      {"the element is 0", 1, 1, 0, 1, 2, ">Linked: cannot decode 'Counting'[3] reference (try to reexport scene)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    traces.lines.clear();
    SceneWriter w;
    LinkedScene scene(w);
    // Taken again for each scene, because the reference belongs to the writer that made it.
    void* target = LinkedScene::ref(scene.mesh());
    auto pick = [&](int v) { return v ? target : nullptr; };
    scene.set(Linked{pick(c.first), pick(c.second), pick(c.element), pick(c.optional), 1});
    gResolves = 0;
    EXPECT_EQ(loadScene(w), 5);
    EXPECT_EQ(gResolves, c.resolves);
    // Exactly two lines: the visitor's report of the field, then the importer's summary. A report
    // for a later field would make a third.
    ASSERT_EQ(traces.lines.size(), 2u) << traceText();
    EXPECT_EQ(traces.lines[0], c.report);
    EXPECT_EQ(traces.lines[1], ">Linked: importing error (try to reexport scene)");
    // The importer returns on a visitor error before it calls the consumer.
    EXPECT_EQ(consumer.got, nullptr);
    handle.reset();
  }
}

TEST_F(DescribedRecordTest, AReferenceCanNameTheObjectKeptForItsSection) {
  ASSERT_TRUE(sei::createImporter<LinkedDescr>());
  // Works inside OnDataImport because the loader can be reached through the context only while a
  // record is being imported or released.
  struct ObjectUser : LinkedConsumer {
    bool OnDataImport(Linked* record, void** out) override {
      sei::ImportContext context = sei::currentImportContext();
      context.loader->setReferenceObject(meshReference, &object);
      // A local field is used because visit has already turned the record's own references into
      // pointers.
      void* field = LinkedScene::ref(meshReference);
      found = sei::resolveReferenceObject(&field, context.tag) ? field : nullptr;
      void* none = nullptr;
      zero = sei::resolveReferenceObject(&none, context.tag);
      return LinkedConsumer::OnDataImport(record, out);
    }
    std::uint32_t meshReference = 0;
    int object = 0;
    void* found = nullptr;
    // Starts true so that the final false must come from the call.
    bool zero = true;
  } user;
  SceneWriter w;
  LinkedScene scene(w);
  user.meshReference = scene.mesh();
  void* target = LinkedScene::ref(user.meshReference);
  scene.set(Linked{target, target, target, nullptr, 1});
  ASSERT_EQ(loadScene(w), 0) << traceText();
  EXPECT_EQ(user.found, &user.object);
  EXPECT_FALSE(user.zero);
}

// Needs no consumer, since the failure comes while the fields are visited. The reference is not
// zero, so this is the path where the lookup itself finds nothing.
TEST_F(DescribedRecordTest, AReferenceToASectionNotLoadedFails) {
  ASSERT_TRUE(sei::createImporter<LinkedDescr>());
  SceneWriter w;
  LinkedScene scene(w);
  void* nowhere = LinkedScene::ref(scene.mesh() + 1);
  void* target = LinkedScene::ref(scene.mesh());
  scene.set(Linked{nowhere, target, target, nullptr, 1});
  EXPECT_EQ(loadScene(w), 5);
  EXPECT_EQ(traceCount("cannot decode 'Counting' named 'first'"), 1) << traceText();
}

TEST_F(DescribedRecordTest, AnOptionalReferenceThatResolvesIsKeptAndOneThatFailsIsIgnored) {
  ASSERT_TRUE(sei::createImporter<LinkedDescr>());
  LinkedConsumer consumer;
  for (bool good : {true, false}) {
    SCOPED_TRACE(good);
    SceneWriter w;
    LinkedScene scene(w);
    void* target = LinkedScene::ref(scene.mesh());
    // In the second pass the lookup fails and resolve stores null over the bad reference; the load
    // still succeeds, and the consumer sees null instead of a stale number.
    scene.set(Linked{target, target, target, good ? target : LinkedScene::ref(scene.mesh() + 1), 1});
    ASSERT_EQ(loadScene(w), 0) << traceText();
    EXPECT_EQ(consumer.seen.optional, good ? mesh->lastData : nullptr);
    handle.reset();
  }
}

// The references all resolve here, so the refusal by the consumer is the only cause of the
// failure.
TEST_F(DescribedRecordTest, AConsumerThatRefusesFailsTheScene) {
  ASSERT_TRUE(sei::createImporter<LinkedDescr>());
  LinkedConsumer consumer;
  consumer.accept = false;
  SceneWriter w;
  LinkedScene scene(w);
  void* target = LinkedScene::ref(scene.mesh());
  scene.set(Linked{target, target, target, nullptr, 1});
  EXPECT_EQ(loadScene(w), 5);
  EXPECT_EQ(traceCount(">Linked: OnDataImport() failed (try to reexport scene)"), 1) << traceText();
}

// Linking happens in the consumer's constructor, and creating an importer does not look for
// existing consumers. When early is destroyed it leaves the importer alone, because it clears the
// link only if the importer points to it.
TEST_F(DescribedRecordTest, ConsumersLinkToTheImporterThatExistsWhenTheyAreMade) {
  LinkedConsumer early;
  ASSERT_TRUE(sei::createImporter<LinkedDescr>());
  auto* importer = sei::OBJ_IMPORTER<LinkedDescr>::instance;
  EXPECT_EQ(importer->consumer(), nullptr);  // made before its importer
  {
    LinkedConsumer late;
    EXPECT_EQ(importer->consumer(), &late);
  }
  EXPECT_EQ(importer->consumer(), nullptr);
}

TEST_F(DescribedRecordTest, ASecondCreateMakesNothing) {
  // Compared with a starting count, so handlers registered by the fixture do not matter.
  std::uint32_t before = sbf2::importHandlerCount();
  ASSERT_TRUE(sei::createImporter<LinkedDescr>());
  auto* first = sei::OBJ_IMPORTER<LinkedDescr>::instance;
  ASSERT_TRUE(sei::createImporter<LinkedDescr>());
  EXPECT_EQ(sei::OBJ_IMPORTER<LinkedDescr>::instance, first);
  EXPECT_EQ(sbf2::importHandlerCount(), before + 1);
  EXPECT_EQ(sbf2::findImportHandler("Linked"), first);
  sei::destroyImporter<LinkedDescr>();
  EXPECT_EQ(sei::OBJ_IMPORTER<LinkedDescr>::instance, nullptr);
  EXPECT_EQ(sbf2::importHandlerCount(), before);
}

// The second record is refused before OnRecordArrived is called, so arrived holds one name. The
// first is still held after the failed load and is released when the handle goes.
TEST_F(DescribedRecordTest, ASingleRecordConsumerRefusesASecondRecord) {
  ASSERT_TRUE(sei::createImporter<ScreenDescr>());
  Screens screens;
  SceneWriter w;
  w.addSection(describedRecord("LoadingScreen", 0x00040200, 0, recordBytes(screen("first.swf"))));
  w.addSection(describedRecord("LoadingScreen", 0x00040200, 0, recordBytes(screen("second.swf"))));
  EXPECT_EQ(loadScene(w), 5);
  EXPECT_EQ(screens.arrived, std::vector<std::string>{"first.swf"});
  EXPECT_EQ(traceCount(">LoadingScreen: sei::HDL_SINGLE_IMPORT: secondary data import!"), 1) << traceText();
  handle.reset();
  EXPECT_EQ(screens.released, std::vector<std::string>{"first.swf"});
  EXPECT_EQ(screens.record(), nullptr);
}

TEST_F(DescribedRecordTest, ARefusedRecordIsNotHeldSoTheNextSceneImports) {
  ASSERT_TRUE(sei::createImporter<ScreenDescr>());
  Screens screens;
  // If the refused record were held, the next scene would fail as a secondary import; the loop
  // checks that it does not.
  screens.accept = false;
  for (const char* flash : {"refused.swf", "taken.swf"}) {
    SCOPED_TRACE(flash);
    SceneWriter w;
    w.addSection(describedRecord("LoadingScreen", 0x00040200, 0, recordBytes(screen(flash))));
    // The flag still has the value used during the load; it changes only at the end of the pass.
    EXPECT_EQ(loadScene(w), screens.accept ? 0 : 5) << traceText();
    EXPECT_EQ(screens.record() != nullptr, screens.accept);
    handle.reset();
    screens.accept = true;
  }
  EXPECT_EQ(traceCount("secondary data import"), 0);
  EXPECT_EQ(screens.released, std::vector<std::string>{"taken.swf"});
}

// No scene is loaded: the change handler is called directly, and the held pointer moves to the
// edited record even though none was held before.
TEST_F(DescribedRecordTest, AChangedRecordIsHeldAndTold) {
  ASSERT_TRUE(sei::createImporter<ScreenDescr>());
  struct Changes : Screens {
    void OnRecordChanged(Screen* record) override { changed = record; }
    Screen* changed = nullptr;
  } screens;
  Screen edited = screen("edited.swf");
  screens.changeHandler()->OnDataChange(&edited);
  EXPECT_EQ(screens.changed, &edited);
  EXPECT_EQ(screens.record(), &edited);
}

}  // namespace
