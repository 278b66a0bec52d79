/*
 * Exercises named options: adding, reading, writing, defaults, callbacks and held references. An
 * option lives in a group, a null group name means the default group, and names match without
 * regard to case. Reads and writes answer 1 on success and 0 when they refuse, in which case the
 * stored value stays as it was. The options live in one global registry, which the fixture creates
 * before each test and destroys after it.
 */
#include "app/vels/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vels::createRegistry()); }
  void TearDown() override { vels::destroyRegistry(); }
};

TEST_F(OptionsTest, DefaultsDoNotOverwriteALoadedValue) {
  velsOPTION* o = vels::addIntOption(nullptr, "FixedTime");
  ASSERT_NE(o, nullptr);
  vels::setOptionDefault(o, 0);
  // Starts at -1, so the 0 read below must have come from the default.
  std::int32_t v = -1;
  EXPECT_EQ(vels::getIntOption(nullptr, "fixedtime", &v), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(vels::writeIntOption(nullptr, "FixedTime", 16), 1);
  // Adding the option again finds the same one, as o shows below. The new default is recorded in
  // intDefault, but the written 16 stays the value.
  vels::setOptionDefault(vels::addIntOption(nullptr, "FixedTime"), 5);
  EXPECT_EQ(vels::getIntOption(nullptr, "FixedTime", &v), 1);
  EXPECT_EQ(v, 16);
  EXPECT_EQ(o->intDefault, 5);
  EXPECT_TRUE(o->flags & vels::kHasIntDefault);
}

TEST_F(OptionsTest, GroupsAndFallbackToTheDefaultGroup) {
  EXPECT_EQ(vels::addOptionGroup(nullptr), 0);
  EXPECT_EQ(vels::addOptionGroup("RHW"), 1);
  EXPECT_EQ(vels::addOptionGroup("rhw"), 1);
  EXPECT_NE(vels::addIntOption("RHW", "Shadows"), nullptr);
  // Adding does not create a group, so an unknown group name gives null. Reading is more lenient:
  // below, Level is found in the default group although Missing is asked.
  EXPECT_EQ(vels::addIntOption("Missing", "X"), nullptr);
  vels::addIntOption(nullptr, "Level");
  vels::writeIntOption(nullptr, "Level", 3);
  std::int32_t v = 0;
  EXPECT_EQ(vels::getIntOption("Missing", "Level", &v), 1);
  EXPECT_EQ(v, 3);
  vels::removeOption("Missing", "Level");  // a missing named group changes nothing
  EXPECT_EQ(vels::getIntOption(nullptr, "Level", &v), 1);
  vels::removeOption(nullptr, "Level");
  EXPECT_EQ(vels::getIntOption(nullptr, "Level", &v), 0);
}

TEST_F(OptionsTest, StringsAreCutToTheBuffer) {
  velsOPTION* o = vels::addStringOption(nullptr, "DefaultLanguage", 64);
  vels::setOptionDefault(o, "English");
  // Five bytes hold four characters and the terminator, so English comes back as Engl, and the
  // read still counts as a success.
  char small[5];
  EXPECT_EQ(vels::getStringOption(nullptr, "DefaultLanguage", small, sizeof small), 1);
  EXPECT_STREQ(small, "Engl");
  char big[32];
  vels::getStringOption(nullptr, "DefaultLanguage", big, sizeof big);
  EXPECT_STREQ(big, "English");
  EXPECT_EQ(vels::writeStringOption(nullptr, "DefaultLanguage", nullptr), 1);
  vels::getStringOption(nullptr, "DefaultLanguage", big, sizeof big);
  EXPECT_STREQ(big, "");
}

TEST_F(OptionsTest, TypeMismatchChangesNothing) {
  vels::addIntOption(nullptr, "Count");
  vels::writeIntOption(nullptr, "Count", 7);
  EXPECT_EQ(vels::writeStringOption(nullptr, "Count", "seven"), 0);
  float f = 0;
  EXPECT_EQ(vels::getFloatOption(nullptr, "Count", &f), 0);
  std::int32_t v = 0;
  vels::getIntOption(nullptr, "Count", &v);
  EXPECT_EQ(v, 7);
}

// Every reader checks the type: an integer read of a string option used to
// hand out part of its heap pointer.
TEST_F(OptionsTest, EveryReaderRefusesAnotherType) {
  vels::setOptionDefault(vels::addStringOption(nullptr, "S", 16), "text");
  vels::addFloatOption(nullptr, "F");
  vels::addBinaryOption(nullptr, "B", 4);
  vels::addVector2Option(nullptr, "V");
  vels::addOption(nullptr, "U");
  for (const char* name : {"S", "F", "B", "V", "U"}) {
    std::int32_t v = 12345;
    EXPECT_EQ(vels::getIntOption(nullptr, name, &v), 0) << name;
    EXPECT_EQ(v, 12345) << name;
  }
}

// Strings follow one length rule whichever way they arrive: counted with the
// terminator, within the maximum length when one is set and within 16 bits,
// refused whole otherwise.
TEST_F(OptionsTest, StringLengthsFollowOneRule) {
  const std::string huge(70000, 'h');
  const struct {
    // The stored length includes the terminator. With a limit of 8, 7 characters need 8 and fit,
    // while 8 need 9 and do not. A limit of 0 leaves only the 16 bits: 65534 + 1 = 65535 fits,
    // whereas 70001 would wrap to 4465.
    std::uint16_t maxLength;
    std::size_t textLength;
    bool stored;
  } cases[] = {
      {8, 7, true}, {8, 8, false}, {0, 1000, true}, {0, 65534, true}, {0, 65535, false}, {0, 70000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxLength) + " / " + std::to_string(c.textLength));
    const std::string text = huge.substr(0, c.textLength);
    velsOPTION* d = vels::addStringOption(nullptr, "ByDefault", c.maxLength);
    vels::setOptionDefault(d, text.c_str());
    EXPECT_EQ(d->value.p != nullptr, c.stored);
    EXPECT_EQ(d->length, c.stored ? c.textLength + 1 : 0u);
    vels::addStringOption(nullptr, "ByWrite", c.maxLength);
    EXPECT_EQ(vels::writeStringOption(nullptr, "ByWrite", "old"), 1);
    EXPECT_EQ(vels::writeStringOption(nullptr, "ByWrite", text.c_str()), c.stored ? 1 : 0);
    // Has room for the terminator too. After a refused write the short old text is followed by
    // leftover question marks, so the comparison uses c_str(), which ends at the terminator.
    std::string back(c.textLength + 1, '?');
    vels::getStringOption(nullptr, "ByWrite", back.data(), static_cast<std::uint32_t>(back.size()));
    EXPECT_STREQ(back.c_str(), c.stored ? text.c_str() : "old");
    vels::removeOption(nullptr, "ByDefault");
    vels::removeOption(nullptr, "ByWrite");
  }
}

