#include "setup/format/gsf_text_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "fs/drives/system.h"
#include "fs/tests/message_capture.h"
#include "fs/tests/temp_dir.h"
#include "setup/format/gsf_document.h"
#include "setup/format/plain_owner.h"
#include "setup/format/setup_section.h"
#include "setup/format/tests/document_io.h"

namespace {

using namespace gsf2;

// Reads every line of text through a setup reader owned by owner.
std::uint32_t readAll(const std::string& text, PlainOwner* owner, MessageCapture* out) {
  _GSF_TEXT_READER* reader = _GSF_TEXT_READER::OpenOnMemory("dir/p.gsf", text.data(), text.size(), owner, out);
  EXPECT_NE(reader, nullptr);
  if (!reader) return 0;
  while (reader->ReadLine(true)) {
  }
  // Taken before Close, after which the reader is not used again.
  std::uint32_t errors = reader->GetErrorCount();
  EXPECT_EQ(reader->GetOwner(), owner);
  reader->Close();
  return errors;
}

TEST(GsfTextReader, TheOwnersPragmasGoToTheOwner) {
  PlainOwner owner;
  MessageCapture out;
  EXPECT_EQ(readAll("#pragma forceinclude(\"./first.gsf\")\n#pragma includedir(\"inc\")\n"
                    "#pragma includedir(\"$skip\")\n#pragma globaldefine whatever it says\n",
                    &owner, &out),
            0u);
  EXPECT_EQ(out.joined(), "");
  // A path starting with ./ is resolved against the folder of the file being read, so dir/p.gsf
  // gives dir/first.gsf. The include folder below is kept as written.
  EXPECT_STREQ(_GSF_TEXT_READER::GetForcedInclude(&owner), "dir/first.gsf");
  EXPECT_STREQ(_GSF_TEXT_READER::GetForcedInclude(nullptr), "");
  ASSERT_EQ(owner.GetIncludeFolders().Count(), 1);
  EXPECT_STREQ(owner.GetIncludeFolders().GetAt(0), "inc");
}

TEST(GsfTextReader, PragmaNamesMatchExactlyAndBadSyntaxIsReported) {
  PlainOwner owner;
  MessageCapture out;
  readAll("#pragma FORCEINCLUDE(\"a.gsf\")\n", &owner, &out);
  EXPECT_NE(out.joined().find("W0002: Undefined #pragma directive"), std::string::npos) << out.joined();
  EXPECT_STREQ(owner.GetForcedInclude(), "");
  MessageCapture bad;
  EXPECT_EQ(readAll("#pragma forceinclude \"a.gsf\"\n#pragma includedir()\n", &owner, &bad), 2u);
  EXPECT_NE(bad.joined().find("dir/p.gsf(1): E0009"), std::string::npos) << bad.joined();
  EXPECT_NE(bad.joined().find("dir/p.gsf(2): E0002: String expected"), std::string::npos) << bad.joined();
  EXPECT_EQ(bad.joined().find("W0002"), std::string::npos) << bad.joined();
  EXPECT_STREQ(owner.GetForcedInclude(), "");
}

TEST(GsfTextReader, ANestedReaderContinuesOnTheOtherReadersStream) {
  std::string text = "prologue of another format\n.Setup\nInt a = 1\n.End\n.Setup\nLong b\n.End\n";
  MessageCapture out;
  fs::FILE_TEXT_READER* outer = fs::System::OpenTextReaderOnMemory("outer.txt", text.data(), text.size(), &out);
  ASSERT_NE(outer, nullptr);
  ASSERT_TRUE(outer->ReadLine(true));
  GSF_DOCUMENT doc(nullptr, "inner");
  EXPECT_FALSE(doc.ReadFromReader(kReadableKinds, 1, outer));
  // The section completed before the error stays in the document although the read returns false.
  EXPECT_EQ(doc.GetSectionCount(), 1);
  // The messages went through the outer reader, which counted them.
  EXPECT_EQ(outer->GetErrorCount(), 1u);
  EXPECT_NE(out.joined().find("outer.txt(6): E0410 Undefined variable type: Long"), std::string::npos)
      << out.joined();
  // The nested reader stopped at the faulty line without taking more, so the outer reader
  // continues with the .End behind it.
  EXPECT_TRUE(outer->ReadLine(true));
  EXPECT_STREQ(outer->GetLineBuffer(), ".End");
  outer->Close();
  EXPECT_EQ(_GSF_TEXT_READER::OpenNested(nullptr, nullptr), nullptr);
}

class GsfTextReaderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {root.path().c_str()};
    fs::System::MountDrives(roots);
  }
  void TearDown() override { fs::System::Destroy(); }

  TempDir root;
  MessageCapture out;
};

TEST_F(GsfTextReaderFiles, TheOwnerConfiguresTheReaderBeforeTheFirstLine) {
  // values.h lies outside the folder of car.gsf, and GEARS comes from a file car.gsf does not
  // mention. Both values can arrive only through the owner, which must be set up before ReadFile.
  root.write("inc/values.h", "#define SPEED 7\n");
  root.write("forced.gsf", "#define GEARS 5\n");
  root.write("car.gsf", "#include \"values.h\"\n.Setup\nInt speed = SPEED\nInt gears = GEARS\n.End\n");
  PlainOwner owner;
  ASSERT_TRUE(owner.AddIncludeFolder((root / "inc").c_str(), nullptr));
  ASSERT_TRUE(owner.SetForcedInclude((root / "forced.gsf").c_str(), nullptr));
  GSF_DOCUMENT doc(&owner, (root / "car.gsf").c_str());
  ASSERT_TRUE(doc.ReadFile(kReadableKinds, 1, &out)) << out.joined();
  std::int32_t speed = 0, gears = 0;
  ASSERT_NE(doc.FindSetupSection(""), nullptr);
  EXPECT_TRUE(doc.FindSetupSection("")->GetInt("speed", &speed, -1) && speed == 7);
  EXPECT_TRUE(doc.FindSetupSection("")->GetInt("gears", &gears, -1) && gears == 5);
  EXPECT_TRUE(doc.UsesPreprocessor());

  PlainOwner missing;
  ASSERT_TRUE(missing.SetForcedInclude((root / "none.gsf").c_str(), nullptr));
  GSF_DOCUMENT refused(&missing, (root / "car.gsf").c_str());
  // A forced include that cannot be opened refuses the whole file, although car.gsf itself was
  // read without trouble above.
  EXPECT_FALSE(refused.ReadFile(kReadableKinds, 1, &out));
  EXPECT_NE(out.joined().find("Can't prepare the reader"), std::string::npos) << out.joined();
  EXPECT_EQ(_GSF_TEXT_READER::Open((root / "none.gsf").c_str(), nullptr, &out), nullptr);
}

}  // namespace
