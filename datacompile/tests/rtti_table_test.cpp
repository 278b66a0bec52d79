/*
 * Checks the keys that identify types and the table that holds a record per registration. A key is
 * the CRC-32 of the type's qualified name, with the keys of template arguments mixed in. Records
 * are first registered, then the table is sorted by key, and from then on it takes no more. The
 * text dump sorts too and runs at most once per table. Most tests use a table of their own, while
 * the last looks at the table of the whole process.
 */
#include "datacompile/rtti/rtti_table.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "sample_types.h"
#include "test_support.h"

namespace {

// The expected keys come from zlib, so the project's own CRC isn't compared with itself.
std::uint32_t zlibCrc(const char* name) {
  return static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}

}  // namespace

// Stand-ins for types of other subsystems, named as those are.
namespace standin {
template <typename T>
struct ExtPtr {
  // The key uses this name and not the C++ one, so a struct declared here gets the key of a type
  // from another namespace.
  static constexpr const char* kRttiName = "datamng::ExtPtr";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(&ExtPtr::handle);
  }
  std::uint32_t handle;
};
struct VolHDL {
  static constexpr const char* kRttiName = "gs::VolHDL";
  template <typename F>
  static void fields(F&) {}
};
struct Transition {
  static constexpr const char* kRttiName = "anim::Transition";
  template <typename F>
  static void fields(F&) {}
};
template <typename T, int N>
struct ArrayCompile {
  // The name leaves out the arguments; RttiArguments lists them, with the number wrapped as a type
  // so that it can stand in the same tuple.
  static constexpr const char* kRttiName = "cstl::ArrayCompile";
  using RttiArguments = std::tuple<T, std::integral_constant<int, N>>;
  template <typename F>
  static void fields(F&) {}
};
template <typename T>
struct BidirectionalListStoreItem {
  static constexpr const char* kRttiName = "cstl::BidirectionalListStoreItem";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F&) {}
};
}  // namespace standin

