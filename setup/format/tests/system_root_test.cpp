/*
 * Exercises the settings a system root holds: search folders, data folders, forced include, global
 * defines and platform. Most tests set values and read them straight back; the last two read a
 * document to show that the settings reach the text reader. Relative names that begin with a dot
 * are resolved against the current file when they are set, whereas the data folder root is joined
 * on at lookup. The platform also brings an object saver and a layout number, and cloning depends
 * on it.
 */
#include "setup/format/system_root.h"

#include <gtest/gtest.h>

#include <string>

#include "fs/tests/mounted_folder.h"
#include "fs/tests/message_capture.h"
#include "fs/tests/temp_dir.h"
#include "setup/format/gsf_document.h"
#include "setup/format/setup_section.h"
#include "setup/format/tests/document_io.h"

namespace {

using namespace gsf2;

// The value of "Int Seen" in the document's first unnamed Setup section, or -1.
std::int32_t seenValue(SYSTEM_ROOT* system, const std::string& text, MessageCapture* out) {
  // The document is given the system because its reader takes the defines, the platform and the
  // forced include from there. A result of -1 covers a failed read, a missing section and a
  // missing variable alike, so the expected values in the tests are all positive.
  GSF_DOCUMENT doc(system, "doc.gsf");
  if (!readDocument(&doc, text, out)) return -1;
  SETUP_SECTION* section = doc.GetSetupSection(0, "");
  std::int32_t value = -1;
  if (!section || !section->GetInt("Seen", &value, -1)) return -1;
  return value;
}

using SystemRootFiles = MountedFolderTest;

TEST(SystemRoot, AForcedIncludeBeginningWithDotNamesTheFileBesideTheCurrentOne) {
  auto system = SYSTEM_ROOT::Create();
  ASSERT_TRUE(system);
  // A null name is refused even when a current file is given.
  EXPECT_FALSE(system->SetForcedInclude(nullptr, "a/b.gsf"));
  EXPECT_TRUE(system->SetForcedInclude("./x.gsf", "folder/sub/cur.gsf"));
  // The last part of the current path is replaced, so "folder/sub/cur.gsf" and "./x.gsf" give
  // "folder/sub/x.gsf". A name without the leading dot is kept as written, as the next case shows.
  EXPECT_STREQ(system->GetForcedInclude(), "folder/sub/x.gsf");
  EXPECT_TRUE(system->SetForcedInclude("other/y.gsf", "folder/cur.gsf"));
  EXPECT_STREQ(system->GetForcedInclude(), "other/y.gsf");
}

TEST(SystemRoot, FolderListsRefuseDollarNamesTheFiftyFirstAndOverlongPaths) {
  auto system = SYSTEM_ROOT::Create();
  EXPECT_FALSE(system->AddIncludeFolder("$(ROOT)/inc", nullptr));
  EXPECT_FALSE(system->AddSourceFolder("$src", nullptr));
  // The refused folders must take no slot, since the count below relies on an empty list at this
  // point.
  EXPECT_FALSE(system->AddIncludeFolder(std::string(260, 'a').c_str(), nullptr));
  EXPECT_TRUE(system->AddIncludeFolder("./inc", "data/cars/car.gsf"));
  EXPECT_STREQ(system->GetIncludeFolders().GetAt(0), "data/cars/inc");
  // Starts at 1 because "./inc" already fills the first slot; 49 more make the 50 that the list
  // can hold.
  for (int i = 1; i < fs::SEARCH_PATH_LIST::kSlots; ++i)
    EXPECT_TRUE(system->AddIncludeFolder(("inc" + std::to_string(i)).c_str(), nullptr));
  EXPECT_FALSE(system->AddIncludeFolder("one_too_many", nullptr));
  EXPECT_EQ(system->GetIncludeFolders().Count(), 50);
  EXPECT_EQ(system->GetSourceFolders().Count(), 0);
}

TEST_F(SystemRootFiles, SourceFoldersAreSearchedBeforeTheNameItself) {
  root.write("src/a.gsf", "");
  root.write("b.gsf", "");
  auto system = SYSTEM_ROOT::Create();
  ASSERT_TRUE(system->AddSourceFolder((root / "src").c_str(), nullptr));
  char found[GSF_OWNER::kPathCapacity];
  ASSERT_TRUE(system->FindSourceFile("a.gsf", found));
  EXPECT_EQ(std::string(found), root / "src/a.gsf");
  // This file is not in the source folder, so it is found by its own full path.
  ASSERT_TRUE(system->FindSourceFile((root / "b.gsf").c_str(), found));
  EXPECT_EQ(std::string(found), root / "b.gsf");
  EXPECT_FALSE(system->FindSourceFile("missing.gsf", found));

  fs::SEARCH_PATH_LIST same;
  same.Add((root / "src").c_str());
  EXPECT_TRUE(system->SameSourceFolders(same));
  // One extra entry is enough to make the lists differ; they are compared as a whole, not searched
  // for a common folder.
  same.Add("more");
  EXPECT_FALSE(system->SameSourceFolders(same));
  system->SetSourceFolders(same);
  EXPECT_TRUE(system->SameSourceFolders(same));
}

TEST(SystemRoot, DataFoldersAndTheirRoot) {
  auto system = SYSTEM_ROOT::Create();
  char out[GSF_OWNER::kPathCapacity];
  // The refused null does not count as setting the root, so the real one is still accepted below.
  EXPECT_FALSE(system->SetDataFolderRoot(nullptr));
  EXPECT_TRUE(system->AddDataFolder("Textures", "tex/cars"));
  // A name can be given once. The first folder stays, as the lookup below shows.
  EXPECT_FALSE(system->AddDataFolder("Textures", "elsewhere"));
  EXPECT_FALSE(system->AddDataFolder("Long", std::string(260, 'f').c_str()));
  EXPECT_FALSE(system->ResolveDataFolder("Sounds", out));
  ASSERT_TRUE(system->ResolveDataFolder("Textures", out));
  EXPECT_STREQ(out, "tex/cars");
  EXPECT_TRUE(system->SetDataFolderRoot("/game/data"));
  // The root can be set just once; a second attempt fails and leaves the first in place.
  EXPECT_FALSE(system->SetDataFolderRoot("/other"));
  EXPECT_STREQ(system->GetDataFolderRoot(), "/game/data");
  ASSERT_TRUE(system->ResolveDataFolder("Textures", out));
  // The folder was added before the root was known, so the root must be joined on when resolving:
  // "/game/data" and "tex/cars" give "/game/data/tex/cars".
  EXPECT_STREQ(out, "/game/data/tex/cars");
  // Data folder names are compared with regard to case, unlike the variable names of a section.
  EXPECT_EQ(system->FindDataFolder("textures"), nullptr);
}

TEST(SystemRoot, LongDataFolderNamesAreComparedWhole) {
  auto system = SYSTEM_ROOT::Create();
  // The two names agree in their first 40 characters and differ in the last one. A comparison of a
  // shortened name would refuse the second or return the wrong folder, and the shared part alone
  // must match neither.
  std::string shared(40, 'n');
  EXPECT_TRUE(system->AddDataFolder((shared + "1").c_str(), "one"));
  EXPECT_TRUE(system->AddDataFolder((shared + "2").c_str(), "two"));
  EXPECT_STREQ(system->FindDataFolder((shared + "2").c_str()), "two");
  EXPECT_EQ(system->FindDataFolder(shared.c_str()), nullptr);
}

TEST(SystemRoot, PlatformsByName) {
  struct Case {
    const char* name;
    bool known;
    std::int32_t id;
    const char* reported;
    int layout;
  };
  // Names are accepted in any of the spellings listed, such as "PSP_MW" and "PSP-MW", and reported
  // in one fixed form. Id and layout are separate numberings: PC and NDS share layout 1, while
  // XBOX360 has id 8 but layout 7.
  const Case cases[] = {
      {"win32", true, 3, "PC", 1},       {"PC", true, 3, "PC", 1},         {"ps2", true, 1, "PS2", 2},
      {"XBOX", true, 2, "XBOX", 3},      {"gcn", true, 4, "GCN", 4},       {"PSP_MW", true, 5, "PSP-MW", 5},
      {"PSP-MW", true, 5, "PSP-MW", 5},  {"psp_gcc", true, 6, "PSP-GCC", 6}, {"NDS", true, 7, "NDS", 1},
      {"Xbox360", true, 8, "XBOX360", 7}, {"PS3", true, 9, "PS3", 8},      {"wii", true, 10, "WII", 9},
      {"AMIGA", false, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new system, because an unknown name does not reset the saver and layout
    // left by an earlier platform.
    auto system = SYSTEM_ROOT::Create();
    EXPECT_EQ(system->SetPlatform(c.name), c.known);
    EXPECT_EQ(system->GetPlatformId(), c.id);
    if (c.reported) {
      EXPECT_STREQ(system->GetPlatformName(), c.reported);
    } else {
      EXPECT_EQ(system->GetPlatformName(), nullptr);
    }
    EXPECT_EQ(system->GetLayoutNumber(), c.layout);
    EXPECT_EQ(system->GetObjectSaver() != nullptr, c.known);
  }
}

TEST(SystemRoot, AnUnknownPlatformClearsTheIdButKeepsTheSaver) {
  auto system = SYSTEM_ROOT::Create();
  EXPECT_FALSE(system->SetPlatform(nullptr));
  ASSERT_TRUE(system->SetPlatform("GCN"));
  EXPECT_TRUE(system->IsBigEndian());
  EXPECT_FALSE(system->SetPlatform(nullptr));
  // Null is refused without touching the platform, whereas an unknown name also fails but clears
  // the id and the name.
  EXPECT_EQ(system->GetPlatformId(), 4);
  EXPECT_FALSE(system->SetPlatform("nowhere"));
  EXPECT_EQ(system->GetPlatformId(), 0);
  EXPECT_EQ(system->GetPlatformName(), nullptr);
  EXPECT_NE(system->GetObjectSaver(), nullptr);
  // The layout stays with the saver, so id 0 together with layout 4 is a possible state. Code that
  // asks whether a platform is set must look at the id, not at the saver.
  EXPECT_EQ(system->GetLayoutNumber(), 4);
}

TEST(SystemRoot, ACloneTakesTheSettingsButNoDataFolders) {
  auto plain = SYSTEM_ROOT::Create();
  // Cloning needs a platform; without one the result is null, which callers have to check.
  EXPECT_EQ(SYSTEM_ROOT::Clone(*plain), nullptr);

  auto system = SYSTEM_ROOT::Create();
  ASSERT_TRUE(system->SetPlatform("XBOX360"));
  system->AddIncludeFolder("inc", nullptr);
  system->AddSourceFolder("src", nullptr);
  system->AddGlobalDefine("TOOL");
  system->SetForcedInclude("first.gsf", nullptr);
  system->SetDataFolderRoot("/root");
  system->AddDataFolder("Textures", "tex");
  auto clone = SYSTEM_ROOT::Clone(*system);
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetPlatformId(), 8);
  EXPECT_EQ(clone->GetLayoutNumber(), 7);
  ASSERT_NE(clone->GetObjectSaver(), nullptr);
  // The clone gets a saver of its own instead of sharing the pointer.
  EXPECT_NE(clone->GetObjectSaver(), system->GetObjectSaver());
  EXPECT_EQ(clone->GetIncludeFolders(), system->GetIncludeFolders());
  EXPECT_TRUE(clone->SameSourceFolders(system->GetSourceFolders()));
  EXPECT_TRUE(clone->GetGlobalDefines().IsDefined("TOOL"));
  EXPECT_STREQ(clone->GetForcedInclude(), "first.gsf");
  // The root is carried over although the folders beneath it are not, so a clone has to be given
  // its data folders again.
  EXPECT_STREQ(clone->GetDataFolderRoot(), "/root");
  EXPECT_EQ(clone->FindDataFolder("Textures"), nullptr);
}

TEST(SystemRoot, AConfiguredReaderSeesThePlatformAndGlobalDefines) {
  // The three sections exclude one another: 1 if __PSP__ is defined, else 2 if TOOL is, else 3.
  // The number read therefore names the branch taken.
  const std::string text =
      "#ifdef __PSP__\n.Setup\nInt Seen = 1\n.End\n#else\n#ifdef TOOL\n.Setup\nInt Seen = 2\n.End\n"
      "#else\n.Setup\nInt Seen = 3\n.End\n#endif\n#endif\n";
  struct Case {
    const char* platform;
    const char* define;
    std::int32_t seen;
  };
  // Both PSP platforms define __PSP__. The second case sets TOOL as well and must still give 1,
  // because the outer test is decided first.
  const Case cases[] = {{"PSP-MW", nullptr, 1}, {"PSP_GCC", "TOOL", 1}, {"PC", "TOOL", 2}, {nullptr, nullptr, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform ? c.platform : "none");
    auto system = SYSTEM_ROOT::Create();
    // Setting a null platform returns false and would end the test, so the case without a platform
    // skips the call.
    if (c.platform) {
      ASSERT_TRUE(system->SetPlatform(c.platform));
    }
    if (c.define) system->AddGlobalDefine(c.define);
    MessageCapture out;
    EXPECT_EQ(seenValue(system.get(), text, &out), c.seen) << out.joined();
  }
}

TEST_F(SystemRootFiles, TheForcedIncludeIsReadFirstAndAMissingOneFailsTheRead) {
  root.write("inc/first.gsf", "#define VALUE 7\n");
  auto system = SYSTEM_ROOT::Create();
  // The path is resolved beside car.gsf, which is never written; its name serves only to supply
  // the folder.
  ASSERT_TRUE(system->SetForcedInclude("./inc/first.gsf", (root / "car.gsf").c_str()));
  // VALUE is defined nowhere in the text itself, so reading 7 shows that the include came first
  // and that its define still holds in the document.
  EXPECT_EQ(seenValue(system.get(), ".Setup\nInt Seen = VALUE\n.End\n", &out), 7) << out.joined();

  auto missing = SYSTEM_ROOT::Create();
  // Here the file is absent, and the failure is expected when a document is read. A second capture
  // keeps its messages apart from those of the good read.
  missing->SetForcedInclude((root / "none.gsf").c_str(), nullptr);
  MessageCapture failed;
  EXPECT_EQ(seenValue(missing.get(), ".Setup\nInt Seen = 1\n.End\n", &failed), -1);
  EXPECT_NE(failed.joined().find("Can't prepare the reader"), std::string::npos) << failed.joined();
}

}  // namespace
