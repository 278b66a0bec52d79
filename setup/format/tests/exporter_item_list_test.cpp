/*
 * Checks that an item stays findable while its identifying fields change. Items are made through
 * SYSTEM_ROOT::NewItem, which files them in the system's list; each setter must then move the item
 * to its new key there. The list is asked with complete keys, while the system's FindItem and
 * CountItems accept null for any field.
 */
#include "setup/format/exporter_item_list.h"

#include <gtest/gtest.h>

#include "setup/format/gsf_file.h"

namespace {

using namespace gsf2;

TEST(ExporterItemList, RenamingAnItemRefilesItUnderItsNewKeyOnly) {
  auto system = SYSTEM_ROOT::Create();
  GSF_FILE* item = system->NewItem(nullptr);
  const SYSTEM_ROOT::_EXPORTER_ITEM_LIST& list = system->GetItemList();
  EXPECT_EQ(list.Find(nullptr, nullptr, nullptr, nullptr, 0), item);

  item->SetNameAndOutput("Wheel", "Out/Car.bin");
  item->SetSection("FrontWheel");
  item->SetPath("cars/car.gsf");
  // The item was filed under empty fields when it was made, so a hit here would mean the old key
  // was left behind.
  EXPECT_EQ(list.Find("", "", "", "", 0), nullptr);
  EXPECT_EQ(list.Find("wheel", "CARS/car.gsf", "frontwheel", "out/car.bin", 0), item);
  // The unique id is part of the key: the four texts match, but the item still has 0, not 5.
  EXPECT_EQ(list.Find("wheel", "cars/car.gsf", "frontwheel", "out/car.bin", 5), nullptr);

  item->SetUniqueId(5);
  EXPECT_EQ(list.Find("wheel", "cars/car.gsf", "frontwheel", "out/car.bin", 0), nullptr);
  EXPECT_EQ(list.Find("WHEEL", "cars/car.gsf", "FRONTWHEEL", "out/car.bin", 5), item);

  // The label, stamp and highest value identify nothing.
  item->SetLabel("shown");
  item->SetStamp(77);
  EXPECT_EQ(list.Find("wheel", "cars/car.gsf", "frontwheel", "out/car.bin", 5), item);
}

TEST(ExporterItemList, EqualKeysAreAllFiledInCreationOrder) {
  auto system = SYSTEM_ROOT::Create();
  GSF_FILE* first = system->NewItem(nullptr);
  GSF_FILE* second = system->NewItem(first);
  for (GSF_FILE* item : {first, second}) {
    item->SetNameAndOutput("Body", "");
    item->SetSection("Body");
  }
  const SYSTEM_ROOT::_EXPORTER_ITEM_LIST& list = system->GetItemList();
  EXPECT_EQ(list.Count(), 2);
  GSF_FILE* found = list.Find("body", "", "body", "", 0);
  // Both items have the same key and the lookup promises neither in particular; only the index
  // order below is fixed.
  EXPECT_TRUE(found == first || found == second);
  EXPECT_EQ(system->GetItem(0), first);
  EXPECT_EQ(system->GetItem(1), second);
  EXPECT_EQ(system->GetItem(2), nullptr);
  EXPECT_EQ(system->GetItem(-1), nullptr);
  EXPECT_EQ(first->GetChild(0), second);
  EXPECT_EQ(first->GetChildCount(), 1);

  // Renaming one of two equal items must move that one alone and leave the other under the shared
  // key.
  second->SetNameAndOutput("Other", "");
  EXPECT_EQ(list.Find("body", "", "body", "", 0), first);
  EXPECT_EQ(list.Find("other", "", "body", "", 0), second);
}

TEST(ExporterItemList, TheSystemFindsAndCountsItemsByTheFieldsGiven) {
  auto system = SYSTEM_ROOT::Create();
  GSF_FILE* a = system->NewItem(nullptr);
  GSF_FILE* b = system->NewItem(nullptr);
  a->SetNameAndOutput("Wheel", "a.bin");
  a->SetPath("car.gsf");
  b->SetNameAndOutput("wheel", "b.bin");
  b->SetPath("car.gsf");
  EXPECT_EQ(system->FindItem("WHEEL", nullptr, nullptr, nullptr), a);
  EXPECT_EQ(system->FindItem("wheel", nullptr, nullptr, "B.BIN"), b);
  EXPECT_EQ(system->CountItems("wheel", "car.gsf", nullptr, nullptr), 2);
  EXPECT_EQ(system->CountItems(nullptr, nullptr, nullptr, "a.bin"), 1);
  EXPECT_EQ(system->FindItem("tyre", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(system->CountItems(nullptr, nullptr, nullptr, nullptr), 2);
}

TEST(ExporterItemList, ReferencesAreCountedOnTheirTargetAndTheHighestValueOnlyRises) {
  auto system = SYSTEM_ROOT::Create();
  GSF_FILE* a = system->NewItem(nullptr);
  GSF_FILE* b = system->NewItem(nullptr);
  // An item cannot refer to itself, and the refused attempt must not count: a still has 0
  // references below.
  EXPECT_FALSE(a->AddReference(a, 0, 0, ""));
  EXPECT_TRUE(a->AddReference(b, 0, 0, ""));
  // A second reference to the same target is accepted and counted, which gives b its 2.
  EXPECT_TRUE(a->AddReference(b, 1, 3, "again"));
  EXPECT_EQ(b->GetReferencedCount(), 2);
  EXPECT_EQ(a->GetReferencedCount(), 0);

  struct Step {
    std::int32_t given;
    std::int32_t after;
  };
  // The first value is taken although it is negative, so the start cannot be 0. Then -9 is below
  // -4 and changes nothing, 3 raises it, and 1 is ignored.
  const Step steps[] = {{-4, -4}, {-9, -4}, {3, 3}, {1, 3}};
  for (const Step& step : steps) {
    b->RaiseHighestValue(step.given);
    EXPECT_EQ(b->GetHighestValue(), step.after) << step.given;
  }
}

}  // namespace
