#include "app/vel/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> tokens(const vel::COMMAND_LINE& cmd, bool unquoted = false) {
  std::vector<std::string> out;
  for (int i = 0; i < cmd.GetCount(); ++i) out.push_back(cmd.GetArg(i, unquoted));
  return out;
}

TEST(CommandLineTest, Tokens) {
  struct Case {
    const char* text;
    std::vector<std::string> raw;
    std::vector<std::string> unquoted;
  };
  const Case cases[] = {
      {"Set   FixedTime  16", {"Set", "FixedTime", "16"}, {"Set", "FixedTime", "16"}},
      {"\tSet\tFixedTime\r\n16\n", {"Set", "FixedTime", "16"}, {"Set", "FixedTime", "16"}},
      {"Dir \"my folder\" x", {"Dir", "\"my folder\"", "x"}, {"Dir", "my folder", "x"}},
      {"a \"", {"a", "\""}, {"a", "\""}},
      {"a \"\"", {"a", "\"\""}, {"a", ""}},
      {"a\"b c\" d", {"a\"b", "c\"", "d"}, {"a\"b", "c\"", "d"}},
      {"\"x y\"z w", {"\"x y\"z", "w"}, {"\"x y\"z", "w"}},
      {"\"open to the end", {"\"open to the end"}, {"\"open to the end"}},
      {"", {}, {}},
      {"   ", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vel::COMMAND_LINE cmd(c.text);
    EXPECT_TRUE(cmd.HasText());
    EXPECT_EQ(tokens(cmd), c.raw);
    EXPECT_EQ(tokens(cmd, true), c.unquoted);
    EXPECT_EQ(cmd.GetArg(cmd.GetCount()), nullptr);
    EXPECT_EQ(cmd.GetArg(-1), nullptr);
  }
}

TEST(CommandLineTest, OtherSeparatorKeepsBlanks) {
  vel::COMMAND_LINE cmd("a b,c,,d", ',');
  EXPECT_EQ(tokens(cmd), (std::vector<std::string>{"a b", "c", "d"}));
}

TEST(CommandLineTest, FindArgIgnoresCase) {
  vel::COMMAND_LINE cmd("game.exe -DEV -ini \"C:/my cfg\" -map");
  EXPECT_EQ(cmd.FindArg("-dev"), 1);
  EXPECT_EQ(cmd.FindArg("-de"), -1);
  EXPECT_EQ(cmd.FindArg(""), -1);
  EXPECT_EQ(cmd.FindArg(nullptr), -1);
  int index = 0;
  bool atEnd = true;
  EXPECT_STREQ(cmd.FindNextArg("-INI", &index, &atEnd), "C:/my cfg");
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(cmd.FindNextArg("-map", &index, &atEnd), nullptr);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(cmd.FindNextArg("-lang", &index, &atEnd), nullptr);
  EXPECT_FALSE(atEnd);
}

TEST(CommandLineTest, FromAnArgumentArray) {
  const char* argv[] = {"game", "-dev", nullptr, "\"quoted arg\"", "-map"};
  vel::COMMAND_LINE cmd(5, argv, 1);
  EXPECT_EQ(tokens(cmd), (std::vector<std::string>{"-dev", "\"quoted arg\"", "-map"}));
  EXPECT_STREQ(cmd.GetArg(1, true), "quoted arg");
  vel::COMMAND_LINE none(1, argv, 1);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST(CommandLineTest, ParseReplacesAndClearEmpties) {
  vel::COMMAND_LINE cmd("a b c");
  cmd.Parse("d");
  EXPECT_EQ(tokens(cmd), (std::vector<std::string>{"d"}));
  cmd.Parse(nullptr);
  EXPECT_FALSE(cmd.HasText());
  EXPECT_EQ(cmd.GetCount(), 0);
  cmd.Parse("x y");
  cmd.Clear();
  EXPECT_EQ(cmd.GetCount(), 0);
  EXPECT_EQ(cmd.GetArg(0), nullptr);
}

}  // namespace
