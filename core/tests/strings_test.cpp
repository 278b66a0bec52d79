/*
 * Checks the string helpers: three comparisons run over one table of pairs, then the
 * length-limited comparison and the bounded copy.
 */
#include "core/cstl/strings.h"

#include <gtest/gtest.h>

namespace {

// Reduces a result to -1, 0 or 1, since compareNoCase is held only to its sign while the other two
// must return the exact value.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(StringsTest, ComparisonTable) {
  struct Case {
    const char* a;
    const char* b;
    int strCompare;
    // Equal here means that a is a prefix of b: "-qo." matches "-qo.pipe=", but swapped the result
    // is 1.
    int compareStrings;
    int compareNoCase;
  };
  const Case cases[] = {
      {"abc", "abc", 0, 0, 0},
      {"", "anything", -1, 0, -1},
      {"-qo.", "-qo.pipe=", -1, 0, -1},
      {"-qo.pipe=", "-qo.", 1, 1, 1},
      {"abc", "abd", -1, -1, -1},
      {"Map", "mAP", -1, -1, 0},
      {"[", "{", -1, -1, -1},  // '[' is never folded to '{'
      {"_", "_", 0, 0, 0},
      {"\xC4", "\xE4", -1, -1, -1},  // accented letters are not folded; bytes are signed
      {"A1", "a2", -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(cstl::strCompare(c.a, c.b), c.strCompare);
    EXPECT_EQ(cstl::compareStrings(c.a, c.b), c.compareStrings);
    EXPECT_EQ(sign(cstl::compareNoCase(c.a, c.b)), c.compareNoCase);
  }
}

TEST(StringsTest, CompareNoCaseN) {
  EXPECT_EQ(cstl::compareNoCaseN("ABCx", "abcy", 3), 0);
  EXPECT_NE(cstl::compareNoCaseN("ABCx", "abcy", 4), 0);
  EXPECT_EQ(cstl::compareNoCaseN("x", "y", 0), 0);
  EXPECT_EQ(cstl::compareNoCaseN("ab", "AB", 10), 0);
}

TEST(StringsTest, CopyStringBounded) {
  char buffer[8] = "xxxxxxx";
  // A size of 1 leaves room for the terminator alone; the full 8 below keep seven characters,
  // "hello w".
  cstl::copyStringBounded(buffer, "hello", 1);
  EXPECT_STREQ(buffer, "");
  cstl::copyStringBounded(buffer, "hello world", sizeof buffer);
  EXPECT_STREQ(buffer, "hello w");
  cstl::copyStringBounded(buffer, "", sizeof buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_STREQ(cstl::copyString(buffer, "abc"), "abc");
}

}  // namespace
