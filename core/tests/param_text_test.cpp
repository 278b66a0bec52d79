/*
 * Checks the readers of tagged parameter texts, where a character and '!' ahead of the value say
 * what it is, and the helpers for 16-bit strings. The process takes its locale from the
 * environment before the tests run, so the same expectations can be checked where the decimal sign
 * is a comma. Malformed text is expected to give zeros, not an error.
 */
#include "core/paramtext/param_text.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "core/txtparam/wide_string.h"

namespace {

// The second run of these tests is under a comma-decimal locale (VEL_TEST_LOCALE).
bool adoptEnvironmentLocale() { return std::setlocale(LC_ALL, "") != nullptr; }
// Initialised at namespace scope, so the locale is set before the tests read a number.
const bool gLocaleAdopted = adoptEnvironmentLocale();

TEST(ParamTextTest, TheAskedLocaleIsInForce) {
  const char* asked = std::getenv("VEL_TEST_LOCALE");
  if (!asked) GTEST_SKIP() << "no locale asked for";
  ASSERT_TRUE(gLocaleAdopted);
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), asked);
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

TEST(ParamTextTest, IntegersWithCPrefixes) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // The prefixes choose the base: 0x1F is 31 and 017 is octal 15. Values beyond 32 bits stop at
  // the nearest limit, and a wrong tag or a missing '!' gives 0.
  const Case cases[] = {{"i!42", 42},        {"i! -7", -7},       {"i!0x1F", 31},          {"i!017", 15},
                        {"i!99999999999", INT32_MAX},            {"i!-99999999999", INT32_MIN},
                        {"i!", 0},          {"i!x", 0},          {"f!1.5", 0},           {"", 0},
                        {"i", 0}};
  for (const Case& c : cases) EXPECT_EQ(paramtext::readInt(c.text), c.value) << c.text;
  EXPECT_EQ(paramtext::readInt(nullptr), 0);
}

TEST(ParamTextTest, FloatsAndVectorsInTheCLocale) {
  EXPECT_FLOAT_EQ(paramtext::readFloat("f!1.25"), 1.25f);
  EXPECT_FLOAT_EQ(paramtext::readFloat("f!-3e2"), -300.0f);
  EXPECT_FLOAT_EQ(paramtext::readFloat("f!1,5"), 1.0f);  // a comma ends the number wherever we are
  EXPECT_FLOAT_EQ(paramtext::readFloat("i!2"), 0.0f);
  paramtext::Vector2 v2 = paramtext::readVector2("2!0.5 -2.5");
  EXPECT_FLOAT_EQ(v2.x, 0.5f);
  EXPECT_FLOAT_EQ(v2.y, -2.5f);
  paramtext::Vector3 v3{9, 9, 9};
  EXPECT_EQ(paramtext::readVector3("3!1 2.5 3", &v3), &v3);
  EXPECT_FLOAT_EQ(v3.x, 1.0f);
  EXPECT_FLOAT_EQ(v3.y, 2.5f);
  EXPECT_FLOAT_EQ(v3.z, 3.0f);
}

TEST(ParamTextTest, TextsNotOfTheFormGiveZerosAndReadNothingPastTheirEnd) {
  // Each text sits at the very end of its block, so ASan sees any read past it.
  for (const char* text : {"2!1.5", "3!1 2", "2!", "3!a b c", "f!", "2!1.5 x"}) {
    // Counts the terminator, so the copy fills its heap block to the last byte.
    std::size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    paramtext::Vector2 v2 = paramtext::readVector2(copy);
    // Starts at 7 so that a zero afterwards proves the reader wrote it.
    paramtext::Vector3 v3{7, 7, 7};
    paramtext::readVector3(copy, v3);
    if (text[0] == '2') {
      // For "2!1.5 x" the first number is readable, but the failed second one turns both
      // components to zero.
      EXPECT_EQ(v2.x, 0.0f) << text;
      EXPECT_EQ(v2.y, 0.0f) << text;
    }
    if (text[0] == '3') {
      EXPECT_EQ(v3.x, 0.0f) << text;
      EXPECT_EQ(v3.z, 0.0f) << text;
    }
    EXPECT_EQ(paramtext::readFloat(copy), 0.0f) << text;
    delete[] copy;
  }
}

TEST(WideStringTest, LengthCopiesAndDuplicates) {
  EXPECT_EQ(txtparam::wideLength(u""), 0u);
  EXPECT_EQ(txtparam::wideLength(u"abc"), 3u);
  char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
  // A bound of 1 has room for the terminator alone, so buffer[1] keeps its 'x'.
  EXPECT_EQ(txtparam::wideCopyBounded(buffer, u"abcdef", 1), buffer);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], u'x');
  // The bound counts the terminator: 4 units hold "abc" and the zero.
  txtparam::wideCopyBounded(buffer, u"abcdef", 4);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  txtparam::wideCopy(buffer, u"hi");
  EXPECT_EQ(std::u16string(buffer), u"hi");
  char16_t* copy = txtparam::wideDuplicate(u"copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"copy");
  txtparam::wideFree(copy);
  EXPECT_EQ(txtparam::wideDuplicate(nullptr), nullptr);
}

}  // namespace
