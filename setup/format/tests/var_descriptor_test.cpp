/*
 * Checks the typed setup variables through their text form and through Get and Set. readValue and
 * writeValue wrap a variable in an in-memory reader or writer, so a case can compare plain
 * strings. The tables run the different kinds through good values, malformed values and index
 * limits, and the later cases cover ownership, cutting of long input and the states that Clone and
 * the copying constructor carry over. The process locale is set before the first test, so number
 * formatting is checked under it.
 */
#include "setup/format/var_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fs/drives/system.h"
#include "fs/streams/file_stream_mem.h"
#include "fs/tests/message_capture.h"
#include "fs/tests/text_locale.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"

namespace {

using namespace gsf2;

// Initialised at namespace scope so that the locale is in place before a test body runs. The
// expected numbers below use '.' whatever that locale says.
const bool kLocaleAdopted = adoptEnvironmentLocale();

struct VarDeleter {
  void operator()(VAR_DESCRIPTOR* v) const { delete v; }
};
using VarPtr = std::unique_ptr<VAR_DESCRIPTOR, VarDeleter>;

// Reads one element from a line of text; the messages land in out.
bool readValue(VAR_DESCRIPTOR* var, const std::string& text, MessageCapture* out, int index = -1) {
  fs::FILE_TEXT_READER* reader = fs::System::OpenTextReaderOnMemory("v.gsf", text.data(), text.size(), out);
  EXPECT_NE(reader, nullptr);
  if (!reader) return false;
  // Read works on the current line, so the first line has to be loaded before the variable sees
  // the reader.
  EXPECT_TRUE(reader->ReadLine(true));
  bool ok = var->Read(reader, index);
  reader->Close();
  return ok;
}

// The text one element writes, or "<failed>".
std::string writeValue(const VAR_DESCRIPTOR* var, int index = -1) {
  // 256 is only a starting size: LongestTextAndPathStillRead gets 1025 bytes back through this
  // stream.
  auto* stream = new fs::FILE_STREAM_MEM_WRITE(256);
  auto* writer = new fs::FILE_TEXT_WRITER("w", stream, nullptr);
  bool ok = var->Write(writer, index);
  // The bytes are copied out while the writer is still open, so the result depends on neither the
  // stream nor the writer afterwards.
  std::string bytes(stream->GetFileSize(), '\0');
  if (!bytes.empty()) stream->FillMemoryPtr(bytes.data(), bytes.size());
  writer->Close();
  return ok ? bytes : "<failed>";
}

TEST(VarDescriptor, ValuesReadAndWriteInEachKind) {
  struct Case {
    int type;
    const char* input;
    const char* written;
  };
  // The written form need not match the input. ARGB keeps the low byte of a component, so 300
  // becomes 0x2C, and three components gain a leading alpha of 0. Adjacent strings are joined for
  // TEXT, while FILE takes the first one and ignores "x". Floats are rounded to six decimals.
  const Case cases[] = {
      {VAR_TYPE_BOOL, "7", "1"},
      {VAR_TYPE_BOOL, "0", "0"},
      {VAR_TYPE_INT, "2 + 3 * 4", "14"},
      {VAR_TYPE_INT, "0x10", "16"},
      {VAR_TYPE_INT, "-2147483647", "-2147483647"},
      {VAR_TYPE_FLOAT, "1.5", "1.500000"},
      {VAR_TYPE_FLOAT, "-0.1234567", "-0.123457"},
      {VAR_TYPE_TEXT, "\"ab\" \"cd\"", "\"abcd\""},
      {VAR_TYPE_TEXT, "\"\"", "\"\""},
      {VAR_TYPE_FILE, "\"data\\\\car.gsf\" \"x\"", "\"data\\\\car.gsf\""},
      {VAR_TYPE_ARGB, "{1, 2, 3}", "{0x00, 0x01, 0x02, 0x03}"},
      {VAR_TYPE_ARGB, "{0xFF,300,2,3}", "{0xFF, 0x2C, 0x02, 0x03}"},
      {VAR_TYPE_R2DV, "{1, -2.5}", "{1.000000, -2.500000}"},
      {VAR_TYPE_R3DV, "{1,2,3}", "{1.000000, 2.000000, 3.000000}"},
      {VAR_TYPE_RECT, "{0, 0.5, 640, 480}", "{0.000000, 0.500000, 640.000000, 480.000000}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    VarPtr var(CreateVariable(c.type, "v", -1));
    ASSERT_TRUE(var);
    EXPECT_EQ(var->GetType(), c.type);
    MessageCapture out;
    EXPECT_TRUE(readValue(var.get(), c.input, &out));
    EXPECT_EQ(out.joined(), "");
    EXPECT_EQ(writeValue(var.get()), c.written);
    // What was written reads back to the same text.
    VarPtr again(CreateVariable(c.type, "v", -1));
    EXPECT_TRUE(readValue(again.get(), c.written, &out));
    EXPECT_EQ(writeValue(again.get()), c.written);
  }
}

TEST(VarDescriptor, MalformedValuesFailWithTheReadersMessage) {
  struct Case {
    int type;
    std::string input;
    const char* message;
  };
  // The two long strings are exactly as long as their capacity, which leaves no room for the
  // terminator. The unfinished expression is matched by the start of its code alone.
  const Case cases[] = {
      {VAR_TYPE_ARGB, "{1, 2}", "E0009: Unexpected character '}'; ',' expected"},
      {VAR_TYPE_ARGB, "1, 2, 3}", "E0009: Unexpected character '1'; '{' expected"},
      {VAR_TYPE_ARGB, "{1, 2, 3", "E0008: Character expected"},
      {VAR_TYPE_R2DV, "{1 2}", "E0009: Unexpected character '2'; ',' expected"},
      {VAR_TYPE_R3DV, "{1, 2}", "E0009: Unexpected character '}'; ',' expected"},
      {VAR_TYPE_RECT, "{1, 2, 3, 4, 5}", "E0009: Unexpected character ','; '}' expected"},
      {VAR_TYPE_TEXT, "abc", "E0002: String expected"},
      {VAR_TYPE_TEXT, "\"abc", "E0003: String is not terminated"},
      {VAR_TYPE_TEXT, "\"" + std::string(1024, 'a') + "\"", "E0004: String is too long (max length: 1024)"},
      {VAR_TYPE_FILE, "\"" + std::string(260, 'a') + "\"", "E0004: String is too long (max length: 260)"},
      {VAR_TYPE_INT, "(1 +", "E00"},
  };
  for (const Case& c : cases) {
    // The trace is cut so that the strings of 260 and 1024 characters do not flood the output.
    SCOPED_TRACE(c.input.substr(0, 40));
    VarPtr var(CreateVariable(c.type, "v", -1));
    MessageCapture out;
    EXPECT_FALSE(readValue(var.get(), c.input, &out));
    EXPECT_NE(out.joined().find(c.message), std::string::npos) << out.joined();
  }
}

// One character less than in the failing cases above: 1023 + 1 = 1024 and 259 + 1 = 260 fill the
// two capacities exactly.
TEST(VarDescriptor, LongestTextAndPathStillRead) {
  VarPtr text(CreateVariable(VAR_TYPE_TEXT, "t", -1));
  VarPtr file(CreateVariable(VAR_TYPE_FILE, "f", -1));
  MessageCapture out;
  EXPECT_TRUE(readValue(text.get(), "\"" + std::string(1023, 'a') + "\"", &out));
  EXPECT_TRUE(readValue(file.get(), "\"" + std::string(259, 'b') + "\"", &out));
  EXPECT_EQ(writeValue(text.get()), "\"" + std::string(1023, 'a') + "\"");
  EXPECT_EQ(writeValue(file.get()), "\"" + std::string(259, 'b') + "\"");
}

TEST(VarDescriptor, IndexRuleForSingleValuesAndArrays) {
  struct Case {
    int count;
    int index;
    bool valid;
  };
  // A single value answers to -1 and refuses even 0, although it is stored in slot 0. An array of
  // 4 takes 0 to 3 and refuses -1, so the two ways of indexing never overlap.
  const Case cases[] = {
      {-1, -1, true}, {-1, 0, false}, {-1, 1, false}, {4, 0, true},     {4, 3, true},
      {4, -1, false}, {4, 4, false},  {4, 1025, false}, {1024, 1023, true}, {1024, 1024, false},
      {1024, -5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.index));
    // The type codes run without gaps from VAR_TYPE_BOOL to VAR_TYPE_FILE, so the loop reaches
    // each kind. Unset elements can be written, which makes the index the only reason for a
    // failure here.
    for (int type = VAR_TYPE_BOOL; type <= VAR_TYPE_FILE; ++type) {
      VarPtr var(CreateVariable(type, "v", c.count));
      EXPECT_EQ(var->IsValidIndex(c.index), c.valid);
      std::string written = writeValue(var.get(), c.index);
      EXPECT_EQ(written != "<failed>", c.valid) << type;
    }
    VAR_DESCRIPTOR_INT ints("i", c.count);
    std::int32_t value = 0;
    EXPECT_EQ(ints.Set(c.index, 5), c.valid);
    EXPECT_EQ(ints.Get(c.index, &value), c.valid);
    // A refused Get leaves the output alone, so value is still the 0 it started with.
    EXPECT_EQ(value, c.valid ? 5 : 0);
    MessageCapture out;
    EXPECT_EQ(readValue(&ints, "9", &out, c.index), c.valid);
  }
}

TEST(VarDescriptor, ControlCharactersInTextComeBack) {
  // Holds quotes, a backslash and control characters, which have to be escaped on writing and
  // decoded on reading for the text to fit on one line.
  const char* text = "say \"hi\" \\ tab\there\r\a\b\f\v\n'";
  VAR_DESCRIPTOR_TEXT var("t", -1);
  ASSERT_TRUE(var.Set(-1, text));
  std::string written = writeValue(&var);
  VAR_DESCRIPTOR_TEXT back("t", -1);
  MessageCapture out;
  ASSERT_TRUE(readValue(&back, written, &out));
  EXPECT_EQ(out.joined(), "");
  const char* read = nullptr;
  ASSERT_TRUE(back.Get(-1, &read));
  EXPECT_STREQ(read, text);
}

TEST(VarDescriptor, UnsetTextIsWrittenAsEmptyAndLongTextIsRefused) {
  VAR_DESCRIPTOR_TEXT var("t", 2);
  EXPECT_EQ(writeValue(&var, 1), "\"\"");
  ASSERT_TRUE(var.Set(0, "kept"));
  // 1024 characters leave no room for the terminator. The refused Set must not have released the
  // old string.
  EXPECT_FALSE(var.Set(0, std::string(1024, 'x').c_str()));
  const char* now = nullptr;
  ASSERT_TRUE(var.Get(0, &now));
  EXPECT_STREQ(now, "kept");
  EXPECT_TRUE(var.Set(0, std::string(1023, 'x').c_str()));
  // Clearing succeeds, and so does the Get after it: true means that the index is valid, not that
  // a string is present.
  EXPECT_TRUE(var.Set(0, nullptr));
  ASSERT_TRUE(var.Get(0, &now));
  EXPECT_EQ(now, nullptr);
}

TEST(VarDescriptor, ClonesAreIndependent) {
  VAR_DESCRIPTOR_TEXT text("Label", 3);
  ASSERT_TRUE(text.Set(0, "one"));
  ASSERT_TRUE(text.Set(2, "three"));
  text.SetNoValue(true);
  VarPtr copy(text.Clone());
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy->GetName(), "Label");
  EXPECT_EQ(copy->GetCount(), 3);
  // Clone clears noValue, unlike the constructor that takes another variable, which
  // NamesAndPathsAreCut checks.
  EXPECT_FALSE(copy->HasNoValue());
  auto* textCopy = static_cast<VAR_DESCRIPTOR_TEXT*>(copy.get());
  ASSERT_TRUE(textCopy->Set(0, "changed"));
  const char* value = nullptr;
  ASSERT_TRUE(text.Get(0, &value));
  EXPECT_STREQ(value, "one");
  ASSERT_TRUE(textCopy->Get(2, &value));
  EXPECT_STREQ(value, "three");
  // An element never set stays null in the copy rather than turning into an empty string.
  ASSERT_TRUE(textCopy->Get(1, &value));
  EXPECT_EQ(value, nullptr);

