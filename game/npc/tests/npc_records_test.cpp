// The people's and animals' parameter records: their layouts as the visitor
// sees them, and their import with the version word and the name checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "game/npc/npc_records.h"
#include "scene/records/obj_importer.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace game::npc {
namespace {

using tools::scene::describedRecord;
using tools::scene::recordBytes;
using tools::scene::SceneWriter;

// One visited field: name, offset in the record, kind, and the kind's figures
// (a text's capacity; a curve's count; a name list's entry length, range and
// count offset).
struct Seen {
  // The name as the descriptor passes it to the visitor, not read from the record's bytes.
  std::string name;
  long offset;
  char kind;  // 'n' name32, 'f' f32, 'c' curve12, 'l' names8
  // What the four figures hold depends on the kind. Those a kind does not use stay 0, so two
  // fields of the same kind compare equal only on figures that were really passed.
  int a = 0, b = 0, c = 0, d = 0;
  // Compares every member, so comparing two vectors of these checks the order of the visits as
  // well as each field's place and figures.
  bool operator==(const Seen&) const = default;
};

// Lets gtest print a mismatch readably: the dog's radius shows as radius@32:f(-1,0,0,0).
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.name << "@" << s.offset << ":" << s.kind << "(" << s.a << "," << s.b << "," << s.c << "," << s.d
             << ")";
}

// Stands in for the importer's visitor. It notes each call and answers true whatever the field
// holds, because only the layout is under test.
class Recorder : public sei::IMPORT_USER {
 public:
  Recorder(sei::DESCR_BASE* d, const void* record) : IMPORT_USER(d, 0), base_(static_cast<const char*>(record)) {}
  bool visitText(const char* name, void* field, int capacity, int count) override {
    seen.push_back({name, at(field), 'n', capacity, count});
    return true;
  }
  bool visitFloat(const char* name, void* field, int count) override {
    seen.push_back({name, at(field), 'f', count});
    return true;
  }
  bool visitCurve(const char* name, void* field, int size, int count, int step) override {
    seen.push_back({name, at(field), 'c', size, count, step});
    return true;
  }
  bool visitNameList(const char* name, void* field, int capacity, int minimum, int limit, void* count) override {
    // The count arrives as a pointer into the same record and is kept as an offset. The cast is
    // needed because a long does not narrow to int inside braces.
    seen.push_back({name, at(field), 'l', capacity, minimum, limit, static_cast<int>(at(count))});
    return true;
  }
  std::vector<Seen> seen;

 private:
  // Holds only for pointers into the record given to the constructor, so that record must be the
  // very one handed to visit().
  long at(const void* field) const { return static_cast<const char*>(field) - base_; }
  const char* base_;
};

// Expected entry for a 32-byte name. The descriptors pass -1 as the count for such a field, and
// likewise for a plain float.
Seen n(const char* name, long at) { return {name, at, 'n', 32, -1}; }
Seen f(const char* name, long at) { return {name, at, 'f', -1}; }

// Runs a descriptor over a zeroed record of its own type and returns what it visited. No scene or
// importer is needed, so a wrong offset shows here apart from any loading.
template <typename D>
std::vector<Seen> visited() {
  D descriptor;
  typename D::Record record{};
  Recorder r(&descriptor, &record);
  descriptor.visit(&r, &record);
  return r.seen;
}

