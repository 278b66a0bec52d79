/*
 * Checks how drivers combined under one mount prefix answer for a path. In-memory drivers write
 * what they are asked into a shared log, the combination goes into the mount table, and files are
 * opened through that table. Most tests compare the content found with the order of the asks, so a
 * changed search order fails even when the right file still comes back.
 */
#include "fs/async/multi_mount_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "fs/async/mount_table.h"
#include "fs/async/remap_driver.h"
#include "fs/tests/fake_driver.h"

namespace {

using fs::async::File;
using fs::async::MountTable;
using fs::async::multimount::createMultiMountDriver2;
using fs::async::multimount::createMultiMountDriver3;
using fs::async::remap::createRemapDriver;

class MultiMountTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MountTable::create()); }
  void TearDown() override { MountTable::destroy(); }

  cstl::RefPtr<FakeDriver> fake(const std::string& name, std::map<std::string, std::string> files) {
    cstl::RefPtr<FakeDriver> d(new FakeDriver(name, &log, 4));
    d->files = std::move(files);
    return d;
  }
  static MountTable* table() { return MountTable::get(); }
  // Closes the file, so a test can't use it afterwards. The cast holds because the files opened
  // here come from FakeDriver objects.
  static std::string content(File* f) {
    if (!f) return "<none>";
    std::string s = static_cast<FakeFile*>(f)->content;
    f->close();
    return s;
  }

  // The drivers are given a plain pointer to this, so it must outlive them; TearDown destroys the
  // table before the members go.
  DriverLog log;
};

TEST_F(MultiMountTest, TheFirstDriverWithThePathAnswers) {
  auto addon = fake("addon", {{"a.x", "addon a"}});
  auto base = fake("base", {{"a.x", "base a"}, {"b.x", "base b"}});
  table()->mount(createMultiMountDriver2(addon, base), "/geometry/");
  EXPECT_EQ(content(table()->openFile("/geometry/a.x")), "addon a");
  EXPECT_EQ(content(table()->openFile("/geometry/b.x")), "base b");
  EXPECT_EQ(content(table()->openFile("/geometry/c.x")), "<none>");
  // The mount prefix is cut off before a driver is asked, and a hit ends the search: a.x stops at
  // addon, while b.x and c.x go on to base.
  EXPECT_EQ(log.asked, (std::vector<std::string>{"addon:a.x", "addon:b.x", "base:b.x", "addon:c.x", "base:c.x"}));
}

TEST_F(MultiMountTest, ANullDriverIsSkipped) {
  auto base = fake("base", {{"a.x", "base a"}});
  table()->mount(createMultiMountDriver3(nullptr, base, nullptr), "/m/");
  EXPECT_EQ(content(table()->openFile("/m/a.x")), "base a");
}

TEST_F(MultiMountTest, FilesCountAndCloseOnTheInnerDriver) {
  auto base = fake("base", {{"a.x", "base a"}});
  auto multi = createMultiMountDriver2(fake("addon", {}), base);
  table()->mount(multi, "/m/");
  File* f = table()->openFile("/m/a.x");
  ASSERT_NE(f, nullptr);
  // The combined driver hands out the inner driver's own file, so the open count moves on base and
  // stays 0 on multi.
  EXPECT_EQ(f->driver(), base.get());
  EXPECT_EQ(base->openFileCount(), 1);
  EXPECT_EQ(multi->openFileCount(), 0);
  f->close();
  EXPECT_EQ(base->openFileCount(), 0);
  EXPECT_EQ(log.destroyed, std::vector<std::string>{});
}

TEST_F(MultiMountTest, PumpReachesEveryDriver) {
  auto a = fake("a", {});
  auto b = fake("b", {});
  createMultiMountDriver2(a, b)->pump();
  EXPECT_EQ(a->pumps, 1);
  EXPECT_EQ(b->pumps, 1);
}

TEST_F(MultiMountTest, ARemapMountedAloneFindsNothing) {
  table()->mount(fake("root", {}), "/");
  table()->mount(createRemapDriver("/Textures/fr_"), "/Textures/");
  // The nested open comes back to the busy remap, and only the root is asked.
  EXPECT_EQ(content(table()->openFile("/Textures/a.dds")), "<none>");
  EXPECT_EQ(log.asked, (std::vector<std::string>{"root:Textures/fr_a.dds", "root:Textures/a.dds"}));
}

TEST_F(MultiMountTest, TheLanguageRemapIsTriedFirst) {
  auto addon = fake("addon", {{"fr_a.dds", "addon fr_a"}, {"b.dds", "addon b"}});
  auto base = fake("base", {{"a.dds", "base a"}, {"fr_c.dds", "base fr_c"}, {"c.dds", "base c"}});
  table()->mount(createMultiMountDriver3(createRemapDriver("/Textures/fr_"), addon, base), "/Textures/");
  EXPECT_EQ(content(table()->openFile("/Textures/a.dds")), "addon fr_a");
  EXPECT_EQ(content(table()->openFile("/Textures/b.dds")), "addon b");
  EXPECT_EQ(content(table()->openFile("/Textures/c.dds")), "base fr_c");
  log.asked.clear();
  EXPECT_EQ(content(table()->openFile("/Textures/d.dds")), "<none>");
  // Two rounds: the remap's nested open asks both drivers for fr_d.dds, and when that finds
  // nothing the outer search goes on with d.dds.
  EXPECT_EQ(log.asked, (std::vector<std::string>{"addon:fr_d.dds", "base:fr_d.dds", "addon:d.dds", "base:d.dds"}));
}

TEST_F(MultiMountTest, AnEmptyRemapPrefixAsksTheArchivesOnce) {
  auto base = fake("base", {});
  table()->mount(createMultiMountDriver2(createRemapDriver("/Textures/"), base), "/Textures/");
  EXPECT_EQ(content(table()->openFile("/Textures/a.dds")), "<none>");
  // The remapped path equals the original one here, so base is asked once by the nested open and
  // once more by the outer search.
  EXPECT_EQ(log.asked, (std::vector<std::string>{"base:a.dds", "base:a.dds"}));
}

TEST_F(MultiMountTest, ARemapTooLongForAPathFindsNothing) {
  table()->mount(fake("root", {}), "/");
  table()->mount(createRemapDriver(std::string(250, 'x').c_str()), "/r/");
  EXPECT_EQ(content(table()->openFile(("/r/" + std::string(20, 'y')).c_str())), "<none>");
  // Prefix and name make 270 characters, so the remap gives up without a nested open and root sees
  // just the original name.
  EXPECT_EQ(log.asked, std::vector<std::string>{"root:r/" + std::string(20, 'y')});
}

}  // namespace
