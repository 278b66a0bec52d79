/*
 * Checks the binary options file by writing the option registry out, reading it back into an
 * emptied registry and comparing the two, and by breaking single fields of a good file. The
 * registry is shared by the whole process, so the fixture creates one per test and fresh() swaps
 * in an empty one wherever a result must come from the file alone. Loading adds to what is already
 * registered, and groups and options are put at the front of their lists, so each round trip
 * reverses their order. Load and save answer 1 for success and 0 for refusal.
 */
#include "app/game/vels/options_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/game/gprj/config_file.h"
#include "app/vels/options.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives each test its own registry and temporary folder. Registry state carries over from one load
// to the next within a test unless fresh() is called in between.
class OptionsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vels::createRegistry());
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string,
    // and dir takes its value only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "veloptions-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    vels::destroyRegistry();
    std::filesystem::remove_all(dir);
  }
  // Destroys every group and option, so pointers taken from the registry earlier must not be used
  // after this call.
  static void fresh() {
    vels::destroyRegistry();
    ASSERT_TRUE(vels::createRegistry());
  }
  static Bytes fileBytes(const std::string& path) {
    // A file that can't be opened reads as no bytes, so a missing file fails a comparison and
    // doesn't stop the test.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static int load(const Bytes& bytes) {
    // Reads straight from the caller's vector, through the same readOptions path but without a
    // file.
    vels::MemoryOptionsSource source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return vels::readOptions(source, "test");
  }
  // Two groups: "Second" made last, so it comes first.
  static void fill() {
    ASSERT_TRUE(vels::addOptionGroup("First"));
    ASSERT_TRUE(vels::addOptionGroup("Second"));
    vels::addIntOption("First", "Count");
    vels::writeIntOption("First", "Count", -42);
    vels::addFloatOption("First", "Scale");
    vels::writeFloatOption("First", "Scale", 2.5f);
    vels::addStringOption("First", "Name", 64);
    vels::writeStringOption("First", "Name", "player one");
    vels::addBinaryOption("Second", "Blob", 8);
    // The length is passed because the data holds a zero byte, which would end it early as a C
    // string.
    vels::writeBinaryOption("Second", "Blob", "\x01\x00\x02", 3);
    vels::addVector2Option("Second", "Size");
    const std::uint32_t size[2] = {640, 480};
    vels::writeVector2Option("Second", "Size", size);
    vels::addVector3Option("Second", "Colour");
    const std::uint32_t colour[3] = {1, 2, 3};
    vels::writeVector3Option("Second", "Colour", colour);
    // Added without a type or value, to cover an option that has only a name.
    vels::addOption("Second", "Plain");
  }
  static std::vector<std::string> groupNames() {
    std::vector<std::string> names;
    // Follows the list from its head, so the result is list order and not the order of creation.
    for (vels::OPTION_GROUP* g = vels::registry()->groups; g; g = g->next) names.push_back(g->name);
    return names;
  }

  std::string dir;
};

