/*
 * Exercises the text reader over strings held in memory. Most tests open a reader through a small
 * holder, load a line with ReadLine, run one token or expression operation on it, and compare the
 * result, the cursor left behind and the captured messages. The tables fix behaviour at the edges:
 * full buffers, clamped numbers, unterminated strings, nesting depth and failed parses. A line has
 * to be loaded before a token is read, and multi-line mode lets the token calls fetch the
 * following lines themselves.
 */
#include "fs/text/file_text_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "fs/drives/system.h"
#include "fs/tests/message_capture.h"
#include "fs/tests/text_locale.h"

namespace {

using fs::FILE_TEXT_READER;

// Runs during static initialisation, so the tests below read numbers under whatever locale it
// leaves in force. Expected values such as 1.5 keep the point as decimal mark regardless.
const bool kLocaleAdopted = adoptEnvironmentLocale();

// A plain reader over a text of the test's own.
struct Reader {
  // The parameter is moved into the member first and the member's bytes are handed to the reader,
  // so they stay valid for as long as the reader is open. Opening happens in the body because text
  // and out must already be constructed by then.
  explicit Reader(std::string content, const char* name = "t.txt") : text(std::move(content)) {
    reader = fs::System::OpenTextReaderOnMemory(name, text.data(), text.size(), &out);
  }
  // Runs before the members are destroyed, so text and out still exist while the reader closes.
  // The null check covers a failed open. Don't copy a Reader: both copies would close the same
  // pointer.
  ~Reader() {
    if (reader) reader->Close();
  }
  FILE_TEXT_READER* operator->() const { return reader; }

