/*
 * Writes small files into a temporary mounted folder, loads one as a document and follows its
 * header references through LoadReferences. The fixture keeps the system, the reference count and
 * the nesting level, while messages gather in the capture that the base fixture provides. The
 * tests cover the nesting limit, cycles, references within one file, missing and broken files, and
 * how a document is found again by path. A system keeps the documents it has loaded, so rewriting
 * a file needs a new system before the change is seen.
 */
#include <gtest/gtest.h>

#include <string>

#include "fs/tests/mounted_folder.h"
#include "setup/format/gsf_document.h"
#include "setup/format/system_root.h"

namespace {

using namespace gsf2;

constexpr std::uint32_t kAllKinds = GSF_READ_HEADER | GSF_READ_SETUP | GSF_READ_TEXT;
constexpr std::uint32_t kAllDirectives = 0x10 | 0x20 | 0x40;

class ReferenceWalk : public MountedFolderTest {
 protected:
  void SetUp() override {
    MountedFolderTest::SetUp();
    system = SYSTEM_ROOT::Create();
    ASSERT_TRUE(system->AddSourceFolder(root.path().c_str(), nullptr));
  }
  // Walks the unnamed section of the file.
  bool walk(const std::string& file) {
    GSF_DOCUMENT* doc = system->GetDocument((root / file).c_str(), kAllKinds, &out);
    if (!doc) return false;
    return system->LoadReferences(doc, "", false, &references, &nesting, &out, kAllDirectives);
  }
  // f0 references f1 ... up to f<count>, which references nothing.
  void writeChain(int count) {
    for (int i = 0; i < count; ++i)
      root.write("f" + std::to_string(i) + ".gsf",
                 ".Header\nRef \"next\", \"f" + std::to_string(i + 1) + ".gsf:\"\n.End\n");
    root.write("f" + std::to_string(count) + ".gsf", ".Setup\nInt Last = 1\n.End\n");
  }

  std::unique_ptr<SYSTEM_ROOT> system;
  int references = 0;
  int nesting = 0;
};

constexpr const char* kNesting = "Too may nested references (max 50). Possible recursive references found";

TEST_F(ReferenceWalk, FiftyNestedReferencesLoadAndFiftyOneDoNot) {
  writeChain(50);
  EXPECT_TRUE(walk("f0.gsf")) << out.joined();
  EXPECT_EQ(references, 50);
  // The level is back at 0 once the walk has unwound; the failing walk below must leave it so too.
  EXPECT_EQ(nesting, 0);
  EXPECT_NE(system->FindDocument((root / "F50.GSF").c_str()), nullptr);
  EXPECT_EQ(out.joined().find(kNesting), std::string::npos);

  writeChain(51);
  auto fresh = SYSTEM_ROOT::Create();
  // The old system still holds f50.gsf as the end of the chain. Only a fresh one reads the new
  // f50.gsf, which now names f51.gsf.
  system = std::move(fresh);
  system->AddSourceFolder(root.path().c_str(), nullptr);
  references = 0;
  EXPECT_FALSE(walk("f0.gsf"));
  // The capture still holds the first walk's messages, but the check above showed the nesting text
  // was not among them.
  EXPECT_NE(out.joined().find(kNesting), std::string::npos) << out.joined();
  EXPECT_EQ(nesting, 0);
}

TEST_F(ReferenceWalk, AReferenceCycleBetweenTwoFilesStopsWithTheNestingMessage) {
  root.write("a.gsf", ".Header\nRef \"b\", \"b.gsf:\"\n.End\n");
  root.write("b.gsf", ".Header\nRef \"a\", \"a.gsf:\"\n.End\n");
  // No separate cycle check is expected: a and b load each other until the nesting limit stops
  // them.
  EXPECT_FALSE(walk("a.gsf"));
  EXPECT_NE(out.joined().find(kNesting), std::string::npos) << out.joined();
  EXPECT_NE(out.joined().find("An error occured during loading references from file "), std::string::npos);
}

TEST_F(ReferenceWalk, IncludingThisUnderTheHeadersOwnNameIsRefused) {
  // The walk starts in the unnamed header, enters Body through the reference, and there meets an
  // include that names Body again.
  root.write("self.gsf", ".Header Body\nInclude this:Body\n.End\n.Header\nRef \"b\", This:Body\n.End\n");
  EXPECT_FALSE(walk("self.gsf"));
  EXPECT_NE(out.joined().find("Include this - reference to the same section name is not allowed: Body"),
            std::string::npos)
      << out.joined();
}

TEST_F(ReferenceWalk, AThisReferenceToItsOwnSectionIsWalkedSkipping) {
  root.write("own.gsf", ".Header\nRef \"me\", This\nRef \"x\", Null\nInclude this:Part\n.End\n"
                        ".Header Part\nRef \"p\", \"part.gsf:\"\n.End\n");
  root.write("part.gsf", ".Setup\nInt A = 1\n.End\n");
  // Following "me" would enter the same header again without end, so success shows that it is
  // passed over.
  EXPECT_TRUE(walk("own.gsf")) << out.joined();
  EXPECT_EQ(references, 3);
  // Finding part.gsf shows that the references of the included Part header were followed too.
  EXPECT_NE(system->FindDocument((root / "part.gsf").c_str()), nullptr);
}

TEST_F(ReferenceWalk, AMissingOrBrokenFileIsNamedWithItsReference) {
  root.write("m.gsf", ".Header\nRef \"b\", \"none.gsf:\"\n.End\n");
  EXPECT_FALSE(walk("m.gsf"));
  // The number in brackets is the line of the Ref in the referring file, here the second.
  EXPECT_NE(out.joined().find("Can't find file none.gsf referenced from " + (root / "m.gsf") + "(2)"),
            std::string::npos)
      << out.joined();

  root.write("n.gsf", ".Header\nRef \"b\", \"broken.gsf:\"\n.End\n");
  root.write("broken.gsf", ".Setup\nInt = \n");
  EXPECT_FALSE(walk("n.gsf"));
  EXPECT_NE(out.joined().find("An error occured during loading the file " + (root / "broken.gsf")),
            std::string::npos)
      << out.joined();
}

TEST_F(ReferenceWalk, DocumentsAreFoundWhateverTheCaseAndSeparators) {
  root.write("Car.gsf", ".Setup\nInt A = 1\n.End\n");
  GSF_DOCUMENT* doc = system->GetDocument((root / "Car.gsf").c_str(), kAllKinds, &out);
  ASSERT_NE(doc, nullptr) << out.joined();
  std::string other = root / "CAR.GSF";
  // The changed path differs from the loaded one in the case of the file name and in its
  // separators, and must still lead to the same document.
  for (char& c : other) c = c == '/' ? '\\' : c;
  EXPECT_EQ(system->FindDocument(other.c_str()), doc);
  // A second request gives the same object instead of loading the file again.
  EXPECT_EQ(system->GetDocument((root / "Car.gsf").c_str(), kAllKinds, &out), doc);
  EXPECT_EQ(system->GetDocument((root / "none.gsf").c_str(), kAllKinds, &out), nullptr);
  // A name that begins with a star comes back unchanged though no such file exists; an ordinary
  // name that is not found gives an empty string.
  EXPECT_EQ(system->ResolvePath("*virtual"), "*virtual");
  EXPECT_EQ(system->ResolvePath("Car.gsf"), root / "Car.gsf");
  EXPECT_EQ(system->ResolvePath("none.gsf"), "");
}

}  // namespace
