#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene_fixture.h"

namespace {

using scenetest::section;
using scenetest::SceneTest;
using tools::scene::SceneLayout;
using tools::scene::SceneWriter;
using Files = std::vector<std::vector<std::uint8_t>>;

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int s = 0; s < 4; ++s) b[at + s] = static_cast<std::uint8_t>(v >> (8 * s));
}

struct Case {
  const char* name;
  std::function<void(SceneWriter&)> write;
  std::function<void(Files&, const SceneLayout&)> damage;
  const char* reason;
};

// A section of 64 bytes in each of the primary file and file 1, the second depending on the first.
TEST_F(SceneTest, MalformedScenesAreRefused) {
  auto none = [](SceneWriter&) {};
  const std::vector<Case> cases = {
      {"file 1 cut short", none, [](Files& f, const SceneLayout&) { f[1].resize(40); }, "section 2 ends at"},
      {"primary section past the end", none,
       [](Files& f, const SceneLayout& l) { put32(f[0], l.records[1], 0xFFFFFF00); }, "section 1 ends at"},
      {"size word past the file", none,
       [](Files& f, const SceneLayout& l) { put32(f[0], l.records[2] + 8, 0xFFFFFFF8); }, "section 2 ends at"},
      {"bad header", none, [](Files& f, const SceneLayout&) { f[0][0] ^= 1; }, "header tag"},
      {"joined path too long", [](SceneWriter& w) { w.addFile(std::string(256, 'n') + ".dat"); w.setRootDependencies({2, w.addSection(section("Mesh", 2))}); },
       [](Files& f, const SceneLayout&) { f.resize(2); }, "longer than 259"},
      {"missing file", none, [](Files& f, const SceneLayout&) { f.resize(1); }, "cannot be read"},
      // Files are loaded into blocks rounded up to 16 bytes and filled with
      // zeros: a section may not end in those.
      {"file 1 section in its padding", none, [](Files& f, const SceneLayout&) { f[1].resize(f[1].size() - 4); },
       "section 2 ends at 64 in file 1 of 60 bytes"},
      {"primary section in its padding", none, [](Files& f, const SceneLayout&) { f[0].resize(f[0].size() - 4); },
       "section 1 ends at"},
  };
  for (const Case& c : cases) {
    SceneWriter w;
    std::uint8_t f1 = w.addFile("one.dat");
    std::uint16_t a = w.addSection(section("Mesh", 0, {}, 0, std::string(64, 'a')));
    std::uint16_t b = w.addSection(section("Texture", f1, {a}, 0, std::string(64, 'b')));
    w.setRootDependencies({b});
    c.write(w);
    Files files;
    SceneLayout layout;
    ASSERT_TRUE(w.write(&files, &layout)) << w.error();
    c.damage(files, layout);
    std::string folder = std::string("bad") + std::to_string(&c - cases.data());
    for (std::uint32_t j = 0; j < files.size(); ++j)
      dir.write(folder + "/" + (j == 0 ? "s.sbf" : w.fileName(j)), std::string(files[j].begin(), files[j].end()));
    reports.lines.clear();
    EXPECT_EQ(load(folder + "/s.sbf"), sbf2::SBF_RC_FAIL) << c.name;
    EXPECT_NE(reports.text().find(c.reason), std::string::npos) << c.name << ": " << reports.text();
    handle.reset();
  }
}

// The last type name of a primary file that holds only its tables runs to
// the end of the file: the zeros the block is padded with do not end it.
TEST_F(SceneTest, ATypeNameMustEndInsideTheFile) {
  for (std::string type = "Texture";; type += 'x') {
    SceneWriter w;
    std::uint8_t f1 = w.addFile("one.dat");
    w.setRootDependencies({w.addSection(section(type.c_str(), f1, {}, 0, std::string(16, 'b')))});
    Files files;
    SceneLayout layout;
    ASSERT_TRUE(w.write(&files, &layout)) << w.error();
    std::vector<std::uint8_t>& primary = files[0];
    // A size of a multiple of 16 leaves no padding to test with.
    if (primary.size() % 16 == 0) continue;
    std::uint32_t name = 0;
    for (int s = 0; s < 4; ++s) name |= std::uint32_t{primary[layout.sectionTable + sbf2::kSectionEntrySize + 12 + s]} << (8 * s);
    ASSERT_LT(name, primary.size());
    for (std::size_t at = name; at < primary.size(); ++at)
      if (primary[at] == 0) primary[at] = 'x';
    dir.write("unended/s.sbf", std::string(primary.begin(), primary.end()));
    dir.write("unended/one.dat", std::string(files[1].begin(), files[1].end()));
    EXPECT_EQ(load("unended/s.sbf"), sbf2::SBF_RC_FAIL);
    EXPECT_NE(reports.text().find("the type name of section 1"), std::string::npos) << reports.text();
    return;
  }
}

}  // namespace
