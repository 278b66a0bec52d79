/*
 * Tests how header directives in setup files become a graph of items under a SYSTEM_ROOT. Small
 * files are written to a temporary folder and read into documents, and LoadPrimary then builds the
 * items, starting from the primary document. The fixture offers two ways there: graph reads a
 * fixed list of files and builds at once, while load first lets LoadReferences follow the
 * references. Tests with several cases create a new SYSTEM_ROOT for each one, because documents
 * and items stay in the root that made them.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "fs/tests/mounted_folder.h"
#include "setup/format/exporter_item_list.h"
#include "setup/format/gsf_document.h"
#include "setup/format/gsf_file.h"
#include "setup/format/system_root.h"
#include "setup/format/text_section.h"

namespace {

using namespace gsf2;

constexpr std::uint32_t kAllKinds = GSF_READ_HEADER | GSF_READ_SETUP | GSF_READ_TEXT;
// Compared letter for letter with what is printed, so the spelling here has to follow the message.
// The leading 2 belongs to the captured text.
constexpr const char* kNesting = "2 Too may nested references (max 50). Possible recursive references found";
// The Setup and the Text section share a name, so one reference to engine.gsf:Engine brings both
// into the same item.
const char kEngine[] = ".Setup Engine\nInt Power = 7\n.End\n.Text Engine\nloud\n.End\n";

class ItemGraph : public MountedFolderTest {
 protected:
  void SetUp() override {
    // The base class goes first, so that its folder is ready when it is registered as a source
    // folder.
    MountedFolderTest::SetUp();
    system = SYSTEM_ROOT::Create();
    ASSERT_TRUE(system->AddSourceFolder(root.path().c_str(), nullptr));
  }
  // Reads the files without following references, then builds the graph
  // from the first.
  bool graph(std::initializer_list<const char*> files) {
    // The first file of the list becomes the primary one, so the order of the arguments matters.
    // As the walk is left out, cycles and deep nesting have to be noticed by LoadPrimary itself.
    GSF_DOCUMENT* primary = nullptr;
    for (const char* file : files) {
      GSF_DOCUMENT* doc = system->GetDocument((root / file).c_str(), kAllKinds, &out);
      if (!doc) return false;
      if (!primary) primary = doc;
    }
    return system->LoadPrimary(&out, primary);
  }
  // The walk loads what the primary file references, then the graph is built.
  bool load(const char* file) {
    GSF_DOCUMENT* doc = system->GetDocument((root / file).c_str(), kAllKinds, &out);
    int references = 0, nesting = 0;
    // The conditions are tested from left to right, so a primary file that could not be read never
    // reaches the walk, and a failed walk never reaches LoadPrimary.
    if (!doc || !system->LoadReferences(doc, "", false, &references, &nesting, &out, 0x70)) return false;
    return system->LoadPrimary(&out, doc);
  }
  // Compares whole messages from the leading number to the end, unlike the searches in
  // out.joined(), which accept a part.
  bool said(const std::string& message) const {
    for (const std::string& m : out.messages)
      if (m == message) return true;
    return false;
  }

  // Assigning a new root destroys the previous one, but only after Create has returned, so item
  // pointers taken from the old root must not be used afterwards.
  std::unique_ptr<SYSTEM_ROOT> system;
};

TEST_F(ItemGraph, AReferencedSectionBecomesAnItemWithItsSectionsAndText) {
  // In the first string engine is the item's name and motor the name of the reference. The second
  // gives the file and its section, the third the output file.
  root.write("car.gsf", ".Header\nRef \"engine:motor\", \"engine.gsf:Engine\", \"car.sbf\"\n.End\n");
  root.write("engine.gsf", kEngine);
  ASSERT_TRUE(load("car.gsf")) << out.joined();
  GSF_FILE* primary = system->GetPrimaryItem();
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(system->GetItem(0), primary);
  GSF_FILE* engine = system->GetItem(1);
  ASSERT_NE(engine, nullptr);
  EXPECT_STREQ(engine->GetName(), "engine");
  EXPECT_STREQ(engine->GetSection(), "Engine");
  EXPECT_STREQ(engine->GetOutput(), "car.sbf");
  EXPECT_EQ(engine->GetPath(), root / "engine.gsf");
  EXPECT_EQ(engine->GetState(), GSF_FILE::kLoaded);
  std::int32_t power = 0;
  EXPECT_TRUE(engine->LookupInt("Power", -1, &power));
  EXPECT_EQ(power, 7);
  ASSERT_NE(engine->GetTextSection(), nullptr);
  EXPECT_STREQ(engine->GetTextSection()->GetText(), "loud\n");
  const GSF_REFERENCE* reference = primary->FindReference("engine", "motor");
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->item, engine);
  // The kind tells which directive made the reference. The tests here see 0 for Ref, 1 for
  // DelayRef, 2 for LoadRef and 3 for Depend.
  EXPECT_EQ(reference->kind, 0);
  EXPECT_EQ(primary->GetChild(0), engine);
  // Find takes ENGINE and CAR.SBF although the header spells them in other letter case.
  EXPECT_EQ(system->GetItemList().Find("ENGINE", (root / "engine.gsf").c_str(), "engine", "CAR.SBF", 0), engine);
  // A root builds its graph once: a second LoadPrimary fails even for the same document.
  EXPECT_FALSE(system->LoadPrimary(&out, system->FindDocument((root / "car.gsf").c_str())));
}

TEST_F(ItemGraph, EqualReferencesShareOneItemAndNoShareIdsEachGetTheirOwn) {
  root.write("car.gsf",
             ".Header\nRef \"e\", \"./engine.gsf:Engine\"\nLoadRef \"e\", \"engine.gsf:Engine\"\n"
             "Ref \"e\", \"engine.gsf:Engine\" deepnoshare 5\nRef \"e\", \"engine.gsf:Engine\" deepnoshare 6\n"
             "Ref \"e\", \"engine.gsf:Engine\" deepnoshare 5\n.End\n");
  root.write("engine.gsf", kEngine);
  ASSERT_TRUE(load("car.gsf")) << out.joined();
  // Five references end in three items: the first two share one, the two with id 5 share another,
  // and id 6 has its own.
  EXPECT_EQ(system->CountItems("e", nullptr, nullptr, nullptr), 3);
  GSF_FILE* primary = system->GetPrimaryItem();
  ASSERT_EQ(primary->CountReferences("e"), 5);
  const GSF_FILE* shared = primary->GetReference(0)->item;
  // Both spellings of the path, with and without ./, lead to the same file, and Ref and LoadRef
  // share the item as well.
  EXPECT_EQ(primary->GetReference(1)->item, shared);
  EXPECT_EQ(primary->GetReference(1)->kind, 2);
  // A shared item has the unique id 0, and its two references are counted on it.
  EXPECT_EQ(shared->GetUniqueId(), 0);
  EXPECT_EQ(shared->GetReferencedCount(), 2);
  EXPECT_EQ(primary->GetReference(2)->item->GetUniqueId(), 5);
  EXPECT_EQ(primary->GetReference(3)->item->GetUniqueId(), 6);
  EXPECT_EQ(primary->GetReference(4)->item, primary->GetReference(2)->item);
  EXPECT_TRUE(primary->GetReference(2)->flag);
}

TEST_F(ItemGraph, GeneratedUniqueReferencesAndPlainNoShareMakeNewItems) {
  root.write("car.gsf",
             ".Header\nRef \"e\", \"engine.gsf:Engine\" deepnoshare generate_unique\n"
             "Ref \"e\", \"engine.gsf:Engine\" deepnoshare generate_unique\n"
             "Ref \"n\", \"engine.gsf:Engine\" noshare\nRef \"n\", \"engine.gsf:Engine\" noshare\n.End\n");
  root.write("engine.gsf", kEngine);
  ASSERT_TRUE(load("car.gsf")) << out.joined();
  GSF_FILE* primary = system->GetPrimaryItem();
  const GSF_FILE* first = primary->GetReference(0)->item;
  const GSF_FILE* second = primary->GetReference(1)->item;
  EXPECT_NE(first, second);
  // Each generate_unique reference carries its own id, so two lines with the same text still give
  // two items.
  EXPECT_NE(first->GetUniqueId(), second->GetUniqueId());
  EXPECT_GT(first->GetUniqueId(), 0);
  EXPECT_TRUE(first->IsDeepNoShare());
  EXPECT_TRUE(second->IsDeepNoShare());
  EXPECT_NE(primary->GetReference(2)->item, primary->GetReference(3)->item);
  // Plain noshare also makes a new item for each reference but does not mark it as deep.
  EXPECT_FALSE(primary->GetReference(2)->item->IsDeepNoShare());
  EXPECT_EQ(system->CountItems("n", nullptr, nullptr, nullptr), 2);
}

TEST_F(ItemGraph, AReferenceBackToAnItemBeingLoadedIsACycle) {
  root.write("p.gsf", ".Header\nRef \"a\", \"a.gsf:\"\n.End\n");
  root.write("a.gsf", ".Header\nRef \"b\", \"b.gsf:\"\n.End\n.Setup\nInt A = 1\n.End\n");
  root.write("b.gsf", ".Header\nRef \"a\", \"a.gsf:\"\n.End\n.Setup\nInt B = 1\n.End\n");
  EXPECT_FALSE(graph({"p.gsf", "a.gsf", "b.gsf"}));
  // The primary item loads a, a loads b, and b asks for a, which is not finished yet. Handing out
  // the half-loaded item is refused with this message.
  EXPECT_TRUE(said("2 Item " + (root / "a.gsf") + " cycle reference")) << out.joined();
  // What was made up to the failure stays.
  EXPECT_EQ(system->CountItems(nullptr, nullptr, nullptr, nullptr), 3);
}

TEST_F(ItemGraph, IncludeCyclesAreRefusedWithTheNestingMessage) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
  };
  // An include adds sections to the item being built and creates no item of its own, so these
  // loops end with the nesting message and not with the one about a cycle. In the first case the
  // files include each other, in the second Part includes itself, and in the third S includes T of
  // the other file, which includes S again.
  const Case cases[] = {
      {"between two files", ".Header\nInclude \"./b.gsf:\"\n.End\n", ".Header\nInclude \"a.gsf:\"\n.End\n"},
      {"this of its own section", ".Header\nRef \"x\", This:Part\n.End\n.Header Part\nInclude this:Part\n.End\n",
       ".Setup\n.End\n"},
      {"among sections an item loads",
       ".Header\nRef \"x\", This:S\n.End\n.Header S\nRef \"me\", This:S\nInclude \"b.gsf:T\"\n.End\n",
       ".Header T\nInclude \"a.gsf:S\"\n.End\n"},
  };
  for (const Case& c : cases) {
    system = SYSTEM_ROOT::Create();
    system->AddSourceFolder(root.path().c_str(), nullptr);
    // Emptied for each case, or a nesting message left from the case before would satisfy the
    // check.
    out.messages.clear();
    root.write("a.gsf", c.a);
    root.write("b.gsf", c.b);
    EXPECT_FALSE(graph({"a.gsf", "b.gsf"})) << c.name;
    EXPECT_TRUE(said(kNesting)) << c.name << ": " << out.joined();
  }
}

TEST_F(ItemGraph, NestingPastFiftyIsRefusedAsByTheWalk) {
  for (int count : {50, 51}) {
    system = SYSTEM_ROOT::Create();
    system->AddSourceFolder(root.path().c_str(), nullptr);
    out.messages.clear();
    // Each file refers to the next, f0 to f1 and so on, so count is the number of references in
    // the chain. The file after the loop has no header and ends it.
    for (int i = 0; i < count; ++i)
      root.write("f" + std::to_string(i) + ".gsf", ".Header\nRef \"f" + std::to_string(i + 1) + "\", \"f" +
                                                       std::to_string(i + 1) + ".gsf:\" noshare\n.End\n");
    root.write("f" + std::to_string(count) + ".gsf", ".Setup\nInt Last = 1\n.End\n");
    // All documents are read here one at a time, without the walk, so the limit is met in
    // LoadPrimary.
    for (int i = 0; i <= count; ++i)
      ASSERT_NE(system->GetDocument((root / ("f" + std::to_string(i) + ".gsf")).c_str(), kAllKinds, &out), nullptr);
    bool built = system->LoadPrimary(&out, system->FindDocument((root / "f0.gsf").c_str()));
    EXPECT_EQ(built, count == 50) << out.joined();
    // Fifty references in a row must build without the message; the fifty-first must fail with it
    // and not for some other reason.
    EXPECT_EQ(said(kNesting), count == 51) << out.joined();
  }
}

TEST_F(ItemGraph, DependNeedsExactlyOneLoadedItemOfTheName) {
  struct Case {
    const char* primary;
    const char* message;
  };
  // Depend looks for an item that exists already and makes none. The first case has no such item,
  // the second has two named e from different files, and in the third d depends on itself while it
  // is still loading.
  const Case cases[] = {
      {".Header\nDepend \"none\"\n.End\n", "2 Depend: Item none not found"},
      {".Header\nRef \"e\", \"a.gsf:\"\nRef \"e\", \"b.gsf:\"\nDepend \"e\"\n.End\n",
       "2 Depend: Item e found more that 1 time"},
      {".Header\nRef \"d\", \"d.gsf:\"\n.End\n", "2 Depend: Item d cycle reference"},
  };
  root.write("a.gsf", ".Setup\n.End\n");
  root.write("b.gsf", ".Setup\n.End\n");
  root.write("d.gsf", ".Header\nDepend \"d\"\n.End\n.Setup\n.End\n");
  for (const Case& c : cases) {
    system = SYSTEM_ROOT::Create();
    system->AddSourceFolder(root.path().c_str(), nullptr);
    out.messages.clear();
    root.write("p.gsf", c.primary);
    EXPECT_FALSE(load("p.gsf")) << c.message;
    EXPECT_TRUE(said(c.message)) << out.joined();
    EXPECT_NE(out.joined().find(" - failed"), std::string::npos) << out.joined();
  }

  system = SYSTEM_ROOT::Create();
  system->AddSourceFolder(root.path().c_str(), nullptr);
  // The Ref to e stands before the one to x, so exactly one loaded e exists when the Depend in x
  // looks for it.
  root.write("p.gsf", ".Header\nRef \"e\", \"a.gsf:\"\nRef \"x\", \"x.gsf:\"\n.End\n");
  root.write("x.gsf", ".Header\nDepend \"e\"\n.End\n.Setup\n.End\n");
  ASSERT_TRUE(load("p.gsf")) << out.joined();
  // The null arguments leave the other criteria open, so the name alone decides.
  GSF_FILE* x = system->FindItem("x", nullptr, nullptr, nullptr);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->GetReference(0)->item, system->FindItem("e", nullptr, nullptr, nullptr));
  EXPECT_EQ(x->GetReference(0)->kind, 3);
}

TEST_F(ItemGraph, DelayRefInThePrimaryFileOnlyWarns) {
  root.write("p.gsf", ".Header\nDelayRef \"d\", \"a.gsf:\"\nRef \"s\", \"s.gsf:\"\n.End\n");
  root.write("s.gsf", ".Header\nDelayRef \"d\", \"a.gsf:\"\n.End\n.Setup\n.End\n");
  root.write("a.gsf", ".Setup\n.End\n");
  ASSERT_TRUE(load("p.gsf")) << out.joined();
  // The load succeeds, and this message begins with 3 where the refusals in the other tests begin
  // with 2. The primary item keeps only its Ref to s, while the same DelayRef inside s.gsf is kept
  // with kind 1.
  EXPECT_TRUE(said("3 DelayRef from the primary GSF file: ignored")) << out.joined();
  EXPECT_EQ(system->GetPrimaryItem()->CountReferences(nullptr), 1);
  GSF_FILE* s = system->FindItem("s", nullptr, nullptr, nullptr);
  ASSERT_NE(s->GetReference(0), nullptr);
  EXPECT_EQ(s->GetReference(0)->kind, 1);
}

TEST_F(ItemGraph, AnItemSavedToOneFileIsNotReferencedForAnother) {
  root.write("p.gsf", ".Header\nRef \"e\", \"a.gsf:\", \"one.sbf\"\nRef \"e\", \"a.gsf:\", \"two.sbf\"\n.End\n");
  root.write("a.gsf", ".Setup\n.End\n");
  EXPECT_FALSE(load("p.gsf"));
  // The two references differ only in their output file. An item goes to a single file, so asking
  // for two.sbf fails, and the message names the file chosen first.
  EXPECT_TRUE(said("2 Item " + (root / "a.gsf") + ": already saved to different file one.sbf")) << out.joined();
}

TEST_F(ItemGraph, MissingSectionsAndFilesAreNamed) {
  struct Case {
    const char* primary;
    // A std::string and not a plain pointer, because the text contains the temporary folder's
    // path, which is known only at run time.
    std::string message;
  };
  // a.gsf has one Setup section without a name, so asking for Gone finds nothing. The wording
  // differs slightly between Ref and Include, with a colon after the section in the first only.
  const Case cases[] = {
      {".Header\nRef \"e\", \"a.gsf:Gone\"\n.End\n",
       "2 Reference e to file " + (root / "a.gsf") + ", section: \"Gone\": has no either .setup or .header section"},
      {".Header\nInclude \"a.gsf:Gone\"\n.End\n",
       "2 Include file " + (root / "a.gsf") + ", section: \"Gone\" has no either .setup or .header section"},
      {".Header\nInclude \"./none.gsf:\"\n.End\n", "2 File " + (root / "none.gsf") + " not found"},
  };
  root.write("a.gsf", ".Setup\n.End\n");
  for (const Case& c : cases) {
    system = SYSTEM_ROOT::Create();
    system->AddSourceFolder(root.path().c_str(), nullptr);
    out.messages.clear();
    root.write("p.gsf", c.primary);
    EXPECT_FALSE(graph({"p.gsf", "a.gsf"}));
    EXPECT_TRUE(said(c.message)) << out.joined();
  }
}

TEST_F(ItemGraph, IncludedSectionsFollowTheItemsOwnAndOutputsCanBeForced) {
  // A ForceOutput holds for the references that follow it, up to the next ForceOutput: e goes to
  // out/main.sbf and n to side.sbf, the latter stored without its ./ prefix. The last reference
  // names $self on its own line and ends with an empty output.
  root.write("p.gsf",
             ".Header\nForceOutput \"out/main.sbf\"\nRef \"e\", \"e.gsf:E\"\nForceOutput \"./side.sbf\"\n"
             "Ref \"n\", Null\nForceOutput $primary\nRef \"s\", \"e.gsf:E\", $self\n.End\n");
  root.write("e.gsf", ".Header E\nInclude \"base.gsf:Base\"\n.End\n.Setup E\nInt A = 1\n.End\n");
  root.write("base.gsf", ".Setup Base\nInt A = 2\nInt B = 3\n.End\n");
  ASSERT_TRUE(load("p.gsf")) << out.joined();
  GSF_FILE* e = system->FindItem("e", nullptr, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->GetOutput(), "out/main.sbf");
  // The item's own Setup section comes first and the included one second, although the header with
  // the Include stands before .Setup E in the file. Lookups depend on this order.
  ASSERT_EQ(e->GetSectionCount(), 2);
  // Starts at 9, a value that is neither 0 nor 1, so the check proves that the call wrote to it.
  std::uint8_t inherited = 9;
  e->GetSectionAt(1, &inherited);
  EXPECT_EQ(inherited, 1);
  std::int32_t a = 0, b = 0;
  EXPECT_TRUE(e->LookupInt("A", -1, &a) && e->LookupInt("B", -1, &b));
  // A is 1 in the item's own section and 2 in the included one, and the own value wins. B exists
  // only in the included section, which supplies 3.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  GSF_FILE* n = system->FindItem("n", nullptr, nullptr, nullptr);
  EXPECT_STREQ(n->GetOutput(), "side.sbf");
  // A reference to Null has no file to read, yet its item still reaches the loaded state.
  EXPECT_EQ(n->GetState(), GSF_FILE::kLoaded);
  EXPECT_STREQ(system->FindItem("s", nullptr, nullptr, nullptr)->GetOutput(), "");
}

}  // namespace
