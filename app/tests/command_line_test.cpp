/*
 * Checks how a text or an argument array is split into tokens, how switches and their values are
 * found, and how the tokens are copied back into an array. The helper reads a line's tokens
 * through GetArg, either as written or without their enclosing quotes, so one table covers both
 * forms.
 */
#include "app/vel/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> tokens(const vel::COMMAND_LINE& c, bool unquoted = false) {
  std::vector<std::string> out;
  for (int i = 0; i < c.Count(); ++i) out.emplace_back(c.GetArg(i, unquoted));
  return out;
}

TEST(CommandLineTest, TokenizerTable) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
    std::vector<std::string> unquoted;
    char separator = ' ';
    char quote = '"';
  };
  // A quote counts only at the start of a token, so x"y is plain text, and one that is never
  // closed takes the rest of the text. Quotes come off only when they enclose the whole token:
  // "ab"cd keeps them. Separators in a row make no empty tokens, and with a comma as separator a
  // blank is ordinary text.
  const Case cases[] = {
      {"Set   FixedTime    16", {"Set", "FixedTime", "16"}, {"Set", "FixedTime", "16"}},
      {"Map \"two words\"", {"Map", "\"two words\""}, {"Map", "two words"}},
      {"a \" b", {"a", "\" b"}, {"a", "\" b"}},
      {"\"", {"\""}, {"\""}},
      {"x\"y z", {"x\"y", "z"}, {"x\"y", "z"}},
      {"\"ab\"cd e", {"\"ab\"cd", "e"}, {"\"ab\"cd", "e"}},
      {"\t\ta\t\t\tb\t", {"a", "b"}, {"a", "b"}},
      {"", {}, {}},
      {" \t \t \t \t ", {}, {}},
      {"a,b,,'c,d',e f", {"a", "b", "'c,d'", "e f"}, {"a", "b", "c,d", "e f"}, ',', '\''},
      {"x 'y z' \"u v\"", {"x", "'y z'", "\"u", "v\""}, {"x", "y z", "\"u", "v\""}, ' ', '\''},
      {"k=|v=w|=z", {"k", "|v=w|", "z"}, {"k", "v=w", "z"}, '=', '|'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vel::COMMAND_LINE line(c.text, c.separator, c.quote);
    EXPECT_EQ(tokens(line), c.tokens);
    EXPECT_EQ(tokens(line, true), c.unquoted);
  }
  vel::COMMAND_LINE empty("");
  EXPECT_EQ(empty.GetArg(0), nullptr);
  EXPECT_EQ(empty.GetArg(-1), nullptr);
}

TEST(CommandLineTest, FindArgAndFindNextArg) {
  vel::COMMAND_LINE line("game -DEV -ini \"my folder\" -map");
  EXPECT_EQ(line.FindArg("-dev"), 1);
  EXPECT_EQ(line.FindArg(""), -1);
  EXPECT_EQ(line.FindArg(nullptr), -1);
  std::int32_t index = -1;
  bool atEnd = true;
  EXPECT_STREQ(line.FindNextArg("-ini", &index, &atEnd), "my folder");
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(line.FindNextArg("-map", nullptr, &atEnd), nullptr);
  // `atEnd` tells the two null results apart: true means the switch is there but last, false that
  // it was not found.
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(line.FindNextArg("-lang", nullptr, &atEnd), nullptr);
  EXPECT_FALSE(atEnd);
  line.SetExactMatch(true);
  EXPECT_EQ(line.FindArg("-dev"), -1);
  EXPECT_EQ(line.FindArg("-DEV"), 1);
}

TEST(CommandLineTest, FromArgvKeepsArgumentsWhole) {
  const char* argv[] = {"game", "-ini", "/path with blanks/ü", nullptr, "\"q\""};
  vel::COMMAND_LINE line(5, argv, 1);
  // Starting at index 1 leaves out the program name, the null entry is passed over, and blanks
  // inside an argument do not split it.
  EXPECT_EQ(tokens(line), (std::vector<std::string>{"-ini", "/path with blanks/ü", "\"q\""}));
  EXPECT_STREQ(line.GetArg(2, true), "q");
  std::int32_t count = 0;
  char** copy = line.ToArgv(&count);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(copy[1], "/path with blanks/ü");
  // The copy belongs to the caller and goes back with the count ToArgv reported.
  vel::COMMAND_LINE::FreeArgv(copy, count);
}

}  // namespace