TEST_F(OptionsTest, ChangingTheTypeDropsTheOldValue) {
  velsOPTION* o = vels::addStringOption(nullptr, "Mode", 16);
  vels::writeStringOption(nullptr, "Mode", "fast");
  ASSERT_NE(o->value.p, nullptr);
  EXPECT_EQ(vels::addIntOption(nullptr, "Mode"), o);
  // The text is dropped as the type changes, so the integer read below gives 0 and not a part of
  // the old pointer.
  EXPECT_EQ(o->value.p, nullptr);
  std::int32_t v = -1;
  EXPECT_EQ(vels::getIntOption(nullptr, "Mode", &v), 1);
  EXPECT_EQ(v, 0);
  // Back to a string: nothing stale is freed or read.
  vels::addOption(nullptr, "Mode");
  EXPECT_EQ(o->value.p, nullptr);
}

TEST_F(OptionsTest, BinaryVectorsAndIndex) {
  vels::addBinaryOption(nullptr, "Blob", 4);
  const unsigned char data[6] = {1, 2, 3, 4, 5, 6};
  // Six bytes are offered to an option of four: the write succeeds and keeps the first four.
  EXPECT_EQ(vels::writeBinaryOption(nullptr, "Blob", data, 6), 1);
  unsigned char out[8] = {};
  // Goes in as the room in out, 8, and comes back as the number of bytes stored, 4.
  std::uint32_t size = sizeof out;
  EXPECT_EQ(vels::getBinaryOption(nullptr, "Blob", out, &size), 1);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(vels::writeBinaryOption(nullptr, "Blob", nullptr, 2), 0);

  vels::addVector3Option(nullptr, "Pos");
  const std::uint32_t xyz[3] = {1, 2, 3};
  EXPECT_EQ(vels::writeVector3Option(nullptr, "Pos", xyz), 1);
  std::uint32_t back[3] = {};
  EXPECT_EQ(vels::getVector3Option(nullptr, "Pos", back), 1);
  EXPECT_EQ(back[2], 3u);

  std::uint16_t type = 0;
  // Index 0 is the option added last, Pos and not Blob; an index outside the group gives null.
  velsOPTION* last = vels::getOptionByIndex(nullptr, 0, &type);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->name, "Pos");
  EXPECT_EQ(type, vels::kVector3);
  EXPECT_EQ(vels::getOptionByIndex(nullptr, -1, &type), nullptr);
  EXPECT_EQ(vels::getOptionByIndex(nullptr, 9, &type), nullptr);
}

