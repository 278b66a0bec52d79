/*
 * Tests the conversion between CP1252 bytes and UTF-16 units in both directions. The byte table is
 * compared with iconv's, then the round trip, the zeroing of the buffer's end, and the handling of
 * short buffers and null arguments are checked. Returned lengths leave out the closing zero.
 */
#include "core/vel/lang_cp.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// glibc's own CP1252 table: the unit of one byte, or 0 when iconv refuses it.
char16_t iconvUnit(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-16LE", "CP1252");
  // 0xFFFF tells "no converter" apart from 0, "byte refused"; the caller stops the test on it.
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0xFFFF;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = sizeof out;
  std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || sizeof out - outLeft != 2) return 0;
  // The low byte comes first: 0xAC, 0x20 becomes 0x20AC.
  return static_cast<char16_t>(out[0] | out[1] << 8);
}

TEST(LangCpTest, EveryByteAgreesWithIconvAndTheFiveItRefusesAreZero) {
  const vel::LANG_CP& page = vel::globalCodePage();
  int refused = 0;
  for (int b = 0; b < 256; ++b) {
    char16_t expected = iconvUnit(static_cast<unsigned char>(b));
    ASSERT_NE(expected, 0xFFFF) << "iconv has no CP1252";
    // Byte 0 also maps to unit 0, but as a real zero, so it does not count as refused.
    if (b != 0 && expected == 0) ++refused;
    EXPECT_EQ(page.unit(static_cast<std::uint8_t>(b)), expected) << "byte " << b;
  }
  EXPECT_EQ(refused, 5);
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(page.unit(static_cast<std::uint8_t>(b)), 0) << b;
}

TEST(LangCpTest, FromUnicodeRoundTripsEveryDefinedByte) {
  const vel::LANG_CP& page = vel::globalCodePage();
  for (int b = 1; b < 256; ++b) {
    char16_t unit[2] = {page.unit(static_cast<std::uint8_t>(b)), 0};
    // An undefined byte has no unit to convert back.
    if (unit[0] == 0) continue;
    char back[2] = {};
    EXPECT_EQ(page.FromUnicode(unit, back, 2), 1);
    EXPECT_EQ(static_cast<unsigned char>(back[0]), b);
  }
  char16_t foreign[] = u"a\u4E2Db";
  char out[8];
  // The unit U+4E2D has no CP1252 byte, yet it still counts as one of the three characters
  // written.
  EXPECT_EQ(page.FromUnicode(foreign, out, sizeof out), 3);
  EXPECT_STREQ(out, "a b");  // the blank stands in
}

// A text that ends early, at its zero or at a byte the page leaves undefined,
// still leaves the buffer's last unit zero.
TEST(LangCpTest, TheLastUnitIsZeroWhereverTheTextStops) {
  const vel::LANG_CP& page = vel::globalCodePage();
  for (char stop : {'\x00', '\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
    const char text[] = {'a', stop, 'b', 'c', '\0'};
    char16_t wide[8];
    // Filling with a visible mark shows whether the last unit was really written, and not zero by
    // luck.
    std::fill(std::begin(wide), std::end(wide), u'?');
    EXPECT_EQ(page.ToUnicode(text, wide, 8), 1) << int(static_cast<unsigned char>(stop));
    EXPECT_EQ(wide[1], 0);
    EXPECT_EQ(wide[7], 0) << int(static_cast<unsigned char>(stop));
  }
  char narrow[8];
  std::fill(std::begin(narrow), std::end(narrow), '?');
  EXPECT_EQ(page.FromUnicode(u"ab", narrow, 8), 2);
  EXPECT_EQ(narrow[2], '\0');
  EXPECT_EQ(narrow[7], '\0');
}

TEST(LangCpTest, BoundsAndNullArguments) {
  const vel::LANG_CP& page = vel::globalCodePage();
  char16_t wide[4];
  EXPECT_EQ(page.ToUnicode(nullptr, wide, 4), -1);
  EXPECT_EQ(page.ToUnicode("abc", nullptr, 4), -1);
  EXPECT_EQ(page.ToUnicode("abc", wide, 0), -1);
  // Four units hold three characters and the zero, so the text is cut to "abc".
  EXPECT_EQ(page.ToUnicode("abcdef", wide, 4), 3);
  EXPECT_EQ(wide[3], 0);
  EXPECT_EQ(std::u16string(wide), u"abc");
  // The blank ends the hex escape; without it the 5 would be read as part of it.
  EXPECT_EQ(page.ToUnicode("\x80 5", wide, 4), 3);
  EXPECT_EQ(wide[0], 0x20AC);

  char narrow[3];
  // A null source gives 0 in this direction, where ToUnicode gives -1.
  EXPECT_EQ(page.FromUnicode(nullptr, narrow, 3), 0);
  EXPECT_EQ(page.FromUnicode(u"xyz", narrow, 3), 2);
  EXPECT_STREQ(narrow, "xy");

  char16_t converted[3];
  EXPECT_EQ(vel::convertAnsiToWide("hello", converted, sizeof converted), 2);  // 6 bytes hold 2 and the zero
  EXPECT_EQ(std::u16string(converted), u"he");
  // One byte cannot hold even the closing zero unit.
  EXPECT_EQ(vel::convertAnsiToWide("x", converted, 1), -1);
}

}  // namespace