  VAR_DESCRIPTOR_R3DV vec("v", -1);
  ASSERT_TRUE(vec.Set(-1, {1, 2, 3}));
  VarPtr vecCopy(vec.Clone());
  R3DV got{};
  ASSERT_TRUE(static_cast<VAR_DESCRIPTOR_R3DV*>(vecCopy.get())->Get(-1, &got));
  EXPECT_EQ(got, (R3DV{1, 2, 3}));
}

TEST(VarDescriptor, NamesAndPathsAreCut) {
  std::string longName(200, 'n');
  VAR_DESCRIPTOR_FILE file(longName.c_str(), -1);
  EXPECT_EQ(std::strlen(file.GetName()), 127u);
  file.SetNoValue(true);
  // The source may be of another kind, since only the name, count and noValue are taken over.
  VAR_DESCRIPTOR_BOOL from(&file);
  EXPECT_STREQ(from.GetName(), file.GetName());
  EXPECT_EQ(from.GetCount(), -1);
  EXPECT_TRUE(from.HasNoValue());

  // An overlong path is cut and still accepted, whereas TEXT refuses an overlong string.
  ASSERT_TRUE(file.Set(-1, std::string(300, 'p').c_str()));
  char path[kPathCapacity];
  ASSERT_TRUE(file.Get(-1, path));
  EXPECT_EQ(std::strlen(path), 259u);
  VAR_DESCRIPTOR_FILE unset("u", -1);
  EXPECT_EQ(writeValue(&unset), "\"\"");
}

TEST(VarDescriptor, BoolSetKeepsTheByte) {
  VAR_DESCRIPTOR_BOOL flag("b", -1);
  // Read reduces a number to 0 or 1, but Set stores the byte it is given. The difference does not
  // show in the written text.
  ASSERT_TRUE(flag.Set(-1, 2));
  std::uint8_t value = 0;
  ASSERT_TRUE(flag.Get(-1, &value));
  EXPECT_EQ(value, 2);
  EXPECT_EQ(writeValue(&flag), "1");
}

TEST(VarDescriptor, UnknownTypeMakesNoVariable) {
  // 0 and 10 lie just outside the known codes 1 to 9.
  EXPECT_EQ(CreateVariable(0, "v", -1), nullptr);
  EXPECT_EQ(CreateVariable(10, "v", -1), nullptr);
}

TEST(VarDescriptor, RunsUnderTheAskedLocale) { expectAskedLocale(); }

}  // namespace
