/*
 * Checks how TEXT_SECTION reads, stores and writes free text. The cases hand readSection a body
 * that starts right after the .Text keyword, then look at the section, at the bytes from
 * writeSection or at the messages gathered in a MessageCapture. Two sections are built directly
 * with a null owner and reader, to reach states that reading does not give.
 */
#include "setup/format/text_section.h"

#include <gtest/gtest.h>

#include <string>

#include "fs/streams/file_stream_mem.h"
#include "fs/tests/message_capture.h"
#include "setup/format/tests/section_io.h"

namespace {

using gsf2::TEXT_SECTION;

TEST(TextSection, LinesComeBackWithTheirIndentation) {
  MessageCapture out;
  // The empty line and the comment line are dropped, the blanks before "second" stay, and .END
  // closes the body just as .End does.
  auto section = readSection<TEXT_SECTION>(" Notes\nfirst line\n\n  // only a comment\n  second\n.END\n", &out);
  ASSERT_TRUE(section) << out.joined();
  EXPECT_EQ(section->GetKind(), gsf2::GSF_SECTION_TEXT);
  EXPECT_STREQ(section->GetName(), "Notes");
  EXPECT_STREQ(section->GetText(), "first line\n  second\n");
  std::string written = writeSection(section.get());
  EXPECT_EQ(written, ".Text Notes\r\nfirst line\r\n  second\r\n\r\n.End // Text section\r\n");
  // The keyword must already be consumed when reading starts, so the bare name replaces the first
  // written line. The blank line written before .End is dropped again, which keeps both texts
  // equal.
  auto again = readSection<TEXT_SECTION>(" Notes" + written.substr(written.find("\r\n")), &out);
  ASSERT_TRUE(again) << out.joined();
  EXPECT_STREQ(again->GetText(), section->GetText());
}

TEST(TextSection, AnEmptySectionWrites) {
  MessageCapture out;
  auto section = readSection<TEXT_SECTION>("\n.End\n", &out);
  ASSERT_TRUE(section) << out.joined();
  EXPECT_STREQ(section->GetText(), "");
  EXPECT_EQ(writeSection(section.get()), ".Text\r\n\r\n.End // Text section\r\n");
  // A section built directly holds null where an empty body gives "", yet both write the same
  // bytes.
  TEXT_SECTION built(nullptr, nullptr, nullptr);
  EXPECT_EQ(built.GetText(), nullptr);
  EXPECT_EQ(writeSection(&built), ".Text\r\n\r\n.End // Text section\r\n");
}

TEST(TextSection, TheLongestTextIsKept) {
  // 8191 characters with the line ends: 90 lines of 89 and one of 90.
  std::string body;
  for (int i = 0; i < 90; ++i) body += std::string(89, 'x') + "\n";
  body += std::string(90, 'y') + "\n";
  ASSERT_EQ(body.size(), 8191u);
  MessageCapture out;
  auto section = readSection<TEXT_SECTION>("\n" + body + ".End\n", &out);
  ASSERT_TRUE(section) << out.joined();
  EXPECT_EQ(std::string(section->GetText()), body);
  auto longer = readSection<TEXT_SECTION>("\n" + body.substr(0, body.size() - 1) + "yy\n.End\n", &out);
  EXPECT_FALSE(longer);
  EXPECT_NE(out.joined().find("s.gsf(92): E0414 .Text section too long (max 8192 characters"), std::string::npos)
      << out.joined();
}

TEST(TextSection, MalformedSectionsFail) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The '#' is refused even behind blanks, and .Ending does not pass for .End.
  const Case cases[] = {
      {"\nsome text\n", "s.gsf(2): E0403 Expecting .End directive, but end of file found"},
      {"\nsome text\n.Ending\n", "s.gsf(3): E0404 .End keyword expected"},
      {"\n.\n", "s.gsf(2): E0005: Keyword expected"},
      {" !name\n.End\n", "s.gsf(1): E0005: Keyword expected"},
      {"\nfine\n  # not a directive here\n.End\n", "s.gsf(3): A text line cannot begin with '#'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MessageCapture out;
    EXPECT_FALSE(readSection<TEXT_SECTION>(c.text, &out));
    EXPECT_NE(out.joined().find(c.message), std::string::npos) << out.joined();
  }
}

TEST(TextSection, AFailedWriteAnswersFalse) {
  TEXT_SECTION section(nullptr, "n", nullptr);
  auto* writer = new fs::FILE_TEXT_WRITER("w", new fs::FILE_STREAM_MEM_CONST("", 0), nullptr);
  EXPECT_FALSE(section.Write(writer));
  writer->Close();
  EXPECT_FALSE(section.Write(nullptr));
}

}  // namespace
