/*
 * Builds small graphs of items by hand, with no files read, and checks three walks over them: the
 * depth of a flagged reference, the inherited reference mode, and the copy into another system.
 * Each graph contains a cycle, so the tests also pin down that the walks end. The order of the
 * AddReference calls matters, because the walks take references in the order they were added.
 */
#include <gtest/gtest.h>

#include <string>

#include "setup/format/exporter_item_list.h"
#include "setup/format/gsf_file.h"
#include "setup/format/setup_section.h"
#include "setup/format/system_root.h"

namespace {

using namespace gsf2;

class ReferenceGraph : public ::testing::Test {
 protected:
  // The name doubles as section and file name, so item "b" can later be looked up by "b" and
  // "/data/b.gsf". The tests never delete the returned pointer.
  GSF_FILE* item(const char* name, std::int32_t mode = -1) {
    GSF_FILE* made = system->NewItem(nullptr);
    made->SetNameAndOutput(name, "out.sbf");
    made->SetSection(name);
    made->SetPath((std::string("/data/") + name + ".gsf").c_str());
    made->SetMode(mode);
    return made;
  }

  std::unique_ptr<SYSTEM_ROOT> system = SYSTEM_ROOT::Create();
};

TEST_F(ReferenceGraph, FlaggedReferenceDepthFindsTheFirstFlagAndEndsOverACycle) {
  GSF_FILE* a = item("a");
  GSF_FILE* b = item("b");
  GSF_FILE* c = item("c");
  a->AddReference(b, 0, 0, "");
  b->AddReference(a, 0, 0, "");
  EXPECT_EQ(a->FlaggedReferenceDepth(0, 0), 0);
  // Depth first: the cycle is followed to the bound before the flag after it.
  b->AddReference(c, 1, 0, "");
  // An item reached over a flagged reference at depth n answers n + 1, so c, met at the bound,
  // gives the bound plus one.
  EXPECT_EQ(a->FlaggedReferenceDepth(0, 0), GSF_FILE::kMaxReferenceDepth + 1);
  GSF_FILE* d = item("d");
  d->AddReference(c, 1, 0, "");
  d->AddReference(a, 0, 0, "");
  // The flagged c was added before a, so the search stops there at depth 1 and answers 2 without
  // entering the cycle.
  EXPECT_EQ(d->FlaggedReferenceDepth(0, 0), 2);
  EXPECT_EQ(c->FlaggedReferenceDepth(4, 1), 5);
  // Past the bound the answer is 0 even with the flag given; this is what ends the cycle.
  EXPECT_EQ(c->FlaggedReferenceDepth(GSF_FILE::kMaxReferenceDepth + 1, 1), 0);
}

TEST_F(ReferenceGraph, TheReferenceModeIsTheFirstNotTwoAndEndsOverACycle) {
  GSF_FILE* a = item("a", 2);
  GSF_FILE* b = item("b", 2);
  GSF_FILE* c = item("c", 7);
  a->AddReference(b, 0, 0, "");
  b->AddReference(a, 0, 0, "");
  EXPECT_EQ(a->GetReferenceMode(false), 2);
  EXPECT_EQ(a->GetReferenceMode(true), 2);
  b->AddReference(c, 0, 0, "");
  // Without the deep search a sees just its direct reference b, whose mode is 2. The deep search
  // goes on through b to c and finds 7.
  EXPECT_EQ(a->GetReferenceMode(false), 2);
  EXPECT_EQ(a->GetReferenceMode(true), 7);
  EXPECT_EQ(b->GetReferenceMode(false), 7);
  GSF_FILE* lone = item("lone");
  // The item's own mode is -1 here, yet the answer is 2, the result when no reference decides.
  EXPECT_EQ(lone->GetReferenceMode(true), 2);
}

TEST_F(ReferenceGraph, CopyIntoCopiesWhatFlaggedReferencesReachAndEndsOverACycle) {
  SETUP_SECTION section(nullptr, "a", nullptr);
  GSF_FILE* a = item("a");
  a->AddSection(&section, true, false);
  GSF_FILE* b = item("b");
  b->SetDeepNoShare(true);
  GSF_FILE* leaf = item("leaf");
  a->AddReference(b, 1, 2, "to b");
  b->AddReference(a, 1, 0, "back");
  a->AddReference(leaf, 0, 3, "plain");

  // Clone returns null for a system without a platform, so one is set first.
  ASSERT_TRUE(system->SetPlatform("PC"));
  auto other = SYSTEM_ROOT::Clone(*system);
  ASSERT_NE(other, nullptr);
  GSF_FILE* copy = a->CopyInto(other.get(), 9);
  ASSERT_NE(copy, nullptr);
  // Two items are made, for a and b; leaf hangs on an unflagged reference and is not copied.
  EXPECT_EQ(other->GetItemList().Count(), 2);
  EXPECT_STREQ(copy->GetName(), "a");
  EXPECT_STREQ(copy->GetOutput(), "out.sbf");
  EXPECT_EQ(copy->GetUniqueId(), 0);
  std::uint8_t inherited = 0;
  EXPECT_EQ(copy->GetSectionAt(0, &inherited), &section);
  EXPECT_EQ(inherited, 1);
  // The section is a local of this test and is shared by pointer, so the copy must not own it.
  EXPECT_FALSE(copy->GetSectionEntry(0)->owned);

  ASSERT_EQ(copy->CountReferences(nullptr), 2);
  const GSF_FILE* bCopy = copy->GetReference(0)->item;
  EXPECT_NE(bCopy, b);
  EXPECT_EQ(other->GetItemList().Find("b", "/data/b.gsf", "b", "out.sbf", 9), bCopy);
  EXPECT_TRUE(bCopy->IsDeepNoShare());
  EXPECT_EQ(copy->GetReference(0)->kind, 2);
  EXPECT_STREQ(copy->GetReference(0)->name, "to b");
  // The cycle closes on the copy made first.
  EXPECT_EQ(bCopy->GetReference(0)->item, copy);
  // Nothing flagged beneath: the reference stays on this system's item.
  EXPECT_EQ(copy->GetReference(1)->item, leaf);
  EXPECT_EQ(copy->GetReference(1)->kind, 3);
}

}  // namespace
