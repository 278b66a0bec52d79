#include "tools/levelc/level_source.h"

#include <gtest/gtest.h>

namespace levelc {
namespace {

TEST(LevelSourceTest, TheDirectivesGoToTheirMeshes) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel("level dock  # the dock\nmesh crane crane.obj\nparent hook arm\nlayer 3 glass\n"
                         "mesh quay quay.obj\nclips crane crane.clips\nconstraint aim crane cabin hook\n",
                         &level, &error))
      << error;
  EXPECT_EQ(level.name, "dock");
  ASSERT_EQ(level.meshes.size(), 2u);
  EXPECT_EQ(level.meshes[0].parents.at(0), (std::pair<std::string, std::string>{"hook", "arm"}));
  EXPECT_EQ(level.meshes[0].layers.at(0).first, 3u);
  EXPECT_EQ(level.meshes[0].clips, "crane.clips");
  EXPECT_TRUE(level.meshes[1].parents.empty());
  ASSERT_EQ(level.constraints.size(), 1u);
  EXPECT_EQ(level.constraints[0].kind, "aim");
}

TEST(LevelSourceTest, BadLinesAreRefusedWithTheirNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"mesh a a.obj\n", "line 0: no level line"},
      {"level a\nlevel b\n", "line 2: a second level line"},
      {"level a\nparent x y\n", "line 2: parent before the first mesh"},
      {"level a\nmesh m m.obj\nlayer 7 glass\n", "line 3: the layer \"7\" is not 0 to 6"},
      {"level a\nmesh m m.obj\nlayer 1x glass\n", "line 3: the layer \"1x\" is not 0 to 6"},
      {"level a\nmesh m m.obj\nmesh m n.obj\n", "line 3: a second mesh \"m\""},
      {"level a\nmesh abcdefghijklmnopqrstuvwxyz012345 m.obj\n", "longer than 31 characters"},
      {"level a\nclips m m.clips\n", "line 2: no mesh \"m\""},
      {"level a\nmesh m m.obj\nconstraint bend m a b\n", "line 3: no constraint kind \"bend\""},
      {"level a\nmesh m m.obj\nconstraint aim m a\n", "line 3: constraint point|aim|stretch"},
      {"level a\nshader x\n", "line 2: no directive \"shader\""},
  };
  for (const auto& c : cases) {
    LevelSource level;
    std::string error;
    EXPECT_FALSE(parseLevel(c.text, &level, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
}  // namespace levelc