  std::string text;
  MessageCapture out;
  FILE_TEXT_READER* reader = nullptr;
};

// Ends each line with '|' so that empty lines and line breaks show up in one comparable string; it
// stops at the first ReadLine that returns false.
std::string lines(FILE_TEXT_READER* r, bool skipBlank) {
  std::string all;
  while (r->ReadLine(skipBlank)) all += std::string(r->GetCursor()) + "|";
  return all;
}

TEST(TextReaderLocaleTest, TheAskedLocaleIsInForce) {
  ASSERT_TRUE(kLocaleAdopted);
  expectAskedLocale();
}

TEST(TextReaderTest, LinesAndTheirNumbers) {
  struct Case {
    const char* text;
    bool skipBlank;
    const char* marker;
    const char* expected;
    int lastLine;
  } cases[] = {
      {"", false, nullptr, "", 0},
      {"a\r\nb\r\n", false, nullptr, "a|b|", 2},
      {"a\nb\n", false, nullptr, "a|b|", 2},
      {"abc\rdef\n", false, nullptr, "abc|", 1},
      {"x\n   \n// note\n  y", true, "//", "x|y|", 4},
      {"x\n   \n// note\n  y", false, "//", "x|   |// note|  y|", 4},
      {"x\n;; rem\n", true, ";;", "x|", 2},
      {"no end", false, nullptr, "no end|", 1},
  };
  for (const Case& c : cases) {
    Reader r(c.text);
    ASSERT_NE(r.reader, nullptr);
    r->SetCommentMarker(c.marker);
    EXPECT_EQ(lines(r.reader, c.skipBlank), c.expected) << c.text;
    EXPECT_EQ(r->GetLine(), c.lastLine) << c.text;
  }
}

TEST(TextReaderTest, ALineLongerThanTheBufferArrivesInCountedPieces) {
  Reader r(std::string(FILE_TEXT_READER::kLineCapacity + 10, 'a') + "\n");
  ASSERT_TRUE(r->ReadLine(false));
  // One place of the buffer goes to the terminator, so the first piece has capacity - 1
  // characters. That leaves (capacity + 10) - (capacity - 1) = 11 for the second, and each piece
  // counts as a line.
  EXPECT_EQ(std::string(r->GetCursor()).size(), std::size_t(FILE_TEXT_READER::kLineCapacity - 1));
  ASSERT_TRUE(r->ReadLine(false));
  EXPECT_EQ(std::string(r->GetCursor()), std::string(11, 'a'));
  EXPECT_EQ(r->GetLine(), 2);
  EXPECT_FALSE(r->ReadLine(false));
}

TEST(TextReaderTest, RewindStartsAgain) {
  Reader r("one\ntwo\n");
  EXPECT_EQ(lines(r.reader, true), "one|two|");
  r->Rewind();
  // Zero means that no line has been read yet; the first ReadLine makes it 1.
  EXPECT_EQ(r->GetLine(), 0);
  EXPECT_EQ(lines(r.reader, true), "one|two|");
}

// Every token operation on one line: what it gives, where the cursor is left
// and the messages, each as "level name(line): text".
TEST(TextReaderTest, TokensAndTheirMessages) {
  using Op = std::function<std::string(FILE_TEXT_READER&)>;
  // The size includes the terminator: with 8, the seven letters of ABCDEFG fit, while ABCDEFGH
  // fails with the first seven stored and the cursor on H.
  auto keyword = [](int size) {
    return Op([size](FILE_TEXT_READER& r) {
      // Left uninitialised, so the cases that expect "fail " with nothing after it also prove that
      // a failed ReadKeyword still terminates the buffer.
      char buffer[300];
      bool ok = r.ReadKeyword(buffer, size);
      return std::string(ok ? "ok " : "fail ") + buffer;
    });
  };
  // Delimiters come in pairs of opening and closing character, so "\"\"<>" accepts both "x" and
  // <x>. A single character makes no pair and is refused without a message. The buffer is zeroed
  // here, so a refused call prints as empty text.
  auto string = [](const char* delimiters, bool concatenate, bool quoted, int size = 64) {
    return Op([=](FILE_TEXT_READER& r) {
      char buffer[300] = {};
      bool ok = quoted ? r.ReadQuotedString(buffer, size, delimiters, concatenate)
                       : r.ReadString(buffer, size, delimiters, concatenate);
      return std::string(ok ? "ok " : "fail ") + buffer;
    });
  };
  Op readInt = [](FILE_TEXT_READER& r) { return std::to_string(r.ReadInt()); };
  Op readUInt = [](FILE_TEXT_READER& r) { return std::to_string(r.ReadUInt()); };
  Op readFloat = [](FILE_TEXT_READER& r) {
    char text[64];
    // Scaling by 1000 turns the expected values into whole numbers (1.5 becomes 1500), so %g
    // prints no decimal mark, which would vary with the locale.
    std::snprintf(text, sizeof text, "%g", r.ReadFloat() * 1000);
    return std::string(text);
  };
  // Kind 0 is an integer, 1 a floating value and 2 neither. Both outputs start at -1 to show
  // whether they were written: "z" sets the double to 0, while an empty line leaves it and prints
  // -10.
  Op readNumber = [](FILE_TEXT_READER& r) {
    std::int32_t i = -1;
    double f = -1;
    int kind = r.ReadNumber(&i, &f);
    return std::to_string(kind) + " " + std::to_string(kind == 0 ? i : static_cast<int>(f * 10));
  };
  auto expect = [](char c) { return Op([c](FILE_TEXT_READER& r) { return r.ExpectChar(c) ? "ok" : "fail"; }); };
  auto expectKeyword = [](const char* k, bool cs) {
    return Op([=](FILE_TEXT_READER& r) { return r.ExpectKeyword(k, cs) ? "ok" : "fail"; });
  };
  // ReadChar moves the cursor past the character it returns, so the one before the cursor is what
  // it read. A zero return prints as '0' and leaves the cursor where it is.
  Op readChar = [](FILE_TEXT_READER& r) { return std::string(1, r.ReadChar() ? r.GetCursor()[-1] : '0'); };
  Op rawChars = [](FILE_TEXT_READER& r) {
    std::string got;
    while (char c = r.GetRawChar()) got += c;
    return got;
  };

  // In the messages column 2 marks an error and 3 a warning; a warning alone does not make the
  // call fail. Integers clamp at the limits of their type: 2147483648 gives 2147483647. For
  // ReadUInt, -1 wraps to 4294967295, whereas -4294967296 is out of range and gives that same
  // limit instead of wrapping to 0.
  struct Case {
    const char* line;
    Op op;
    const char* result;
    const char* rest;  // the cursor afterwards
    const char* messages;
  } cases[] = {
      {"ABCDEFG x", keyword(8), "ok ABCDEFG", " x", ""},
      {"ABCDEFGH", keyword(8), "fail ABCDEFG", "H", "2 t.txt(1): E0006: Keyword is too long (max length: 8)"},
      {"_name", keyword(8), "fail ", "_name", "2 t.txt(1): E0005: Keyword expected"},
      {"9lives", keyword(8), "ok 9lives", "", ""},
      {"", keyword(8), "fail ", "", "2 t.txt(1): E0005: Keyword expected"},
      {"Map x", expectKeyword("map", false), "ok", " x", ""},
      {"Map", expectKeyword("map", true), "fail", "",
       "2 t.txt(1): E0007: Unexpected keyword 'Map'; Expected keyword - map"},
      {"\"abc", string("\"\"", false, false), "fail abc", "", "2 t.txt(1): E0003: String is not terminated"},
      {"\"ab\"  \"cd\" e", string("\"\"", true, false), "ok abcd", "e", ""},
      {"\"ab\"  \"cd\"", string("\"\"", false, false), "ok ab", "  \"cd\"", ""},
      {"<sys.h>", string("\"\"<>", false, false), "ok sys.h", "", ""},
      {"x", string("\"\"", false, false), "fail ", "x", "2 t.txt(1): E0002: String expected"},
      {"\"x\"", string("\"", false, false), "fail ", "\"x\"", ""},
      {"\"abcd\"", string("\"\"", false, false, 4), "fail abc", "\"",
       "2 t.txt(1): E0004: String is too long (max length: 4)"},
      {"\"abc\"", string("\"\"", false, false, 4), "ok abc", "", ""},
      {"\"a\\qb\"", string("\"\"", false, true), "ok aqb", "", "3 t.txt(1): E0011: Undefined backslash sequence"},
      {"\"t\\tq\\\"s\\\\\"", string("\"\"", false, true), "ok t\tq\"s\\", "", ""},
      {"\"a\\", string("\"\"", false, true), "fail a", "",
       "3 t.txt(1): E0011: Undefined backslash sequence | 2 t.txt(1): E0003: String is not terminated"},
      {"0x1F", readInt, "31", "", ""},
      {"-12;", readInt, "-12", ";", ""},
      {"abc", readInt, "0", "abc", "2 t.txt(1): E0011: Integer value expected"},
      {"", readInt, "0", "", "2 t.txt(1): E0010: Integer value expected"},
      {"0x", readInt, "0", "0x", "2 t.txt(1): E0011: Integer value expected"},
      {"2147483648", readInt, "2147483647", "", ""},
      {"-99999999999", readInt, "-2147483648", "", ""},
      {"017", readUInt, "15", "", ""},
      {"0xFFFFFFFF", readUInt, "4294967295", "", ""},
      {"4294967296", readUInt, "4294967295", "", ""},
      {"-1", readUInt, "4294967295", "", ""},
      {"-4294967296", readUInt, "4294967295", "", ""},
      {"1.5x", readFloat, "1500", "x", ""},
      {"-2.25e1", readFloat, "-22500", "", ""},
      {"q", readFloat, "0", "q", "2 t.txt(1): E0011: Floating point value expected"},
      {"12", readNumber, "0 12", "", ""},
      {"1.5", readNumber, "1 15", "", ""},
      {"3e2", readNumber, "1 3000", "", ""},
      {"0x1p3", readNumber, "1 80", "", ""},
      {"z", readNumber, "2 0", "z", ""},
      {"", readNumber, "2 -10", "", "2 t.txt(1): E0011: Floating point or integer value expected"},
      {"x", expect('='), "fail", "", "2 t.txt(1): E0009: Unexpected character 'x'; '=' expected"},
      {"  =y", expect('='), "ok", "y", ""},
      {"", expect('='), "fail", "",
       "2 t.txt(1): E0008: Character expected | 2 t.txt(1): E0009: Unexpected character '"},
      {"  // note", expect(0), "ok", "// note", ""},
      {"x y", expect(0), "fail", "x y", "2 t.txt(1): E0012: Unexpected characters in line: end of line expected: x y"},
      {"  q", readChar, "q", "", ""},
      {" // c", readChar, "0", "// c", "2 t.txt(1): E0008: Character expected"},
      {" a b", rawChars, " a b", "", ""},
  };
  for (const Case& c : cases) {
    Reader r(std::string(c.line) + "\n");
    ASSERT_NE(r.reader, nullptr);
    r->SetCommentMarker("//");
    // Blank lines are not skipped here, so the empty cases do get a line to work on and " a b"
    // keeps its leading space for GetRawChar.
    r->ReadLine(false);
    EXPECT_EQ(c.op(*r.reader), c.result) << c.line;
    EXPECT_STREQ(r->GetCursor(), c.rest) << c.line;
    EXPECT_EQ(r.out.joined(), c.messages) << c.line;
  }
}

TEST(TextReaderTest, ErrorsAndWarningsAreCountedWithTheLineInTheirPrefix) {
  Reader r("\n\n\n\n\n\n\n\n\n\n\n +\n", "config.orn");
  ASSERT_TRUE(r->ReadLine(true));
  char word[8];
  EXPECT_FALSE(r->ReadKeyword(word, sizeof word));
  r->Print(vel::MSG_WARNING, "careful");
  r->Print(vel::MSG_FATAL, "fatal");
  r->Print(vel::MSG_INFO, "note");
  EXPECT_EQ(r.out.messages.front(), "2 config.orn(12): E0005: Keyword expected");
  EXPECT_EQ(r->GetErrorCount(), 2u);
  EXPECT_EQ(r->GetWarningCount(), 1u);
}

TEST(TextReaderTest, WithoutAMessageOutputMessagesAreDroppedAndStillCounted) {
  // Declared before the reader and closed by hand below, because the holder would always supply a
  // message output.
  std::string text = "x";
  FILE_TEXT_READER* r = fs::System::OpenTextReaderOnMemory("t", text.data(), text.size(), nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->ReadLine(false));
  EXPECT_EQ(r->ReadInt(), 0);
  EXPECT_EQ(r->GetErrorCount(), 1u);
  r->Close();
}

TEST(TextReaderTest, NamesAndMarkersThatDoNotFitAreCutOrRefused) {
  std::string longName(300, 'n');
  Reader r("#x", longName.c_str());
  EXPECT_EQ(std::string(r->GetFileName()), std::string(255, 'n'));
  // The second argument sets the current line number as well as the name; the name is again cut to
  // 255 characters.
  r->SetFileName(longName.c_str(), 7);
  EXPECT_EQ(std::string(r->GetFileName()).size(), 255u);
  EXPECT_EQ(r->GetLine(), 7);
  EXPECT_TRUE(r->SetCommentMarker(std::string(31, '#').c_str()));
  // Sets a marker that matches the text "#x". Were it still in force after the refusal below,
  // SkipSpaces would take the line for a comment and return false.
  EXPECT_TRUE(r->SetCommentMarker("#"));
  EXPECT_FALSE(r->SetCommentMarker(std::string(32, '#').c_str()));
  ASSERT_TRUE(r->ReadLine(false));
  EXPECT_TRUE(r->SkipSpaces());  // no marker is kept after a refusal
}

TEST(TextReaderTest, MultiLineModeCarriesTokensOverLinesAndIgnoresTheMarker) {
  Reader r("a\n\n  \"x\"\n\"y\" // c\n 5");
  r->SetCommentMarker("//");
  r->SetMultiLine(true);
  ASSERT_TRUE(r->ReadLine(true));
  char word[8];
  char text[8];
  ASSERT_TRUE(r->ReadKeyword(word, sizeof word));
  ASSERT_TRUE(r->ReadString(text, sizeof text, "\"\"", true));
  EXPECT_STREQ(text, "xy");
  EXPECT_EQ(r->ReadChar(), '/');
  r->ReadLine(true);
  EXPECT_EQ(r->ReadInt(), 5);
  EXPECT_EQ(r->GetLine(), 5);
}

TEST(TextReaderTest, KeywordCharactersCanBeAdded) {
  Reader r("a_b-c.d");
  ASSERT_TRUE(r->ReadLine(false));
  r->AddKeywordChar('_');
  // The codes of '-' and '.' are neighbours, so this range adds exactly these two. The reversed
  // range and the zero after it must leave the result unchanged.
  r->AddKeywordCharRange('-', '.');
  r->AddKeywordCharRange('z', 'a');
  r->AddKeywordChar(0);
  char word[16];
  ASSERT_TRUE(r->ReadKeyword(word, sizeof word));
  EXPECT_STREQ(word, "a_b-c.d");
}

// What an expression gives and the messages it draws.
TEST(TextExpressionTest, IntegerExpressions) {
  // Chains of equal operators group from the right: 8-2-1 is 8-(2-1) = 7 and 8/2/2 is 8/(2/2) = 8.
  // Character constants pack high byte first, so 'AB' is 65*256+66 = 16706, and a single 0xff is
  // sign-extended to -1. Overflow wraps, so 65536*65536 gives 0. Parentheses may nest 256 deep but
  // not 257, and a long run of minus signs is refused too.
  struct Case {
    std::string text;
    bool ok;
    std::int32_t value;
    const char* messages;
  } cases[] = {
      {"2+3*4", true, 14, ""},
      {"(2+3)*4", true, 20, ""},
      {"-3+5", true, 2, ""},
      {"0x10", true, 16, ""},
      {"010", true, 8, ""},
      {"0", true, 0, ""},
      {"'AB'", true, 16706, ""},
      {"'\xff'", true, -1, ""},
      {"8-2-1", true, 7, ""},
      {"8/2/2", true, 8, ""},
      {"2*3+4", true, 10, ""},
      {"2.75", true, 2, ""},
      {"-2.75", true, -2, ""},
      {".5", true, 0, ""},
      {"1 // note", true, 1, ""},
      {"3 ) rest", true, 3, ""},
      {"-(-(4))", true, 4, ""},
      {"2147483647+1", true, INT32_MIN, ""},
      {"65536*65536", true, 0, ""},
      {"(-2147483647-1)/-1", true, INT32_MIN, ""},
      {"-2147483648", true, INT32_MIN, ""},
      {"-99999999999", true, INT32_MIN, ""},
      {"-5-3", true, -8, ""},
      {"- 7", true, -7, ""},
      {"7/-2", true, -3, ""},
      {"1/0", false, 0, "2 t.txt(1): E0043: Division by zero"},
      {"1+", false, 1, "2 t.txt(1): E0042: Syntax error"},
      {"x", false, 0, "2 t.txt(1): E0042: Syntax error"},
      {"(1", false, 0, "2 t.txt(1): E0041: Syntax error: ')' expected"},
      {"'ABCDE'", false, 0, "2 t.txt(1): E0042: Syntax error: ''' expected"},
      {"'AB", false, 0, "2 t.txt(1): E0008: Character expected | 2 t.txt(1): E0042: Syntax error: ''' expected"},
      {std::string(256, '(') + "1" + std::string(256, ')'), true, 1, ""},
      {std::string(257, '(') + "1" + std::string(257, ')'), false, 0, "2 t.txt(1): E0042: Syntax error"},
      {std::string(300, '-') + "1", false, 0, "2 t.txt(1): E0042: Syntax error"},
  };
  for (const Case& c : cases) {
    Reader r(c.text);
    r->SetCommentMarker("//");
    ASSERT_TRUE(r->ReadLine(false));
    // A value that no case expects, so that a call which leaves it unwritten is noticed. Failures
    // write as well: "1+" returns false but stores 1, the operand already read.
    std::int32_t value = 12345;
    EXPECT_EQ(r->ReadExpression(&value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(r.out.joined(), c.messages) << c.text;
  }
}

// The chain has 100000 additions, far beyond the nesting limit of 256, so chained operators must
// not count as nesting. The sum is 1 + 100000.
TEST(TextExpressionTest, ALongChainNeedsNoDeepStack) {
  std::string chain = "1";
  for (int i = 0; i < 100000; ++i) chain += "\n+1";
  Reader r(chain);
  r->SetMultiLine(true);
  ASSERT_TRUE(r->ReadLine(false));
  std::int32_t value = 0;
  EXPECT_TRUE(r->ReadExpression(&value));
  EXPECT_EQ(value, 100001);
}

// Unlike the integer form, division by zero is no error here and gives infinity, and 1/2 keeps its
// fraction. The expected values are exact in binary, so comparing with EXPECT_EQ is sound.
TEST(TextExpressionTest, FloatExpressions) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  } cases[] = {
      {"1/2", true, 0.5f},  {"-1.5*2", true, -3.0f}, {"'A'", true, 65.0f}, {"8-2-1", true, 7.0f},
      {"1/0+0", true, INFINITY}, {"2.5+.25", true, 2.75f}, {"0x10/4", true, 4.0f}, {"(", false, 0.0f},
  };
  for (const Case& c : cases) {
    Reader r(c.text);
    ASSERT_TRUE(r->ReadLine(false));
    float value = 99;
    EXPECT_EQ(r->ReadExpression(&value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

}  // namespace