std::uint32_t gCodes[8];
// Counts calls by code, so a code must be below 8. Returning 1 for kAboutToRead claims the read,
// and the caller's variable is then left as it was.
std::uint32_t recordCode(velsOPTION*, std::uint32_t code, const void*) {
  ++gCodes[code];
  return code == vels::kAboutToRead ? 1 : 0;
}

TEST_F(OptionsTest, CallbackCodes) {
  std::memset(gCodes, 0, sizeof gCodes);
  velsOPTION* o = vels::addFloatOption(nullptr, "Volume");
  vels::setOptionCallback(o, 0, 1, 2, recordCode);
  EXPECT_EQ(gCodes[vels::kAttached], 1u);
  EXPECT_EQ(gCodes[vels::kWritten], 0u);  // never written yet
  vels::writeFloatOption(nullptr, "Volume", 0.5f);
  EXPECT_EQ(gCodes[vels::kWritten], 1u);
  float f = -1.0f;
  vels::getFloatOption(nullptr, "Volume", &f);
  EXPECT_EQ(gCodes[vels::kAboutToRead], 1u);
  EXPECT_EQ(f, -1.0f);  // the callback claimed the read
  EXPECT_EQ(vels::callOptionCallback(nullptr, "Volume", vels::kAboutToSave, nullptr), 0u);
  EXPECT_EQ(gCodes[vels::kAboutToSave], 1u);
}

TEST_F(OptionsTest, HeldReferenceFollowsOptionsThatComeAndGo) {
  // The reference finds its option anew as groups and options change, so it can be made before
  // either exists.
  vels::OptionRef ref("Car", "Gear");
  std::int32_t v = 0;
  EXPECT_EQ(vels::readIntOption(ref.get(), &v), 0);  // missing yet
  vels::addIntOption(nullptr, "Gear");
  vels::writeIntOption(nullptr, "Gear", 2);
  EXPECT_EQ(vels::readIntOption(ref.get(), &v), 1);  // a missing group falls back to the default one
  EXPECT_EQ(v, 2);
  vels::addOptionGroup("Car");
  EXPECT_EQ(ref.get(), nullptr);  // the named group now holds the lookup
  vels::addIntOption("Car", "Gear");
  vels::writeIntOption("Car", "Gear", 4);
  EXPECT_EQ(vels::readIntOption(ref.get(), &v), 1);
  EXPECT_EQ(v, 4);
  const float f = 1.5f;
  ASSERT_TRUE(vels::setLoadedValue(ref.get(), vels::kFloat, sizeof f, 0, 0, &f));  // another type is refused as by name
  EXPECT_EQ(vels::readIntOption(ref.get(), &v), 0);
  vels::removeOption("Car", "Gear");
  // Gear still exists in the default group, but the group Car exists too, so there is no fallback.
  EXPECT_EQ(ref.get(), nullptr);
  vels::destroyRegistry();
  EXPECT_EQ(ref.get(), nullptr);
  // Puts a registry back for TearDown to destroy.
  ASSERT_TRUE(vels::createRegistry());
}

}  // namespace