TEST_F(OptionsFileTest, AHeaderOnlyFileIsByteExact) {
  // With no groups the file is 26 bytes. An empty header text still counts its closing zero, so
  // the length at offset 8 is 1 and not 0. The group count at offset 18 is 0.
  const Bytes expected = {'C', 'L', 'E', 'V', 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes bytes;
  ASSERT_TRUE(vels::writeOptions(&bytes));
  EXPECT_EQ(bytes, expected);
  std::string path = dir + "/config.vel";
  EXPECT_EQ(vels::saveOptionsFile(path.c_str()), 1);
  EXPECT_EQ(fileBytes(path), expected);
  // The save goes through a neighbouring ".tmp" file, which must be gone once it succeeds.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_EQ(vels::loadOptionsFile(path.c_str()), 1);
}

TEST_F(OptionsFileTest, ARoundTripKeepsValuesAndReversesListOrder) {
  fill();
  std::strcpy(vels::registry()->header1, "made by");
  std::string path = dir + "/config.vel";
  ASSERT_EQ(vels::saveOptionsFile(path.c_str()), 1);
  fresh();
  ASSERT_EQ(vels::loadOptionsFile(path.c_str()), 1);

  // fill() left "Second" at the head, so it was saved and loaded first; "First" was then put in
  // front of it.
  EXPECT_EQ(groupNames(), (std::vector<std::string>{"First", "Second"}));
  EXPECT_STREQ(vels::registry()->header1, "made by");
  std::int32_t count = 0;
  EXPECT_EQ(vels::getIntOption("First", "Count", &count), 1);
  EXPECT_EQ(count, -42);
  float scale = 0;
  EXPECT_EQ(vels::getFloatOption("First", "Scale", &scale), 1);
  EXPECT_EQ(scale, 2.5f);
  char name[64] = {};
  EXPECT_EQ(vels::getStringOption("First", "Name", name, sizeof name), 1);
  EXPECT_STREQ(name, "player one");
  char blob[8] = {};
  // Carries the buffer's capacity, 8, into the call and the stored size, 3, out of it.
  std::uint32_t blobSize = sizeof blob;
  EXPECT_EQ(vels::getBinaryOption("Second", "Blob", blob, &blobSize), 1);
  EXPECT_EQ(std::string(blob, blobSize), std::string("\x01\x00\x02", 3));
  std::uint32_t size[2] = {}, colour[3] = {};
  EXPECT_EQ(vels::getVector2Option("Second", "Size", size), 1);
  EXPECT_EQ(size[1], 480u);
  EXPECT_EQ(vels::getVector3Option("Second", "Colour", colour), 1);
  EXPECT_EQ(colour[2], 3u);

  // Options come back in reverse order, with their lengths, and are no longer never-written.
  vels::OPTION_GROUP* first = vels::findOptionGroup("First");
  std::vector<std::string> order;
  for (velsOPTION* o = first->first; o; o = o->next) {
    order.push_back(o->name);
    EXPECT_EQ(o->flags & vels::kNeverWritten, 0) << o->name;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Count", "Scale", "Name"}));
  velsOPTION* text = vels::findOption(first, "Name", false);
  // The maximum length is saved along with the value. The length is 11 because the 10 characters
  // of "player one" are stored with their zero.
  EXPECT_EQ(text->maxLength, 64);
  EXPECT_EQ(text->length, 11);
  EXPECT_EQ(vels::findOption(vels::findOptionGroup("Second"), "Plain", false)->type, vels::kUntyped);

  // The reloaded registry saves to the same groups again.
  Bytes once, twice;
  ASSERT_TRUE(vels::writeOptions(&once));
  fresh();
  ASSERT_EQ(load(once), 1);
  ASSERT_TRUE(vels::writeOptions(&twice));
  fresh();
  ASSERT_EQ(load(twice), 1);
  Bytes thrice;
  ASSERT_TRUE(vels::writeOptions(&thrice));
  // Compared with the first save and not the second: one load reverses the lists, two loads
  // restore them.
  EXPECT_EQ(thrice, once);
}

TEST_F(OptionsFileTest, RegisteredOptionsKeepTheirTypeAndFlags) {
  ASSERT_TRUE(vels::addOptionGroup("G"));
  vels::addIntOption("G", "Speed");
  vels::writeIntOption("G", "Speed", 7);
  Bytes bytes;
  ASSERT_TRUE(vels::writeOptions(&bytes));

  fresh();
  ASSERT_TRUE(vels::addOptionGroup("G"));
  vels::addFloatOption("G", "Speed");
  vels::writeFloatOption("G", "Speed", 1.5f);
  // The file holds an int under this name. The mismatch neither fails the load nor touches the
  // float, which was already written.
  EXPECT_EQ(load(bytes), 1);
  float speed = 0;
  EXPECT_EQ(vels::getFloatOption("G", "Speed", &speed), 1);
  EXPECT_EQ(speed, 1.5f);

  // A never-written option takes the loaded value and stays never-written,
  // so a default set later replaces it.
  fresh();
  ASSERT_TRUE(vels::addOptionGroup("G"));
  velsOPTION* o = vels::addIntOption("G", "Speed");
  EXPECT_EQ(load(bytes), 1);
  std::int32_t value = 0;
  EXPECT_EQ(vels::getIntOption("G", "Speed", &value), 1);
  EXPECT_EQ(value, 7);
  // The returned pointer is still good here because nothing has replaced the registry since the
  // option was added.
  EXPECT_NE(o->flags & vels::kNeverWritten, 0);
  vels::setOptionDefault(o, std::int32_t{3});
  EXPECT_EQ(vels::getIntOption("G", "Speed", &value), 1);
  EXPECT_EQ(value, 3);
}

// A saved file with one group of one option of each kind of field, for the
// malformed cases to break.
Bytes sample() {
  // Replaces the current registry on entry and leaves an empty one behind, so the caller can load
  // the returned bytes at once.
  vels::destroyRegistry();
  vels::createRegistry();
  vels::addOptionGroup("Grp");
  vels::addStringOption("Grp", "Text", 16);
  vels::writeStringOption("Grp", "Text", "abc");
  // Left unwritten; it still gets a record with its type and length, which the malformed cases
  // change.
  vels::addVector2Option("Grp", "Vec");
  Bytes bytes;
  vels::writeOptions(&bytes);
  vels::destroyRegistry();
  vels::createRegistry();
  return bytes;
}

// Offsets in sample(): header 26 bytes; group at 26: tag, name length 4 at
// 30, "Grp\0" at 34, count at 38, extra at 42; the first option ("Vec", made
// last) at 46: tag, length at 50, name at 54, type at 58, L at 60.
void put32(Bytes* b, std::size_t at, std::uint32_t v) { std::memcpy(b->data() + at, &v, 4); }
// memcpy because the offsets need not be aligned: put32 is used at 18 and 50. The bytes land in
// the machine's own order, which has to be the file's little-endian one.
void put16(Bytes* b, std::size_t at, std::uint16_t v) { std::memcpy(b->data() + at, &v, 2); }

TEST_F(OptionsFileTest, MalformedFilesAreRefusedKeepingWhatWasRead) {
  const Bytes good = sample();
  // The untouched sample must load, or the refusals below would prove nothing.
  ASSERT_EQ(load(good), 1);
  // Pins the offsets used below: 58 is the type of the first option, so "Vec" does come before
  // "Text".
  ASSERT_EQ(good[58], vels::kVector2);
  fresh();
  // Each case breaks one field. Offsets from the end reach the "Text" record: its length at 14 and
  // its maximum length at 12 before the end, then "abc" with its zero ending 5 before it. A
  // maximum of 2 is below the stored length of 4. A two-part vector holds 8 bytes, so 7 and 12 are
  // both wrong. Extra bytes of 0xFFFFFFFF from offset 46 would wrap to 45 in 32-bit arithmetic.
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*mutate)(Bytes*);
    bool groupKept;  // the group record was read before the fault
  } cases[] = {
      {"first tag", [](Bytes* b) { (*b)[0] = 'X'; }, false},
      {"header text of length 0", [](Bytes* b) { put32(b, 8, 0); }, false},
      {"header text longer than 256", [](Bytes* b) { put32(b, 8, 257); }, false},
      {"group tag", [](Bytes* b) { (*b)[26] = 'c'; }, false},
      {"group name of length 0", [](Bytes* b) { put32(b, 30, 0); }, false},
      {"group name without its zero", [](Bytes* b) { (*b)[37] = 'x'; }, false},
      {"group extra bytes past the end", [](Bytes* b) { put32(b, 42, 0xFFFFFFFFu); }, true},
      {"more groups than the file holds", [](Bytes* b) { put32(b, 18, 2); }, true},
      {"option name longer than 256", [](Bytes* b) { put32(b, 50, 300); }, true},
      {"type above 6", [](Bytes* b) { put16(b, 58, 7); }, true},
      {"vector of 7 bytes", [](Bytes* b) { put16(b, 60, 7); }, true},
      {"vector of 12 bytes", [](Bytes* b) { put16(b, 60, 12); }, true},
      {"string without its terminator", [](Bytes* b) { b->at(b->size() - 5) = 'x'; }, true},
      {"string longer than the file", [](Bytes* b) { put16(b, b->size() - 14, 0xFFFF); }, true},
      {"string above its maximum length", [](Bytes* b) { put16(b, b->size() - 12, 2); }, true},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.mutate(&bytes);
    EXPECT_EQ(load(bytes), 0) << c.what;
    EXPECT_EQ(vels::findOptionGroup("Grp") != nullptr, c.groupKept) << c.what;
    // A wrong tag in the file must not reach the registry's own tag, since saving depends on it.
    EXPECT_EQ(std::memcmp(vels::registry()->tag, "CLEV", 4), 0) << c.what;
    // Drops a kept "Grp", which would otherwise make the next case look as if its group had been
    // read.
    fresh();
  }
  // Every truncation fails without reading past the end.
  for (std::size_t n = 0; n < good.size(); ++n) {
    // Exactly n bytes in their own vector, so a read beyond them leaves the vector. The full
    // length is left out because it loads; at n = 0 the source gets no bytes at all.
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(load(cut), 0) << n;
    fresh();
  }
}

