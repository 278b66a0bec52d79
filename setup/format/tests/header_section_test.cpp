/*
 * Tests header directives on their way from text to HEADER_DIRECTIVE records, into the owner and
 * back to text. Several tests parse a short header through a GSF_DOCUMENT and look at the records;
 * others fill records by hand, which also allows kinds the writer does not know. Data folder
 * settings are kept in the owner, so a second document with the same owner meets the values the
 * first one set.
 */
#include "setup/format/header_section.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fs/tests/message_capture.h"
#include "setup/format/gsf_document.h"
#include "setup/format/plain_owner.h"
#include "setup/format/tests/document_io.h"
#include "setup/format/tests/section_io.h"

namespace {

using namespace gsf2;

// The header's directives read from one ".Header" section of text.
const HEADER_SECTION* readHeader(GSF_DOCUMENT* doc, const std::string& body, MessageCapture* out,
                                 const char* name = "doc.gsf") {
  if (!readDocument(doc, ".Header\n" + body + ".End\n", out, kReadableKinds, name)) return nullptr;
  return doc->FindHeaderSection("");
}

TEST(HeaderSection, ANameWithAColonAndNoIdKeepsItsColon) {
  HEADER_SECTION h(nullptr, nullptr, nullptr);
  HEADER_DIRECTIVE d{};
  d.kind = HEADER_INCLUDE;
  d.isFile = 1;
  std::strcpy(d.file, "c:/data/all.gsf");
  ASSERT_TRUE(h.AddDirective(d));
  // Clears the Include's fields, so that isFile and file do not carry over into the Ref.
  d = {};
  d.kind = HEADER_REF;
  std::strcpy(d.itemName, "a:b");
  d.targetKind = TARGET_FILE;
  std::strcpy(d.targetFile, "d:/x.gsf");
  ASSERT_TRUE(h.AddDirective(d));
  std::string written = writeSection(&h);
  // A colon separates a name from its id. A name that contains a colon and has no id is therefore
  // written with an extra colon at the end, an empty id, and the reader splits there:
  // "c:/data/all.gsf:" gives back c:/data/all.gsf and an empty section name.
  EXPECT_EQ(written,
            ".Header\r\nInclude     \"c:/data/all.gsf:\"\r\nRef         \"a:b:\", \"d:/x.gsf:\"\r\n"
            ".End // Header section\r\n");
  MessageCapture out;
  GSF_DOCUMENT doc(nullptr, "h.gsf");
  ASSERT_TRUE(readDocument(&doc, written, &out)) << out.joined();
  const HEADER_SECTION* back = doc.FindHeaderSection("");
  EXPECT_STREQ(back->GetIncludeFile(0), "c:/data/all.gsf");
  EXPECT_STREQ(back->GetDirective(0)->sectionName, "");
  EXPECT_STREQ(back->GetDirective(1)->itemName, "a:b");
  EXPECT_STREQ(back->GetDirective(1)->targetFile, "d:/x.gsf");
  // The other record is a Ref, so there is no second include file.
  EXPECT_EQ(back->GetIncludeFile(1), nullptr);
}

TEST(HeaderSection, ADriveLetterTargetWithoutIdSplitsAtItsColon) {
  MessageCapture out;
  GSF_DOCUMENT doc(nullptr, "h.gsf");
  const HEADER_SECTION* h = readHeader(&doc, "Ref \"a\", \"c:/x.gsf\"\n", &out);
  ASSERT_TRUE(h) << out.joined();
  // Without the closing colon the one after the drive letter is taken as the separator, and
  // "c:/x.gsf" falls apart into c and /x.gsf.
  EXPECT_STREQ(h->GetDirective(0)->targetFile, "c");
  EXPECT_STREQ(h->GetDirective(0)->targetId, "/x.gsf");
}

TEST(HeaderSection, ReferenceOptions) {
  MessageCapture out;
  GSF_DOCUMENT doc(nullptr, "h.gsf");
  const HEADER_SECTION* h = readHeader(&doc,
                                       "Ref \"a\", Null noshare deepnoshare 5\n"
                                       "Ref \"b\", Null deepnoshare generate_unique\n"
                                       "Ref \"c\", Null DEEPNOSHARE GENERATE_UNIQUE\n"
                                       "Ref \"d\", This:X, \"out.sbf\"\n",
                                       &out);
  ASSERT_TRUE(h) << out.joined();
  // Both sharing options may stand on one Ref, and the number after deepnoshare becomes the id.
  EXPECT_EQ(h->GetDirective(0)->noShare, 1);
  EXPECT_EQ(h->GetDirective(0)->deepNoShareId, 5);
  EXPECT_EQ(h->GetDirective(0)->generateUnique, 0);
  EXPECT_GT(h->GetDirective(1)->deepNoShareId, 0);
  EXPECT_EQ(h->GetDirective(1)->generateUnique, 1);
  // The text gives no number for generate_unique, so the reader supplies one above zero that
  // differs from line to line. The test compares the two ids and does not rely on their values.
  // The third line also shows that the option words match in capitals.
  EXPECT_NE(h->GetDirective(1)->deepNoShareId, h->GetDirective(2)->deepNoShareId);
  EXPECT_EQ(h->GetDirective(3)->targetKind, TARGET_THIS);
  EXPECT_STREQ(h->GetDirective(3)->targetId, "X");
  EXPECT_EQ(h->GetDirective(3)->outputKind, OUTPUT_FILE);
  EXPECT_STREQ(h->GetDirective(3)->outputFile, "out.sbf");
  EXPECT_EQ(h->GetDirective(3)->line, 5);
  EXPECT_STREQ(h->GetDirective(3)->sourceFile, "doc.gsf");
}

TEST(HeaderSection, DataFoldersGoToTheOwnerAndAreWrittenAsGiven) {
  PlainOwner owner;
  MessageCapture out;
  GSF_DOCUMENT doc(&owner, "/game/setup/doc.gsf");
  // The relative root is resolved against the folder of the document's path, so data becomes
  // /game/setup/data. The third line gives that same folder in full and the fourth repeats the
  // second; equal definitions are accepted.
  const HEADER_SECTION* h = readHeader(&doc,
                                       "DataFolderRoot \"data\"\n"
                                       "DataFolder \"tex\" \"textures\"\n"
                                       "DataFolderRoot \"/game/setup/data\"\n"
                                       "DataFolder \"tex\" \"textures\"\n",
                                       &out, doc.GetPath());
  ASSERT_TRUE(h) << out.joined();
  EXPECT_STREQ(owner.GetDataFolderRoot(), "/game/setup/data");
  char folder[260];
  HEADER_SECTION::GetDataFolder(&owner, "tex", folder);
  EXPECT_STREQ(folder, "textures");
  // The buffer still holds textures from the call before, so the empty result shows that an
  // unknown name clears it.
  HEADER_SECTION::GetDataFolder(&owner, "none", folder);
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(HEADER_SECTION::GetDataFolderRoot(&owner), "/game/setup/data");
  // The records keep the words of the file: the root is written as data, not as the resolved path,
  // and repeated lines are written again.
  EXPECT_EQ(writeSection(doc.GetSection(0)),
            ".Header\r\nDataFolderRoot \"data\"\r\nDataFolder \"tex\" \"textures\"\r\n"
            "DataFolderRoot \"/game/setup/data\"\r\nDataFolder \"tex\" \"textures\"\r\n.End // Header section\r\n");

  // A second document with the same owner runs into the values already stored there, and a
  // different value for either setting fails the read.
  GSF_DOCUMENT other(&owner, "/game/setup/doc.gsf");
  EXPECT_FALSE(readHeader(&other, "DataFolderRoot \"/elsewhere\"\n", &out));
  EXPECT_NE(out.joined().find("DataFolderRoot already defined. Prev - /game/setup/data. New - /elsewhere"),
            std::string::npos)
      << out.joined();
  EXPECT_FALSE(readHeader(&other, "DataFolder \"tex\" \"other\"\n", &out));
  EXPECT_NE(out.joined().find("DataFolder for 'tex' already defined"), std::string::npos) << out.joined();
  // The refused definition has not replaced the earlier one.
  HEADER_SECTION::GetDataFolder(&owner, "tex", folder);
  EXPECT_STREQ(folder, "textures");
}

TEST(HeaderSection, ForceOutputForms) {
  MessageCapture out;
  GSF_DOCUMENT doc(nullptr, "h.gsf");
  const HEADER_SECTION* h = readHeader(&doc, "ForceOutput $Self\nForceOutput $PRIMARY\nForceOutput \"a.sbf\"\n", &out);
  ASSERT_TRUE(h) << out.joined();
  EXPECT_EQ(h->GetDirective(0)->outputKind, OUTPUT_SELF);
  EXPECT_EQ(h->GetDirective(1)->outputKind, OUTPUT_PRIMARY);
  EXPECT_EQ(h->GetDirective(2)->outputKind, OUTPUT_FILE);
  // With the C++ escapes resolved, the first value is a dot and a backslash. The last one begins
  // like $self, so the keyword has to match as a whole word and not by its first letters.
  for (const char* bad : {"ForceOutput \".\\\"\n", "ForceOutput \"\"\n", "ForceOutput $selfish\n"}) {
    GSF_DOCUMENT d(nullptr, "h.gsf");
    EXPECT_FALSE(readHeader(&d, bad, &out)) << bad;
  }
}

TEST(HeaderSection, UnknownRecordsFailTheWrite) {
  HEADER_SECTION h(nullptr, "H", nullptr);
  HEADER_DIRECTIVE d{};
  d.kind = 10;
  // AddDirective takes the unknown kind without complaint; it is noticed when the section is
  // written.
  ASSERT_TRUE(h.AddDirective(d));
  MessageCapture out;
  EXPECT_EQ(writeSection(&h, &out), "<failed>");
  EXPECT_NE(out.joined().find("Undefined command id in header section"), std::string::npos);
  // Takes the unknown record out, so that the second write fails because of the new record alone.
  // The list is then empty and a further removal returns false.
  ASSERT_TRUE(h.RemoveDirective(0));
  EXPECT_FALSE(h.RemoveDirective(0));
  d.kind = HEADER_DELAY_REF;
  d.targetKind = 3;
  ASSERT_TRUE(h.AddDirective(d));
  EXPECT_EQ(writeSection(&h, &out), "<failed>");
  EXPECT_NE(out.joined().find("Undefined command id in header section (Ref/DelayRef item)"), std::string::npos);
}

TEST(HeaderSection, IncludeFilesAreLookedUpThroughTheOwner) {
  PlainOwner owner;
  MessageCapture out;
  // The content is not what matters here: the reader lends its name, whose folder turns ./none.gsf
  // into dir/none.gsf, and passes on the message.
  fs::FILE_TEXT_READER* reader = fs::System::OpenTextReaderOnMemory("dir/doc.gsf", "x", 1, &out);
  ASSERT_NE(reader, nullptr);
  // The file is absent in both calls. The third argument decides whether that counts as a failure.
  EXPECT_TRUE(HEADER_SECTION::CheckIncludeFile(reader, "./none.gsf", false, &owner));
  EXPECT_FALSE(HEADER_SECTION::CheckIncludeFile(reader, "./none.gsf", true, &owner));
  reader->Close();
  EXPECT_NE(out.joined().find("Can't find include file dir/none.gsf"), std::string::npos) << out.joined();
}

}  // namespace
