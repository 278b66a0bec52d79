/*
 * Checks how import handlers are registered, found by type name through a cache, told of a level
 * unload and refused. A handler registers as it is constructed and leaves as it is destroyed, so
 * the tests steer the registry through the lifetimes of Named objects. The registry instance has
 * to exist before the first of them.
 */
#include "scene/hdl_import.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"

namespace {

using sbf2::findImportHandler;
using sbf2::HDL_IMPORT;
using sbf2::HDL_IMPORT_CLASS;

class Named : public HDL_IMPORT {
 public:
  explicit Named(const char* name, std::vector<std::string>* heard = nullptr) : HDL_IMPORT(name), heard_(heard) {}
  bool OnDataImport(sbf2::SBF_LOADER_FAST*, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t,
                    sbf2::DEBUG_INFO*) override {
    return true;
  }
  void OnLevelUnload(sbf2::SBF_LOADER_FAST*) override {
    if (heard_) heard_->push_back(typeName());
  }

 private:
  // Borrowed and may be null; a list given here must outlive the broadcast.
  std::vector<std::string>* heard_;
};

// Handlers local to a test body are destroyed before TearDown runs, so they leave the registry
// while it still exists.
class ImportRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(HDL_IMPORT_CLASS::createInstance()); }
  void TearDown() override { HDL_IMPORT_CLASS::destroyInstance(); }
};

TEST_F(ImportRegistryTest, LookupsIgnoreCaseAndFindTheFirstRegistered) {
  Named mesh("Mesh"), second("MESH"), texture("Texture");
  EXPECT_EQ(findImportHandler("MESH"), &mesh);
  EXPECT_EQ(findImportHandler("mesh"), &mesh);
  EXPECT_EQ(findImportHandler("texture"), &texture);
  EXPECT_EQ(findImportHandler("Water"), nullptr);
  EXPECT_EQ(findImportHandler(nullptr), nullptr);
  EXPECT_EQ(sbf2::importHandlerCount(), 3u);
  // Indices follow the order of registration. The second "MESH" is counted and has its place,
  // although a lookup by name gives the first.
  EXPECT_EQ(sbf2::importHandlerAt(1), &second);
  EXPECT_EQ(sbf2::importHandlerAt(3), nullptr);
}

TEST_F(ImportRegistryTest, MoreTypesThanCacheSlotsAreAllFoundAgain) {
  std::vector<std::unique_ptr<Named>> handlers;
  std::vector<std::string> names;
  for (int i = 0; i < 11; ++i) names.push_back("Type" + std::to_string(i));
  for (const std::string& n : names) handlers.push_back(std::make_unique<Named>(n.c_str()));
  // The second round asks again for names whose cache slots later lookups may have taken.
  for (int round = 0; round < 2; ++round)
    for (const std::string& n : names) ASSERT_EQ(findImportHandler(n.c_str())->typeName(), n);
  // The eleventh lookup took the first slot; the handler it held is still reached through the list.
  handlers.erase(handlers.begin() + 10);
  // Type10 was looked up before it was destroyed, so a slot left behind would give a dangling
  // pointer here.
  EXPECT_EQ(findImportHandler("type10"), nullptr);
  EXPECT_EQ(findImportHandler("type0"), handlers[0].get());
}

TEST_F(ImportRegistryTest, TheBroadcastCallsEveryHandlerInOrderAndEmptiesTheCache) {
  std::vector<std::string> heard;
  auto first = std::make_unique<Named>("Mesh", &heard);
  Named water("Water", &heard);
  // Puts the first handler into the cache, so that the broadcast has something to empty.
  ASSERT_EQ(findImportHandler("mesh"), first.get());
  sbf2::broadcastLevelUnload(nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"Mesh", "Water"}));
  // With the cache empty, the walk finds the handler registered first.
  Named again("MESH");
  // Only now does the later "MESH" become the first match, and the lookup must not return the
  // destroyed one.
  first.reset();
  EXPECT_EQ(findImportHandler("mesh"), &again);
}

TEST_F(ImportRegistryTest, ADestroyedHandlerIsNeverFound) {
  auto mesh = std::make_unique<Named>("Mesh");
  // This lookup caches the handler, so its destruction has to clear the cache as well as the list.
  ASSERT_EQ(findImportHandler("Mesh"), mesh.get());
  // Kept only as an address to ask about; the object behind it is gone by then.
  const HDL_IMPORT* gone = mesh.get();
  mesh.reset();
  EXPECT_EQ(findImportHandler("Mesh"), nullptr);
  EXPECT_FALSE(sbf2::isImportHandlerRegistered(gone));
}

TEST_F(ImportRegistryTest, ANameOfMoreThan127CharactersIsRefused) {
  // Has to stand before the handlers, since the refusal is reported while one is constructed.
  testing_output::LogCapture reports(sbf2::kLogChannel);
  std::string longName(128, 'x');
  Named refused(longName.c_str());
  // 127 characters is the longest name accepted, one less than the refused name.
  Named kept(std::string(127, 'y').c_str());
  EXPECT_FALSE(sbf2::isImportHandlerRegistered(&refused));
  EXPECT_TRUE(sbf2::isImportHandlerRegistered(&kept));
  EXPECT_EQ(findImportHandler(longName.c_str()), nullptr);
  EXPECT_NE(reports.text().find("128 characters"), std::string::npos);
}

}  // namespace