TEST_F(OptionsFileTest, AFailedSaveKeepsTheOldFile) {
  std::string path = dir + "/config.vel";
  std::ofstream(path) << "old";
  // A folder under the temporary name keeps that file from being opened, so the save fails before
  // it can replace the old one.
  std::filesystem::create_directory(path + ".tmp");
  EXPECT_EQ(vels::saveOptionsFile(path.c_str()), 0);
  EXPECT_EQ(fileBytes(path), (Bytes{'o', 'l', 'd'}));
  // The failed save must not remove something it did not create.
  EXPECT_TRUE(std::filesystem::is_directory(path + ".tmp"));

  EXPECT_EQ(vels::saveOptionsFile(nullptr), 0);
  EXPECT_EQ(vels::saveOptionsFile((dir + "/none/config.vel").c_str()), 0);
  EXPECT_EQ(vels::loadOptionsFile((dir + "/none/config.vel").c_str()), 0);
  // Without its tag the registry is refused, and no file is created for it.
  std::memset(vels::registry()->tag, 0, 4);
  EXPECT_EQ(vels::saveOptionsFile((dir + "/other.vel").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/other.vel"));
}

TEST_F(OptionsFileTest, TheConfigFileLivesInTheFolderOrNowhere) {
  ASSERT_TRUE(vels::addOptionGroup("G"));
  gprj::saveConfigFile(dir.c_str());
  EXPECT_TRUE(std::filesystem::exists(dir + "/config.vel"));
  // Empties the registry so that "G" can only come back from the disk.
  fresh();
  EXPECT_TRUE(gprj::loadConfigFile(dir.c_str()));
  EXPECT_NE(vels::findOptionGroup("G"), nullptr);

  // The folder path has PATH_MAX - 11 characters and "/config.vel" adds 11, which makes PATH_MAX
  // without the closing zero: one byte more than a buffer of that size can hold.
  std::string deep = dir + "/" + std::string(PATH_MAX - 12 - dir.size(), 'd');
  gprj::saveConfigFile(deep.c_str());
  // Loading answers true even though no file can be read from such a path, and likewise for an
  // empty folder name.
  EXPECT_TRUE(gprj::loadConfigFile(deep.c_str()));
  EXPECT_TRUE(gprj::loadConfigFile(""));
  // Still just the config.vel from the first save: the too-long path left nothing behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

}  // namespace
