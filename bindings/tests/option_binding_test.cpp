/*
 * Drives the option bindings from Lua and compares the answers as text, looking into the option
 * registry from C++ where a script can't show the state. Options live in that registry, not in the
 * script state, so the fixture creates it before the state starts and destroys it only after the
 * base teardown. Tests write options by script and read them back along two paths: directly by
 * name, and through a handle from getOption that goes to OptionHelper.
 */
#include "app/vels/options.h"
#include "bindings/root.h"
#include "script/tests/script_fixture.h"

namespace {

class OptionBindingTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(vels::createRegistry());
    start();
    orn::luawrap::registerAll(L());
  }
  void TearDown() override {
    ScriptTest::TearDown();
    vels::destroyRegistry();
  }
};

TEST_F(OptionBindingTest, MissingOptionsReadTheirStandIns) {
  struct Case {
    const char* expression;
    const char* value;
  };
  const Case cases[] = {
      {"vels.ConfigHelper.getOptionIntValue('Missing')", "4294967296"},
      {"vels.ConfigHelper.getOptionFloatValue('Missing')", "-1"},
      {"vels.ConfigHelper.getOptionStringValue('Missing')", "nil"},
      {"vels.ConfigHelper.getOption('Missing')", "nil"},
      {"vels.OptionHelper.isInt(nil)", "false"},
      {"vels.OptionHelper.isString(nil)", "false"},
      {"vels.OptionHelper.getFloatValue(nil)", "-1"},
      {"vels.OptionHelper.getIntValue(nil)", "4294967296"},
      {"vels.OptionHelper.getStringValue(nil)", "nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
  // Reading creates nothing.
  EXPECT_EQ(vels::findOption(nullptr, "Missing", false), nullptr);
}

TEST_F(OptionBindingTest, WritesCreateOptionsOfTheirType) {
  ASSERT_TRUE(run("local c = vels.ConfigHelper "
                  "c.writeStringOption('Player', 'Ann') c.writeIntOption('Laps', 3.9) c.writeFloatOption('Gamma', 1.25) "
                  "c.writeIntOption('Minus', -1)"));
  EXPECT_EQ(eval("vels.OptionHelper.isString(vels.ConfigHelper.getOption('Player'))"), "true");
  EXPECT_EQ(eval("vels.OptionHelper.isInt(vels.ConfigHelper.getOption('Player'))"), "false");
  // Written as 'Player' and asked for as 'player': the lookup ignores letter case.
  EXPECT_EQ(eval("vels.ConfigHelper.getOptionStringValue('player')"), "Ann");
  EXPECT_EQ(eval("vels.OptionHelper.getStringValue(vels.ConfigHelper.getOption('Player'))"), "Ann");
  // The fraction of 3.9 is cut off, not rounded.
  EXPECT_EQ(eval("vels.ConfigHelper.getOptionIntValue('Laps')"), "3");
  EXPECT_EQ(eval("vels.OptionHelper.isFloat(vels.ConfigHelper.getOption('Gamma'))"), "true");
  EXPECT_EQ(eval("vels.ConfigHelper.getOptionFloatValue('Gamma')"), "1.25");
  // Unsigned through single precision.
  EXPECT_EQ(eval("vels.ConfigHelper.getOptionIntValue('Minus')"), "4294967296");
  velsOPTION* player = vels::findOption(nullptr, "Player", false);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->maxLength, 256);
  EXPECT_EQ(player->flags & vels::kNeverWritten, 0);
}

TEST_F(OptionBindingTest, AWriteOfAnotherTypeLeavesTheOptionAsItWas) {
  // run succeeds although the second write has no effect: a mismatch of type is passed over
  // without a script error, and the type of the first write stays.
  ASSERT_TRUE(run("vels.ConfigHelper.writeStringOption('Name', 'kept') vels.ConfigHelper.writeIntOption('Name', 7)"));
  EXPECT_EQ(eval("vels.ConfigHelper.getOptionStringValue('Name')"), "kept");
  ASSERT_TRUE(run("vels.ConfigHelper.writeIntOption('Count', 7) vels.ConfigHelper.writeStringOption('Count', 'x')"));
  EXPECT_EQ(eval("vels.ConfigHelper.getOptionIntValue('Count')"), "7");
  // An integer's bits are no text to read through.
  EXPECT_EQ(eval("vels.ConfigHelper.getOptionStringValue('Count')"), "nil");
  EXPECT_EQ(eval("vels.OptionHelper.getStringValue(vels.ConfigHelper.getOption('Count'))"), "nil");
}

TEST_F(OptionBindingTest, AStoredTextWithoutItsZeroEndsAtItsLength) {
  velsOPTION* option = vels::addStringOption(nullptr, "Loaded", 0);
  ASSERT_NE(option, nullptr);
  // The length 3 counts the letters alone, not the literal's closing zero, so the getter has to
  // stop by the stored length.
  ASSERT_TRUE(vels::setLoadedValue(option, vels::kString, 3, 0, 0, "abc"));
  EXPECT_EQ(eval("vels.ConfigHelper.getOptionStringValue('Loaded')"), "abc");
}

// In the last check pcall answers false because isInt raised an error; an isInt that merely
// returned false would show as "true" there.
TEST_F(OptionBindingTest, TheRecordClassStandsAtTheTopBesideCrt) {
  EXPECT_EQ(eval("type(velsOPTION) .. ' ' .. type(crt)"), "table table");
  ASSERT_TRUE(run("vels.ConfigHelper.writeIntOption('Laps', 1)"));
  EXPECT_EQ(eval("getmetatable(vels.ConfigHelper.getOption('Laps')) == velsOPTION"), "true");
  // A handle of another class is no option.
  EXPECT_EQ(eval("pcall(vels.OptionHelper.isInt, math.Vector2.new_local())"), "false");
}

}  // namespace
