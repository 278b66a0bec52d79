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

}  // namespace
