/*
 * Checks how numbered markers in a template are found and replaced, and when the built text is
 * kept or thrown away. The table runs templates against two fixed parameters; the later tests
 * change parameters and templates on one object and ask for the text after the changes.
 */
#include "app/game/txtparam/text_with_params.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using txtparam::TextWithParams;

// Turns a null result into a visible word, so that null and an empty text stay distinct in the
// comparisons.
std::u16string show(const char16_t* text) { return text ? std::u16string(text) : u"<null>"; }

// Without a language service a key is its own template.
TEST(TextWithParamsTest, Markers) {
  struct Case {
    const char* key;
    const char16_t* result;
  };
  // Parameters 1 and 2 hold "2" and "3", so a marker's number and its replacement differ. "%-0%"
  // reads as index 0, which yields a single percent sign.
  const Case cases[] = {
      {"Lap %1% of %2%", u"Lap 2 of 3"},
      {"100%% done", u"100% done"},
      {"50% off", u"50% off"},
      {"50% 3% off", u"<null>"},  // the marker of parameter 3, which is unset
      {"%+1%%-2%", u"<null>"},
      {"% 2%/%\t1%", u"3/2"},
      {"%17%", u"<null>"},
      {"%99999999999% stays", u"%99999999999% stays"},
      {"%-0%", u"%"},
      {"trailing %", u"trailing %"},
      {"%1", u"%1"},
      {"", u""},
  };
  for (const Case& c : cases) {
    TextWithParams text(c.key);
    text.setParameter(1, u"2");
    text.setParameter(2, u"3");
    std::u16string expected = c.result;
    EXPECT_EQ(show(text.text()), expected) << c.key;
  }
}

TEST(TextWithParamsTest, UnsetParametersGiveNullAndANewOneRebuilds) {
  TextWithParams text("Lap %1% of %2%");
  text.setParameter(1, u"1");
  EXPECT_EQ(text.text(), nullptr);
  text.setParameter(2, u"5");
  const char16_t* first = text.text();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(first), u"Lap 1 of 5");
  // The pointers are compared, not the characters: a second build would fail here.
  EXPECT_EQ(text.text(), first);  // cached
  text.setParameter(1, u"2");
  EXPECT_EQ(show(text.text()), u"Lap 2 of 5");
  text.setParameter(2, nullptr);
  EXPECT_EQ(text.text(), nullptr);
  text.setParameterFromKey("last", 2);
  EXPECT_EQ(show(text.text()), u"Lap 2 of last");
  text.setTemplate("%2%!");
  EXPECT_EQ(show(text.text()), u"last!");
  // 0 and 17 lie just outside the range 1 to 16.
  text.setParameter(0, u"ignored");
  text.setParameter(17, u"ignored");
  EXPECT_EQ(show(text.text()), u"last!");
}

TEST(TextWithParamsTest, ANullKeyHasNoTemplate) {
  TextWithParams text(nullptr);
  text.setParameter(1, u"x");
  EXPECT_EQ(text.text(), nullptr);
}

}  // namespace
