// Directory images as the servers send them: read back by offset into a tree,
// and refused, with a report, whenever a reference does not hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "net/file_drivers/directory_tree.h"
#include "tools/netfs/served_folder.h"

namespace {

using namespace fs::async::networking;

DirectoryNode file(const char* name, std::uint32_t size, std::uint32_t id = 0) {
  DirectoryNode n;
  n.name = name;
  n.size = size;
  n.id = id;
  return n;
}

DirectoryNode folder(const char* name, std::vector<DirectoryNode> children) {
  DirectoryNode n;
  n.name = name;
  n.size = kDirectorySize;
  n.children = std::move(children);
  return n;
}

DirectoryNode sample() {
  return folder("", {file("b.txt", 5, 1), folder("Scripts", {file("main.lua", 300, 2), file("a b%.lua", 7, 3)}),
                     file("A.dat", 9, 4)});
}

void expectSame(const DirectoryNode& a, const DirectoryNode& b, bool withIds) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.size, b.size);
  if (withIds) {
    EXPECT_EQ(a.id, b.id);
  }
  ASSERT_EQ(a.children.size(), b.children.size());
  for (std::size_t i = 0; i < a.children.size(); ++i) expectSame(a.children[i], b.children[i], withIds);
}

void putLe32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(DirectoryImage, WrittenTreesReadBackInBothFormats) {
  for (ImageFormat format : {ImageFormat::kTurbo, ImageFormat::kHttp}) {
    std::vector<std::uint8_t> image = netfs::writeDirectoryImage(sample(), format);
    auto tree = readDirectoryImage(image.data(), image.size(), format, "test");
    ASSERT_TRUE(tree);
    expectSame(*tree, sample(), format == ImageFormat::kTurbo);
  }
}

TEST(DirectoryImage, ReferencesIntoLaterSectionsResolve) {
  // The same entries behind a table of two sections, the second starting at
  // the child's name, which is then referenced as section 1, offset 0.
  std::vector<std::uint8_t> image = netfs::writeDirectoryImage(folder("", {file("x", 1)}), ImageFormat::kHttp);
  ASSERT_EQ(image.size(), 4u + 16 + 16 + 2);
  std::vector<std::uint8_t> two(image.size() + 4);
  putLe32(two, 0, 8);
  putLe32(two, 4, 8 + 32);  // section 1 starts at the name
  std::memcpy(two.data() + 8, image.data() + 4, image.size() - 4);
  putLe32(two, 8 + 16 + 0, 1u << 24);  // the child's name: section 1, offset 0
  auto tree = readDirectoryImage(two.data(), two.size(), ImageFormat::kHttp, "test");
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->children.size(), 1u);
  EXPECT_EQ(tree->children[0].name, "x");
}

struct Malformed {
  const char* what;
  void (*spoil)(std::vector<std::uint8_t>& image);
  const char* report;
};

// The image of sample() in the web server's format: table 4, root at 4,
// root's children at 20 (three entries), the folder's children at 68.
const Malformed kMalformed[] = {
    {"empty", [](std::vector<std::uint8_t>& i) { i.clear(); }, "too short"},
    {"section 0 past the end", [](std::vector<std::uint8_t>& i) { putLe32(i, 0, 0x10000); }, "section 0"},
    {"root cut off", [](std::vector<std::uint8_t>& i) { i.resize(12); }, "root entry"},
    {"missing section", [](std::vector<std::uint8_t>& i) { putLe32(i, 4 + 12, 3u << 24 | 16); }, "missing section"},
    {"children past the end", [](std::vector<std::uint8_t>& i) { putLe32(i, 4 + 12, 0xFFF0); }, "past the end"},
    {"count past the end", [](std::vector<std::uint8_t>& i) { putLe32(i, 4 + 8, 0x10000000); }, "past the end"},
    {"children without an array", [](std::vector<std::uint8_t>& i) { putLe32(i, 4 + 12, 0); }, "does not point"},
    {"name past the end", [](std::vector<std::uint8_t>& i) { putLe32(i, 20, 0x00FFFFFF); }, "past the end"},
    {"unterminated name",
     [](std::vector<std::uint8_t>& i) {
       // The last name runs to the end of the image: drop its terminator.
       i.pop_back();
     },
     "not terminated"},
    {"child loop",
     [](std::vector<std::uint8_t>& i) {
       // The folder (second child of the root) lists the root's own children.
       putLe32(i, 20 + 16 + 12, 16);
     },
     "reached twice"},
};

TEST(DirectoryImage, MalformedImagesAreRefusedWithAReport) {
  for (const Malformed& c : kMalformed) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> image = netfs::writeDirectoryImage(sample(), ImageFormat::kHttp);
    c.spoil(image);
    testing_output::LogCapture log("netfs");
    EXPECT_FALSE(readDirectoryImage(image.data(), image.size(), ImageFormat::kHttp, "test"));
    EXPECT_NE(log.text().find(c.report), std::string::npos) << log.text();
  }
}

TEST(DirectoryImage, NestingPast64LevelsIsRefused) {
  auto chain = [](int depth) {
    DirectoryNode leaf = file("f", 1);
    for (int i = 0; i < depth; ++i) leaf = folder("d", {leaf});
    return leaf;
  };
  std::vector<std::uint8_t> fits = netfs::writeDirectoryImage(chain(64), ImageFormat::kTurbo);
  EXPECT_TRUE(readDirectoryImage(fits.data(), fits.size(), ImageFormat::kTurbo, "test"));
  std::vector<std::uint8_t> deep = netfs::writeDirectoryImage(chain(65), ImageFormat::kTurbo);
  testing_output::LogCapture log("netfs");
  EXPECT_FALSE(readDirectoryImage(deep.data(), deep.size(), ImageFormat::kTurbo, "test"));
  EXPECT_NE(log.text().find("64 levels"), std::string::npos);
}

TEST(DirectoryNames, SortedChildrenAreFoundInEitherCase) {
  DirectoryNode root = folder("", {file("zeta", 1), file("Alpha", 1), file("beta", 1), file("alpha2", 1)});
  sortChildren(root, false);
  ASSERT_TRUE(findChild(root, "ALPHA", false));
  EXPECT_EQ(findChild(root, "ALPHA", false)->name, "Alpha");
  EXPECT_TRUE(findChild(root, "Zeta", false));
  EXPECT_FALSE(findChild(root, "alph", false));
  sortChildren(root, true);
  EXPECT_TRUE(findChild(root, "Alpha", true));
  EXPECT_FALSE(findChild(root, "alpha", true));
  EXPECT_TRUE(findChild(root, "zeta", true));
}

}  // namespace