// Pins both the offsets and the order of the visits, which need not agree: the people's walkSpeed
// lies at 32 yet is visited after hitSpeed at 112, and fearRadius at 156 comes before
// chairMeshName at 124. Sorting the lists by offset would break the test.
TEST(NpcRecords, DescriptorsVisitTheirFieldsInTheirOrder) {
  EXPECT_EQ(visited<DescrPeopleEIData>(),
            (std::vector<Seen>{n("meshName", 0), f("radius", 36), f("rotationSpeed", 40), n("throwBindNode", 44),
                               f("throwAngle", 76), f("throwSpeed", 80), f("throwRadius", 84), f("throwImpulse", 88),
                               f("kickAngle", 92), f("kickSpeed", 96), f("kickRadius", 100), f("kickImpulse", 104),
                               f("maximumVehicleYDist", 108), f("hitSpeed", 112), f("walkSpeed", 32),
                               f("animationMixTime", 116), f("standTime", 120), f("fearRadius", 156),
                               n("chairMeshName", 124)}));
  EXPECT_EQ(visited<DescrSeagullEIData>(),
            (std::vector<Seen>{n("meshName", 0), f("radius", 32), f("walkSpeed", 36), f("flySpeed", 40),
                               f("rotationSpeed", 44), f("panicRadius", 48), f("respawnRadius", 52),
                               f("wanderingRadius", 56), f("animationMixTime", 60), f("standTime", 64)}));
  EXPECT_EQ(visited<DescrHidingCarEIData>(),
            (std::vector<Seen>{n("meshName", 0), n("clipName", 32), f("respawnRadius", 64)}));
  EXPECT_EQ(visited<DescrDogEIData>(),
            (std::vector<Seen>{n("meshName", 0), f("radius", 32), f("walkSpeed", 36), f("runAwaySpeed", 40),
                               f("barkRadius", 44), f("barkSpeed", 48), f("rotationSpeed", 52),
                               n("throwBindNode", 56), f("throwAngleY", 88), f("throwAngleXZ", 92),
                               f("throwSpeed", 96), f("throwRadius", 100), f("throwImpulse", 104),
                               f("maximumVehicleYDist", 108), f("hitSpeed", 112), f("fearTime", 116),
                               f("animationMixTime", 120), f("standTime", 124)}));
  EXPECT_EQ(visited<DescrFrogEIData>(),
            (std::vector<Seen>{n("meshName", 0), f("radius", 32), f("rotationSpeed", 36), f("minDistance", 40),
                               f("maxDistance", 44), f("jumpHeightKoef", 48), f("maxJumpTargetNormalAngle", 52),
                               f("maxHeightDiff", 56), f("scanRadius", 60), f("panicRadius", 64),
                               f("wanderingRadius", 68), f("extrusion", 72), f("animationMixTime", 76),
                               f("standTime", 80), Seen{"jumpSpline", 84, 'c', 4, 12, 4}}));
  // The name list starts at 40 and holds 8 names of 32 bytes, so it ends at 40 + 8 * 32 = 296,
  // where its count lies. The count is not visited as a field of its own.
  EXPECT_EQ(visited<DescrStandingFishermanEIData>(),
            (std::vector<Seen>{n("meshName", 0), Seen{"fishingPointMarkerNames", 40, 'l', 32, 1, 8, 296},
                               f("walkTime", 32), f("fishingTime", 36), f("walkSpeed", 300), f("radius", 304),
                               f("rotationSpeed", 308), f("kickAngleXZ", 312), f("kickAngleY", 316),
                               f("kickSpeed", 320), f("kickRadius", 324), f("kickImpulse", 328),
                               f("maximumVehicleYDist", 332), f("hitSpeed", 336), f("animationMixTime", 340),
                               f("standTime", 344)}));
  EXPECT_EQ(visited<DescrSittingFishermanEIData>(),
            (std::vector<Seen>{n("meshName", 0), n("throwLBindNode", 32), n("throwRBindNode", 64),
                               f("throwAngleXZ", 96), f("throwAngleY", 100), f("throwSpeed", 104),
                               f("throwRadius", 108), f("throwImpulse", 112), f("maximumVehicleYDist", 116),
                               f("hitSpeed", 120), f("fallSpeed", 124), f("respawnRadius", 128),
                               f("animationMixTime", 132)}));
}

// The high half of the word is the version and the low half the record's size in bytes. 0x000A00A0
// is version 10 and 160 bytes, which fits the people's last field, a float at 156. The seagull's
// last float ends at 68 while its size is 0x50, or 80, so the size counts the padding at the end
// too.
TEST(NpcRecords, VersionWordsJoinVersionAndSize) {
  EXPECT_EQ(sei::versionWord(DescrPeopleEIData{}), 0x000A00A0u);
  EXPECT_EQ(sei::versionWord(DescrSeagullEIData{}), 0x00040050u);
  EXPECT_EQ(sei::versionWord(DescrHidingCarEIData{}), 0x00000050u);
  EXPECT_EQ(sei::versionWord(DescrDogEIData{}), 0x00030080u);
  EXPECT_EQ(sei::versionWord(DescrFrogEIData{}), 0x00060090u);
  EXPECT_EQ(sei::versionWord(DescrStandingFishermanEIData{}), 0x00030160u);
  EXPECT_EQ(sei::versionWord(DescrSittingFishermanEIData{}), 0x00010090u);
}

