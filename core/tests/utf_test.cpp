/*
 * Checks the UTF conversion routines in two ways. One feeds the same byte strings to utf8ToUtf16
 * and to glibc's iconv and demands the same verdict and the same units. The other goes through
 * run(), which compares the result code, the source position and the output with a written
 * expectation and watches for writes past the room given. The last test turns to the vel wrappers,
 * which terminate their output within a fixed capacity.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/utf/utf.h"
#include "core/vel/utf_strings.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// glibc's reading of one byte string as UTF-8: the UTF-16 units, or nothing
// when it refuses or finds it incomplete.
class Iconv {
 public:
  // The byte order is named because plain "UTF-16" makes glibc put a byte order mark in front.
  // Little-endian bytes can be read straight as char16_t on a little-endian host.
  Iconv() : cd_(iconv_open("UTF-16LE", "UTF-8")) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  // iconv_open reports failure with this value and not with null, and such a descriptor must not
  // be closed.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  bool convert(const Bytes& in, std::u16string& out) {
    // Returns the descriptor to its initial state, so that a sequence refused or left incomplete
    // in the last call cannot affect this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char16_t buffer[8];
    // iconv takes a pointer to non-const characters but does not change the input, so dropping the
    // const here is harmless.
    char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    std::size_t srcLeft = in.size();
    char* dst = reinterpret_cast<char*>(buffer);
    std::size_t dstLeft = sizeof buffer;
    if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft) return false;
    // The units written are the bytes used divided by two: a surrogate pair leaves 12 of the 16
    // bytes, which gives 2.
    out.assign(buffer, (sizeof buffer - dstLeft) / sizeof(char16_t));
    return true;
  }

 private:
  iconv_t cd_;
};

// Counts an input as legal only when the conversion succeeds and takes every byte. Eight units are
// enough, as the inputs are at most four bytes long.
bool ours(const Bytes& in, std::u16string& out) {
  const std::uint8_t* p = in.data();
  char16_t buffer[8];
  char16_t* t = buffer;
  utf::Result r = utf::utf8ToUtf16(&p, in.data() + in.size(), &t, buffer + 8, utf::kStrict);
  if (r != utf::kConversionOk || p != in.data() + in.size()) return false;
  out.assign(buffer, t);
  return true;
}

// A failing ASSERT returns from this helper only, so the caller's loop goes on with the next
// sequence.
void expectAsIconv(Iconv& reference, const Bytes& in) {
  std::u16string mine, theirs;
  bool legal = ours(in, mine);
  bool iconvLegal = reference.convert(in, theirs);
  // The bytes are shown in hex, where the -1 for an absent byte reads as ffffffff.
  ASSERT_EQ(legal, iconvLegal) << std::hex << int(in[0]) << " " << (in.size() > 1 ? int(in[1]) : -1) << " "
                               << (in.size() > 2 ? int(in[2]) : -1) << " " << (in.size() > 3 ? int(in[3]) : -1);
  if (legal) {
    ASSERT_EQ(mine, theirs);
  }
}

// Covers 256 single bytes, 32 * 256 = 8192 two-byte strings and 16 * 65536 = 1048576 three-byte
// strings. All four-byte strings would be too many, so 200000 samples stand for them.
TEST(Utf8ToUtf16, AgreesWithIconvOnEverySequenceUpToThreeBytesAndOnFourByteSamples) {
  Iconv reference;
  ASSERT_TRUE(reference.ok());
  for (int a = 0; a < 256; ++a) expectAsIconv(reference, {std::uint8_t(a)});
  for (int a = 0xC0; a < 0xE0; ++a)
    for (int b = 0; b < 256; ++b) expectAsIconv(reference, {std::uint8_t(a), std::uint8_t(b)});
  for (int a = 0xE0; a < 0xF0; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 256; ++c) expectAsIconv(reference, {std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)});
  // The fixed seed gives the same samples on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  for (int i = 0; i < 200000; ++i) {
    std::uint32_t r = random();
    // Mostly continuation bytes, so that most samples are near-legal.
    auto near = [&](int shift) { return std::uint8_t(r >> shift & 1 ? 0x80 | (r >> (shift + 1) & 0x3F) : r >> shift); };
    // The lead byte uses bits 0 to 3 and lies between F0 and FF, so it also covers leads that are
    // not legal. The other bytes start at bits 4, 12 and 20 and share no bits.
    expectAsIconv(reference, {std::uint8_t(0xF0 | (r & 0x0F)), near(4), near(12), near(20)});
  }
}

struct Case {
  const char* what;
  utf::Result result;
  std::size_t consumed;   // source units taken
  // Each target unit becomes one character here, so a surrogate pair counts as two and a UTF-8
  // sequence as one per byte.
  std::u32string output;  // what was written, widened
};

template <typename S, typename T, typename F>
void run(const Case& c, const std::vector<S>& source, std::size_t room, F convert, std::int32_t flags) {
  // The converter is told that the target ends at room. The four units behind it keep the fill
  // value unless it writes too far.
  std::vector<T> target(room + 4, T(0x5A));
  const S* p = source.data();
  T* t = target.data();
  utf::Result r = convert(&p, source.data() + source.size(), &t, target.data() + room, flags);
  EXPECT_EQ(r, c.result) << c.what;
  // The converter moves both pointers: p shows where reading stopped, and t marks the end of what
  // was written.
  EXPECT_EQ(std::size_t(p - source.data()), c.consumed) << c.what;
  std::u32string written(target.data(), t);
  EXPECT_EQ(written, c.output) << c.what;
  for (std::size_t i = room; i < target.size(); ++i) EXPECT_EQ(target[i], T(0x5A)) << c.what << ": overrun";
}

TEST(Utf8ToUtf16, StopsOnIncompleteIllegalAndFullWithTheSourceOnTheSequence) {
  using U8 = std::vector<std::uint8_t>;
  struct Row {
    Case c;
    U8 in;
    std::size_t room;
    std::int32_t flags;
  };
  // On a stop the source stays on the first byte of the sequence concerned and nothing of that
  // sequence is written. In "pair without room" the a takes one of two units, the pair needs two,
  // and so one byte is consumed and only the a comes out. Lenient does not admit encoded
  // surrogates or values above U+10FFFF in UTF-8.
  const Row rows[] = {
      {{"incomplete three-byte", utf::kSourceExhausted, 0, U""}, {0xE2, 0x82}, 8, utf::kStrict},
      {{"incomplete after text", utf::kSourceExhausted, 1, U"a"}, {'a', 0xE2, 0x82}, 8, utf::kLenient},
      {{"lone continuation", utf::kSourceIllegal, 1, U"a"}, {'a', 0x80, 'b'}, 8, utf::kLenient},
      {{"overlong two-byte", utf::kSourceIllegal, 0, U""}, {0xC1, 0xBF}, 8, utf::kStrict},
      {{"encoded surrogate", utf::kSourceIllegal, 0, U""}, {0xED, 0xA0, 0x80}, 8, utf::kLenient},
      {{"above U+10FFFF", utf::kSourceIllegal, 0, U""}, {0xF4, 0x90, 0x80, 0x80}, 8, utf::kLenient},
      {{"five-byte form", utf::kSourceIllegal, 0, U""}, {0xF8, 0x88, 0x80, 0x80, 0x80}, 8, utf::kStrict},
      {{"six-byte form", utf::kSourceIllegal, 0, U""}, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 8, utf::kStrict},
      {{"pair without room", utf::kTargetExhausted, 1, U"a"}, {'a', 0xF0, 0x9F, 0x98, 0x80}, 2, utf::kStrict},
      {{"pair", utf::kConversionOk, 4, U"\xD83D\xDE00"}, {0xF0, 0x9F, 0x98, 0x80}, 2, utf::kStrict},
      {{"full", utf::kTargetExhausted, 2, U"ab"}, {'a', 'b', 'c'}, 2, utf::kStrict},
  };
  for (const Row& row : rows) run<std::uint8_t, char16_t>(row.c, row.in, row.room, utf::utf8ToUtf16, row.flags);
}

// The expectations differ by routine and have to be kept apart: a strict stop on a surrogate
// leaves the source on it, while a value that is too big is passed over and the text behind it
// still converted.
TEST(UtfConversions, SurrogatesAndOutOfRangeValuesAsEachRoutineTreatsThem) {
  using U32 = std::vector<char32_t>;
  using U16 = std::vector<char16_t>;
  const auto c16 = [](const char* what, utf::Result r, std::size_t n, std::u32string out) { return Case{what, r, n, out}; };
  // UTF-32 to UTF-16.
  run<char32_t, char16_t>(c16("strict surrogate", utf::kSourceIllegal, 1, U"a"), U32{'a', 0xD800, 'b'}, 8,
                          utf::utf32ToUtf16, utf::kStrict);
  run<char32_t, char16_t>(c16("lenient surrogate", utf::kConversionOk, 3, U"a\xFFFD" U"b"), U32{'a', 0xD800, 'b'}, 8,
                          utf::utf32ToUtf16, utf::kLenient);
  // All three units are consumed and only the bad value is left out, yet the result still reports
  // it as illegal.
  run<char32_t, char16_t>(c16("strict too big", utf::kSourceIllegal, 3, U"ab"), U32{'a', 0x110000, 'b'}, 8,
                          utf::utf32ToUtf16, utf::kStrict);
  run<char32_t, char16_t>(c16("lenient too big", utf::kConversionOk, 3, U"a\xFFFD" U"b"), U32{'a', 0x110000, 'b'},
                          8, utf::utf32ToUtf16, utf::kLenient);
  // UTF-16 to UTF-32.
  run<char16_t, char32_t>(c16("strict lone low", utf::kSourceIllegal, 1, U"a"), U16{'a', 0xDC00, 'b'}, 8,
                          utf::utf16ToUtf32, utf::kStrict);
  // The lone low surrogate is passed on unchanged here, not replaced by U+FFFD as in the other
  // direction.
  run<char16_t, char32_t>(c16("lenient lone low", utf::kConversionOk, 3, U"a\xDC00" U"b"), U16{'a', 0xDC00, 'b'},
                          8, utf::utf16ToUtf32, utf::kLenient);
  // A high surrogate at the end may still get its partner from further input, so it is reported as
  // exhausted rather than illegal, even when lenient.
  run<char16_t, char32_t>(c16("high at the end", utf::kSourceExhausted, 1, U"a"), U16{'a', 0xD83D}, 8,
                          utf::utf16ToUtf32, utf::kLenient);
  run<char16_t, char32_t>(c16("pair", utf::kConversionOk, 2, U"\U0001F600"), U16{0xD83D, 0xDE00}, 8,
                          utf::utf16ToUtf32, utf::kStrict);
  // UTF-16 to UTF-8.
  run<char16_t, std::uint8_t>(c16("strict high then text", utf::kSourceIllegal, 0, U""), U16{0xD800, 'b'}, 8,
                              utf::utf16ToUtf8, utf::kStrict);
  // ED A0 80 is 0xD800 put into the three-byte pattern as it stands.
  run<char16_t, std::uint8_t>(c16("lenient lone high", utf::kConversionOk, 2, U"\xED\xA0\x80" U"b"),
                              U16{0xD800, 'b'}, 8, utf::utf16ToUtf8, utf::kLenient);
  // U+20AC takes three bytes. With room for two, none is written and the source does not move.
  run<char16_t, std::uint8_t>(c16("three bytes, room for two", utf::kTargetExhausted, 0, U""), U16{0x20AC}, 2,
                              utf::utf16ToUtf8, utf::kStrict);
  // UTF-32 to UTF-8: a value past U+10FFFF becomes U+FFFD either way and the rest goes on.
  for (std::int32_t flags : {utf::kStrict, utf::kLenient})
    run<char32_t, std::uint8_t>(c16("too big", utf::kSourceIllegal, 3, U"a\xEF\xBF\xBD" U"b"),
                                U32{'a', 0x110000, 'b'}, 8, utf::utf32ToUtf8, flags);
  run<char32_t, std::uint8_t>(c16("strict surrogate", utf::kSourceIllegal, 0, U""), U32{0xDFFF}, 8, utf::utf32ToUtf8,
                              utf::kStrict);
  run<char32_t, std::uint8_t>(c16("four bytes", utf::kConversionOk, 1, U"\xF0\x9F\x98\x80"), U32{0x1F600}, 4,
                              utf::utf32ToUtf8, utf::kStrict);
  // UTF-8 to UTF-32.
  run<std::uint8_t, char32_t>(c16("pair", utf::kConversionOk, 4, U"\U0001F600"),
                              std::vector<std::uint8_t>{0xF0, 0x9F, 0x98, 0x80}, 1, utf::utf8ToUtf32, utf::kStrict);
  run<std::uint8_t, char32_t>(c16("incomplete", utf::kSourceExhausted, 0, U""),
                              std::vector<std::uint8_t>{0xF0, 0x9F, 0x98}, 1, utf::utf8ToUtf32, utf::kLenient);
}

TEST(UtfLegality, SequencesTestedOnTheirOwnAndAgainstTheEnd) {
  const std::uint8_t euro[] = {0xE2, 0x82, 0xAC};
  EXPECT_TRUE(utf::isLegalUtf8(euro, 3));
  EXPECT_FALSE(utf::isLegalUtf8(euro, 2));
  EXPECT_TRUE(utf::isLegalUtf8Sequence(euro, euro + 3));
  // The sequence form takes the length from the lead byte, so E2 asks for three bytes and an end
  // after two makes it fail.
  EXPECT_FALSE(utf::isLegalUtf8Sequence(euro, euro + 2));
  const std::uint8_t five[] = {0xF8, 0x88, 0x80, 0x80, 0x80};
  EXPECT_FALSE(utf::isLegalUtf8(five, 5));
  EXPECT_FALSE(utf::isLegalUtf8Sequence(five, five + 5));
  // Each second byte lies just outside what its lead allows: 9F after E0 and 8F after F0 would be
  // overlong, A0 after ED a surrogate, and 90 after F4 a value above U+10FFFF.
  const std::uint8_t boundaries[][2] = {{0xE0, 0x9F}, {0xED, 0xA0}, {0xF0, 0x8F}, {0xF4, 0x90}};
  for (const auto& b : boundaries) {
    const std::uint8_t seq[4] = {b[0], b[1], 0x80, 0x80};
    EXPECT_FALSE(utf::isLegalUtf8(seq, b[0] >= 0xF0 ? 4 : 3)) << std::hex << int(b[0]);
  }
}

TEST(BoundedConversions, AlwaysTerminateInsideTheCapacity) {
  char16_t wide[8];
  // The marks show afterwards whether anything was written beyond the capacity.
  std::fill(std::begin(wide), std::end(wide), u'#');
  EXPECT_FALSE(vel::convertUtf8ToUtf16("abcde", wide, 4));
  EXPECT_EQ(std::u16string(wide), u"abc");
  EXPECT_EQ(wide[4], u'#');

  // The terminator needs a place before the reserved one.
  EXPECT_FALSE(vel::convertUtf8ToUtf16("a\xE2\x82\xAC", wide, 3));
  EXPECT_EQ(std::u16string(wide), u"a\u20AC");
  // Success needs room for the text, the terminator and one place more: 2 + 1 + 1 = 4. With 3 the
  // text came out whole, but the answer was false.
  EXPECT_TRUE(vel::convertUtf8ToUtf16("a\xE2\x82\xAC", wide, 4));
  EXPECT_EQ(std::u16string(wide), u"a\u20AC");
  // An incomplete sequence at the end also gives false, and the text before it is kept.
  EXPECT_FALSE(vel::convertUtf8ToUtf16("ab\xE2\x82", wide, 8));
  EXPECT_EQ(std::u16string(wide), u"ab");
  // With a capacity of 1 only the terminator fits, and with 0 there is no place even for that.
  EXPECT_FALSE(vel::convertUtf8ToUtf16("ab", wide, 1));
  EXPECT_EQ(wide[0], 0);
  EXPECT_FALSE(vel::convertUtf8ToUtf16("ab", wide, 0));

  char narrow[8];
  std::fill(std::begin(narrow), std::end(narrow), '#');
  const char16_t broken[] = {u'o', u'k', 0xD800, u'x', 0};
  // The high surrogate is followed by x and not by a low one, so the output ends before it.
  EXPECT_FALSE(vel::convertUtf16ToUtf8(broken, narrow, 7));
  EXPECT_STREQ(narrow, "ok");
  EXPECT_EQ(narrow[7], '#');
  EXPECT_FALSE(vel::convertUtf16ToUtf8(u"a\u20AC", narrow, 4));  // the euro needs three bytes after the a
  EXPECT_STREQ(narrow, "a");
  // The same rule in bytes: four for the text, one for the terminator and one spare make 6.
  EXPECT_TRUE(vel::convertUtf16ToUtf8(u"a\u20AC", narrow, 6));
  EXPECT_STREQ(narrow, "a\xE2\x82\xAC");
  // A null source is answered with false and an empty string.
  EXPECT_FALSE(vel::convertUtf16ToUtf8(nullptr, narrow, 4));
  EXPECT_EQ(narrow[0], 0);
}

}  // namespace
