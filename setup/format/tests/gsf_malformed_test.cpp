// Malformed setup files: each fails the read with its numbered message,
// prefixed with the file name and line, and leaves nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "fs/tests/message_capture.h"
#include "setup/format/gsf_document.h"
#include "setup/format/plain_owner.h"
#include "setup/format/tests/document_io.h"

namespace {

using namespace gsf2;

// One faulty document and the text its messages must contain. The text is searched for anywhere in
// the joined output, so it may be just the beginning of a message, as in the E0012 row with its
// open end.
struct Case {
  std::string text;
  const char* message;
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// A text section of more than 8191 characters, line by line.
std::string longText() {
  std::string body;
  for (int i = 0; i < 100; ++i) body += repeat('t', 99) + "\n";
  return ".Text\n" + body + ".End\n";
}

TEST(GsfMalformed, EveryFaultHasItsMessage) {
  // Line numbers start at 1 and count blank lines, and a section without its .End is reported at
  // the last line of the text. Messages are compared as they are printed, uneven forms included:
  // E406 has three digits where E0405 has four. Whoever changes a message has to change its row
  // here.
  const Case cases[] = {
      {"Int a = 1\n", "bad.gsf(1): E0400 Dot with keyword expected"},
      {"\n.Settings\n.End\n", "bad.gsf(2): E0401 Undefined keyword: Settings. Header/Setup/Dialog/Text expected"},
      {".Setup\nInt a = 1\n", "bad.gsf(2): E0403 Expecting .End directive, but end of file found"},
      {".Dialog\nanything\n", "bad.gsf(2): E0403 Expecting .End directive, but end of file found"},
      {".Header\nDepend \"a\"\n", "bad.gsf(2): E0403 Expecting .End directive, but end of file found"},
      {".Text\nline\n", "bad.gsf(2): E0403 Expecting .End directive, but end of file found"},
      {".Setup\n.Ende\n", "bad.gsf(2): E0404 .End keyword expected"},
      {".Dialog\n.Item\n.End\n", "bad.gsf(2): E0404 .End keyword expected"},
      {".Header\nInclude2 \"x\"\n.End\n", "bad.gsf(2): E0405 Undefined keyword: Include2. Keyword for header section expected"},
      {".Header\nRef \"a\", $x\n.End\n", "bad.gsf(2): E406 Keyword expected"},
      {".Header\nRef \"a\", Nowhere\n.End\n", "bad.gsf(2): E407 'Null' or 'This' keywords expected"},
      {".Header\nRef \"a\", Null share\n.End\n", "bad.gsf(2): E407: NoShare/DeepNoShare/Independence Keyword expected"},
      {".Header\nRef \"a\", Null deepnoshare 0\n.End\n",
       "bad.gsf(2): E408: DeepNoShare ID - invalid integer parameter or value is out of range"},
      {".Header\nRef \"a\", Null deepnoshare many\n.End\n",
       "bad.gsf(2): E408: DeepNoShare ID - invalid integer parameter or value is out of range"},
      {".Header\nRef \"a\", Null deepnoshare 99999999999\n.End\n",
       "bad.gsf(2): E408: DeepNoShare ID - invalid integer parameter or value is out of range"},
      {".Header\nRef \"a\", Null deepnoshare\n.End\n", "bad.gsf(2): E409: invalid DeepNoShare parameters"},
      {".Header\nRef \"a\" Null\n.End\n", "bad.gsf(2): E0009: Unexpected character 'N'; ',' expected"},
      {".Setup\n\nLong a = 1\n.End\n", "bad.gsf(3): E0410 Undefined variable type: Long"},
      {".Setup\nInt = 1\n.End\n", "bad.gsf(2): E0411 Variable name expected"},
      {".Setup\nInt a[1025]\n.End\n", "bad.gsf(2): E0412 Wrong array dimension"},
      {longText(), "bad.gsf(83): E0414 .Text section too long (max 8192 characters"},
      {".Setup\nInt a[2] = {1}\n.End\n", "bad.gsf(2): Unexpected error during loading the variable a"},
      {".Header\nRef \"" + repeat('i', 128) + "\", Null\n.End\n", "bad.gsf(2): Identifier is too long"},
      {".Header\nInclude \"f:" + repeat('s', 128) + "\"\n.End\n", "bad.gsf(2): Identifier is too long"},
      {".Header\nComment " + repeat('c', 257) + "\n.End\n", "bad.gsf(2): Comment string is too long"},
      {".Header\nForceOutput \"./\"\n.End\n",
       "bad.gsf(2): Obsolete syntax. Use $self or $primary to specify output sbf file"},
      {".Header\nRef \"a\", Null, $mine\n.End\n",
       "bad.gsf(2): Obsolete syntax. Use $self or $primary to specify output sbf file"},
      {".Header\nDepend \"a\" \"b\"\n.End\n", "bad.gsf(2): E0012: Unexpected characters in line: end of line expected: "},
      {".Header\nInclude that\n.End\n", "bad.gsf(2): 'this' or a quoted file name expected after Include"},
      {".Setup\nText t = \"" + repeat('x', 1024) + "\"\n.End\n", "bad.gsf(2): E0004: String is too long"},
      // Only a macro can start a text line with '#', which would not read back.
      {"#define HASH #x\n.Text\nHASH\n.End\n", "bad.gsf(3): A text line cannot begin with '#'"},
  };
  for (const Case& c : cases) {
    // Cuts the trace short, since the longest text has more than 10000 characters.
    SCOPED_TRACE(c.text.substr(0, 80));
    // Owner, capture and document are new for each row, so that no message or setting from one row
    // can decide the next.
    PlainOwner owner;
    MessageCapture out;
    GSF_DOCUMENT doc(&owner, "bad.gsf");
    EXPECT_FALSE(readDocument(&doc, c.text, &out, kReadableKinds, "bad.gsf"));
    EXPECT_NE(out.joined().find(c.message), std::string::npos) << out.joined();
  }
}

// The limits themselves still read.
TEST(GsfMalformed, TheLimitsAreAccepted) {
  // Each value stops right at a limit that the table of faults oversteps by one: 256 comment
  // characters against 257, 127 identifier characters against 128, 1023 string characters against
  // 1024, and 1024 array elements against 1025. Name and id of a Ref each have the full 127. The
  // text line has 8190 characters and a newline, 8191 in all, and 2147483647 is the largest signed
  // 32-bit number.
  const std::string cases[] = {
      ".Header\nComment " + repeat('c', 256) + "\n.End\n",
      ".Header\nRef \"" + repeat('i', 127) + ":" + repeat('d', 127) + "\", Null deepnoshare 2147483647\n.End\n",
      ".Setup\nText t = \"" + repeat('x', 1023) + "\"\nInt a[1024]\n.End\n",
      ".Text\n" + repeat('t', 8190) + "\n.End\n",
  };
  for (const std::string& text : cases) {
    MessageCapture out;
    GSF_DOCUMENT doc(nullptr, "ok.gsf");
    EXPECT_TRUE(readDocument(&doc, text, &out)) << out.joined();
    GSF_DOCUMENT again(nullptr, "ok.gsf");
    // The written form may differ from the input in spacing, so the input is not compared. Instead
    // the written text is read and written once more, and both written texts must be equal; a
    // value lost or changed on the way back would show as a difference.
    std::string written = writeDocument(&doc);
    EXPECT_TRUE(readDocument(&again, written, &out)) << out.joined();
    EXPECT_EQ(writeDocument(&again), written);
  }
}

}  // namespace