namespace {

TEST(RttiDefTest, IsTheCrc32OfTheQualifiedName) {
  for (const char* name : {"editor::AIVolumesData", "sfx::Sun", "gfx::InstanceProto", "datamng::ExtPointerData", "char", ""})
    EXPECT_EQ(datacompile::makeRttiDef(name), zlibCrc(name)) << name;
  EXPECT_EQ(datacompile::rttiDefOf<sample::Lamp>(), zlibCrc("sample::Lamp"));
  EXPECT_EQ(datacompile::rttiDefOf<char>(), zlibCrc("char"));
}

// The rule is name + 3 * first argument + 17 * second, in 32-bit arithmetic that wraps. A number
// counts as itself, so the 30 of ArrayCompile adds 17 * 30 = 510. Arguments are keyed by the same
// rule: char* is already cstl::Pointer + 3 * char, and is then multiplied by 3 again as an
// argument. A list given one type still adds two arguments, because its second defaults to the
// first.
TEST(RttiDefTest, TemplateInstancesFollowTheKeyRule) {
  const std::uint32_t character = zlibCrc("char");
  const std::uint32_t transition = zlibCrc("anim::Transition");
  struct Case {
    const char* what;
    std::uint32_t got;
    std::uint32_t expected;
  } cases[] = {
      {"ExtPtr<char>", datacompile::rttiDefOf<standin::ExtPtr<char>>(), zlibCrc("datamng::ExtPtr") + 3 * character},
      {"ArrayCompile<VolHDL, 30>", datacompile::rttiDefOf<standin::ArrayCompile<standin::VolHDL, 30>>(),
       zlibCrc("cstl::ArrayCompile") + 3 * zlibCrc("gs::VolHDL") + 510},
      {"list item over Transition twice",
       datacompile::rttiDefOf<cstl::ExclusiveBidirectionalList<standin::Transition, standin::Transition>::Item>(),
       zlibCrc("cstl::ExclusiveBidirectionalList::Item") + 3 * transition + 17 * transition},
      {"list over Transition twice", datacompile::rttiDefOf<cstl::ExclusiveBidirectionalList<standin::Transition>>(),
       zlibCrc("cstl::ExclusiveBidirectionalList") + 3 * transition + 17 * transition},
      {"store item over a pointer to char", datacompile::rttiDefOf<standin::BidirectionalListStoreItem<char*>>(),
       zlibCrc("cstl::BidirectionalListStoreItem") + 3 * (zlibCrc("cstl::Pointer") + 3 * character)},
      {"runtime array of pointers to char", datacompile::rttiDefOf<cstl::ArrayRuntime<char*>>(),
       zlibCrc("datacompile::ArrayRuntime") + 3 * (zlibCrc("cstl::Pointer") + 3 * character)},
      {"helper", datacompile::makeTemplateRttiDef(zlibCrc("datamng::ExtPtr"), character),
       zlibCrc("datamng::ExtPtr") + 3 * character},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// Registration wants a fixup and an undo function; these do nothing, as the tests of the table
// relocate no objects.
void noFixup(void*, datacompile::FieldVisitor*) {}
void noUndo(void*) {}
void handler(void*) {}

class RttiTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's, so two tests of this fixture don't find each
    // other's dumps.
    folder_ = std::filesystem::temp_directory_path() /
              ("rtti_table_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Registers in the fixture's own table, so the keys can be chosen freely without meeting those
  // of real types.
  bool add(std::uint32_t rttiDef, std::uint32_t size) { return table_->registerRecord(rttiDef, size, noFixup, noUndo); }
  // The dump takes its file name from the last part of the application path given below.
  std::filesystem::path dumpFile() const { return folder_ / "program.typesTable.txt"; }
  bool dump() { return table_->dump(folder_.c_str(), "/opt/game/program"); }

  std::unique_ptr<datacompile::RttiTable> table_ = std::make_unique<datacompile::RttiTable>();
  std::filesystem::path folder_;
};

TEST_F(RttiTableTest, OneRecordIsNeitherSortedNorDumped) {
  ASSERT_TRUE(add(7, 4));
  EXPECT_FALSE(dump());
  // With fewer than two records the dump returns before sorting, so the table stays open for
  // registration.
  EXPECT_FALSE(table_->sorted());
  EXPECT_FALSE(std::filesystem::exists(dumpFile()));
}

TEST_F(RttiTableTest, TwoRecordsInDescendingOrderEndAscendingAndAreDumped) {
  ASSERT_TRUE(add(0xB0000000u, 12));
  ASSERT_TRUE(add(0x20000001u, 8));
  // A name is optional and arrives separately from the record, found by its key. The other record
  // stays without one and gets an empty column in the dump.
  table_->registerName(0xB0000000u, typeid(sample::Lamp));
  ASSERT_TRUE(dump());
  // The larger key was registered first, so finding it second shows that the dump sorted the
  // records.
  EXPECT_EQ(table_->at(0)->rttiDef, 0x20000001u);
  EXPECT_EQ(table_->at(1)->rttiDef, 0xB0000000u);
  std::ifstream in(dumpFile());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "Table of types by rttiDef\n"
            "  (this file is autogenerated by application: /opt/game/program)\n"
            "\n"
            "rttiDef  | size     | name\n"
            "---------+----------+-------------------\n"
            "20000001 |        8 | \n"
            "B0000000 |       12 | sample::Lamp\n"
            "---------+----------+-------------------\n");
}

TEST_F(RttiTableTest, TheDumpRunsOnceEvenWhenItsFileCannotBeWritten) {
  ASSERT_TRUE(add(2, 4));
  ASSERT_TRUE(add(1, 4));
  // The folder doesn't exist, so the file can't be opened. The sorting is done all the same and
  // the one attempt is used up, which is why the next call fails although its folder is there.
  EXPECT_FALSE(table_->dump((folder_ / "missing").c_str(), "program"));
  EXPECT_TRUE(table_->sorted());
  EXPECT_FALSE(dump());
  EXPECT_FALSE(std::filesystem::exists(dumpFile()));
}

TEST_F(RttiTableTest, ATypeRegisteredTwiceHasTwoRecordsAndOneAnswer) {
  for (std::uint32_t key : {50u, 10u, 30u, 30u, 20u, 40u}) ASSERT_TRUE(add(key, 4));
  EXPECT_EQ(table_->count(), 6u);
  datacompile::RttiRecord* first = table_->find(30);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->rttiDef, 30u);
  // Which of the two records answers is left open, but it has to be the same one on repeated
  // calls.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table_->find(30), first);
  EXPECT_EQ(table_->at(2)->rttiDef, 30u);
  EXPECT_EQ(table_->at(3)->rttiDef, 30u);
}

TEST_F(RttiTableTest, MissesGiveNullWithoutAReport) {
  sample::ReportCapture capture;
  datacompile::RttiTable empty;
  EXPECT_EQ(empty.find(5), nullptr);
  for (std::uint32_t key = 1; key <= 9; ++key) ASSERT_TRUE(table_->registerRecord(key * 100, 4, noFixup, noUndo));
  table_->sort();
  // Keys below the first record, between two records and above the last.
  for (std::uint32_t key : {0u, 1u, 150u, 950u, 0xFFFFFFFFu}) EXPECT_EQ(table_->find(key), nullptr) << key;
  for (std::uint32_t key = 1; key <= 9; ++key) EXPECT_EQ(table_->find(key * 100)->rttiDef, key * 100);
  // A miss is an ordinary answer for the caller to deal with, unlike the failed registrations
  // below.
  EXPECT_TRUE(sample::ReportCapture::messages().empty());
}

TEST_F(RttiTableTest, RegistrationFailsCleanlyWhenFullOrSorted) {
  sample::ReportCapture capture;
  // Keys start at 1 and are all different, so it is the number of records that stops the next one
  // and not a duplicate.
  for (std::uint32_t i = 0; i < datacompile::kRttiTableCapacity; ++i) ASSERT_TRUE(add(i + 1, 4));
  EXPECT_FALSE(add(0x12345678u, 4));
  EXPECT_EQ(table_->count(), datacompile::kRttiTableCapacity);
  // Read before the second half, so it counts the report for the full table alone.
  EXPECT_EQ(sample::ReportCapture::messages().size(), 1u);

  datacompile::RttiTable other;
  ASSERT_TRUE(other.registerRecord(1, 4, noFixup, noUndo));
  other.sort();
  // Refused for being sorted, as there is plenty of room. A record added at the end now would
  // break the order that find relies on.
  EXPECT_FALSE(other.registerRecord(2, 4, noFixup, noUndo));
  EXPECT_EQ(other.find(2), nullptr);
}

TEST_F(RttiTableTest, PassHandlersAndInstanceCounts) {
  ASSERT_TRUE(add(9, 4));
  ASSERT_TRUE(add(3, 4));
  // The record is looked up by key. The handler is only stored and compared here.
  datacompile::RttiRecord* r = table_->registerHandler(9, handler, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->passHandler, &handler);
  EXPECT_EQ(r->passFlags, 1u);
  // Registering the same handler again gives the same record and leaves the flags at 1.
  EXPECT_EQ(table_->registerHandler(9, handler, 0), r);
  EXPECT_EQ(r->passFlags, 1u);
  // No type has key 4, and a handler doesn't create a record for it.
  EXPECT_EQ(table_->registerHandler(4, handler, 0), nullptr);
  r->countInstance();
  r->countInstance();
  EXPECT_EQ(r->instanceCount, 2u);
  table_->resetInstanceCounts();
  EXPECT_EQ(r->instanceCount, 0u);
  // Registration alone builds no chain of members, so there is no first field yet.
  EXPECT_EQ(r->firstField(), nullptr);
  EXPECT_FALSE(r->chainBuilt());
  // Key 9 was registered first but stands behind 3, so the table has been sorted by now. Indexes,
  // and pointers to records, are best taken after sorting.
  EXPECT_EQ(table_->indexOf(r), 1u);
  EXPECT_TRUE(table_->holds(r));
  // That would be index 6 in a table of two records.
  EXPECT_FALSE(table_->holds(r + 5));
}

// The process-wide table holds the types registered from static initialisers.
TEST_F(RttiTableTest, TheProcessTableIsDumpedIntoTheGivenFolder) {
  // Found by the hash of its name, without naming the type, to show that both ways lead to the
  // same record.
  datacompile::RttiRecord* r = datacompile::findRttiRecord(datacompile::makeRttiDef("cstl::RefObject"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->size, sizeof(cstl::RefObject));
  EXPECT_NE(datacompile::findRttiRecord(datacompile::rttiDefOf<sample::Lamp>()), nullptr);
  ASSERT_TRUE(datacompile::dumpTypesTable(folder_.c_str()));
  bool found = false;
  // The file is named after the running test program, so the test goes by the suffix.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    // The name is the last column, so the bar before it and the line break after it make sure that
    // the whole name matches and not a part of a longer one.
    found = entry.path().string().ends_with(".typesTable.txt") && text.str().find("| cstl::RefObject\n") != std::string::npos &&
            text.str().find("| sample::Lamp\n") != std::string::npos;
  }
  EXPECT_TRUE(found);
}

}  // namespace