// Only the first three letters count. "Mannequin" therefore passes, "woman_01" and "npc_man" fail
// because "man" is not at the start, and "ma" and the empty name are too short to match.
TEST(NpcRecords, AMeshNameBeginningWithManInAnyCaseGivesTheMansVoice) {
  struct Case {
    const char* mesh;
    bool man;
  } cases[] = {{"man_01", true}, {"MAN", true}, {"Mannequin", true}, {"mAn_fisher", true}, {"woman_01", false},
               {"ma", false},    {"", false},   {"m_an", false},     {"npc_man", false}};
  for (const Case& c : cases) {
    PeopleEIData r{};
    std::strcpy(r.meshName, c.mesh);
    EXPECT_EQ(speaksWithMansVoice(r), c.man) << c.mesh;
  }
}

// An import handler that copies each record it is handed, so a test can still read the records
// after the scene they came from is let go. A test declares it before loading, and its list grows
// over all the loads of that test.
template <typename D>
class Kept : public sei::HDL_IMPORT<D> {
 public:
  bool OnDataImport(typename D::Record* record, void**) override {
    got.push_back(*record);
    return true;
  }
  std::vector<typename D::Record> got;
};

class NpcRecordImportTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // A failure here is fatal, so gtest skips the test's body but still runs TearDown.
    ASSERT_TRUE(sei::createImporter<DescrDogEIData>());
    ASSERT_TRUE(sei::createImporter<DescrStandingFishermanEIData>());
  }
  void TearDown() override {
    // The loaded scene goes first, while the importers that took its records still exist. The rest
    // undoes SetUp in reverse, with the base fixture last.
    handle.reset();
    sei::destroyImporter<DescrDogEIData>();
    sei::destroyImporter<DescrStandingFishermanEIData>();
    SceneTest::TearDown();
  }
  // Writes a scene holding just this section and loads it, returning the loader's result: the
  // tests expect 0 for a record taken and 5 for one refused. The previous scene and its traces are
  // dropped first, so the same file name can be used again and the traces tell of this load alone.
  std::int32_t loadSection(const tools::scene::SceneSection& section) {
    handle.reset();
    traces.lines.clear();
    SceneWriter w;
    w.addSection(section);
    w.setRootDependencies({1});
    write(w, "npc/scene.sbf");
    return load("npc/scene.sbf");
  }
  // Counts the lines that contain the text, not its occurrences: a line holding it twice adds 1.
  int traceCount(const std::string& part) const {
    int count = 0;
    for (const std::string& line : traces.lines) count += line.find(part) != std::string::npos;
    return count;
  }
  testing_output::LogCapture traces{"trace", vel::MSG_INFO};
};

// A valid dog to start from. The record is zeroed first, so both names are terminated and the
// fields not set here are 0.
DogEIData dog() {
  DogEIData d{};
  std::strcpy(d.meshName, "dog_mesh");
  std::strcpy(d.throwBindNode, "jaws");
  d.radius = 0.4f;
  d.standTime = 3;
  return d;
}

TEST_F(NpcRecordImportTest, ADogImportsOnlyUnderItsOwnVersionWord) {
  Kept<DescrDogEIData> dogs;
  // Fatal, as is the next check, because the lines after them index got[0].
  ASSERT_EQ(loadSection(describedRecord("Dog", 0x00030080, 0, recordBytes(dog()))), 0) << traces.text();
  ASSERT_EQ(dogs.got.size(), 1u);
  EXPECT_STREQ(dogs.got[0].meshName, "dog_mesh");
  EXPECT_STREQ(dogs.got[0].throwBindNode, "jaws");
  EXPECT_EQ(dogs.got[0].radius, 0.4f);
  EXPECT_EQ(dogs.got[0].standTime, 3.0f);
  EXPECT_TRUE(traces.lines.empty()) << traces.text();

  // Each word is wrong in one half only: the first has the right version but a size of 0x70
  // instead of 0x80, the second the right size but version 2 instead of 3. The record's bytes are
  // the same valid dog, so the word alone causes the refusal.
  for (std::uint32_t word : {0x00030070u, 0x00020080u}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(loadSection(describedRecord("Dog", word, 0, recordBytes(dog()))), 5);
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  ">Dog: wrong version [0x%08X(load)!=0x00030080(current)] (try to reexport scene and check this "
                  "struct aligned right)",
                  word);
    EXPECT_EQ(traceCount(expected), 1) << traces.text();
  }
  // Still the one dog from the first load: neither refused record reached the handler.
  EXPECT_EQ(dogs.got.size(), 1u);
}

TEST_F(NpcRecordImportTest, NamesThatRunPastTheirFieldsRefuseTheRecord) {
  Kept<DescrDogEIData> dogs;
  Kept<DescrStandingFishermanEIData> fishermen;
  // Fills every slot with a terminated name whatever the count, so in the count cases nothing but
  // the count can be at fault. The loop stops at the list's capacity, so a count of 9 writes
  // nothing past the array.
  auto fisherman = [](std::int32_t count) {
    StandingFishermanEIData s{};
    std::strcpy(s.meshName, "fisher");
    for (int i = 0; i < kNameListCapacity; ++i) std::snprintf(s.fishingPointMarkerNames[i], kNameBytes, "point%d", i);
    s.fishingPointMarkerNameCount = count;
    return s;
  };
  struct Case {
    const char* what;
    tools::scene::SceneSection section;
    bool refused;
  };
  DogEIData longMesh = dog(), longBind = dog(), full = dog();
  // Fills the whole field and leaves no room for the terminator. The full dog below gets one byte
  // fewer and a zero in the last, the longest name that fits.
  std::memset(longMesh.meshName, 'a', kNameBytes);
  std::memset(longBind.throwBindNode, 'b', kNameBytes);
  std::memset(full.meshName, 'a', kNameBytes - 1);
  full.meshName[kNameBytes - 1] = 0;
  // With a count of 3 the names in use are 0, 1 and 2. Index 2 is thus the last one checked and
  // index 3 the first one ignored, which puts the two cases on either side of the border.
  StandingFishermanEIData longUsed = fisherman(3), longUnused = fisherman(3);
  std::memset(longUsed.fishingPointMarkerNames[2], 'c', kNameBytes);
  std::memset(longUnused.fishingPointMarkerNames[3], 'c', kNameBytes);
  // Counts from 0 to 8 are expected to load, although the descriptor passes the list a minimum of
  // 1; 9 and -1 are refused.
  const Case cases[] = {
      {"an unterminated mesh name", describedRecord("Dog", 0x00030080, 0, recordBytes(longMesh)), true},
      {"an unterminated bind node", describedRecord("Dog", 0x00030080, 0, recordBytes(longBind)), true},
      {"a name of 31 letters", describedRecord("Dog", 0x00030080, 0, recordBytes(full)), false},
      {"eight names", describedRecord("StandingFisherman", 0x00030160, 0, recordBytes(fisherman(8))), false},
      {"no names", describedRecord("StandingFisherman", 0x00030160, 0, recordBytes(fisherman(0))), false},
      {"nine names", describedRecord("StandingFisherman", 0x00030160, 0, recordBytes(fisherman(9))), true},
      {"a negative count", describedRecord("StandingFisherman", 0x00030160, 0, recordBytes(fisherman(-1))), true},
      {"an unterminated name in use", describedRecord("StandingFisherman", 0x00030160, 0, recordBytes(longUsed)),
       true},
      {"an unterminated name past the count",
       describedRecord("StandingFisherman", 0x00030160, 0, recordBytes(longUnused)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both handlers keep their records from case to case, so each case is judged by the growth of
    // the sum: one more when taken, none when refused.
    std::size_t before = dogs.got.size() + fishermen.got.size();
    EXPECT_EQ(loadSection(c.section), c.refused ? 5 : 0) << traces.text();
    EXPECT_EQ(dogs.got.size() + fishermen.got.size(), before + (c.refused ? 0 : 1));
    // A bad name or count gives this message, not the wrong version one, since the version words
    // here are right.
    EXPECT_EQ(traceCount(": importing error (try to reexport scene)"), c.refused ? 1 : 0) << traces.text();
  }
}

}  // namespace
}  // namespace game::npc
