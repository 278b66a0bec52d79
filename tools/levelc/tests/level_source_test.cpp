#include "tools/levelc/level_source.h"

#include <gtest/gtest.h>

#include "tools/levelc/render_settings_source.h"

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

TEST(LevelSourceTest, TheMinimapLineGivesTenFloatsAndFourPictures) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel("level a\nminimap 0.25 .5 1 2 3 4 -0.5 6 7 1e-1 map.tga p.tga r.tga g.tga\n", &level, &error))
      << error;
  EXPECT_EQ(level.minimap.line, 2u);
  const float expected[10] = {0.25f, 0.5f, 1, 2, 3, 4, -0.5f, 6, 7, 0.1f};
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(level.minimap.values[i], expected[i]) << i;
  EXPECT_EQ(level.minimap.pictures[0], "map.tga");
  EXPECT_EQ(level.minimap.pictures[3], "g.tga");
  ASSERT_TRUE(parseLevel("level a\n", &level, &error));
  EXPECT_EQ(level.minimap.line, 0u) << "no minimap without the line";
}

TEST(LevelSourceTest, ThePathLineTakesItsSettingsAndTheLapVolumesFollowIt) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel("level a\npath lap.txt checkpoint 4 mode 0 wrongway 1.5\nlapvolume one two\nlapvolume three\n",
                         &level, &error))
      << error;
  EXPECT_EQ(level.race.line, 2u);
  EXPECT_EQ(level.race.path, "lap.txt");
  EXPECT_EQ(level.race.mode, 0);
  EXPECT_FLOAT_EQ(level.race.wrongWayDelay, 1.5f);
  EXPECT_EQ(level.race.checkpointEvery, 4u);
  EXPECT_EQ(level.race.lapVolumes, (std::vector<std::string>{"one", "two", "three"}));
  ASSERT_TRUE(parseLevel("level a\npath lap.txt\n", &level, &error));
  EXPECT_EQ(level.race.mode, 1);
  EXPECT_FLOAT_EQ(level.race.wrongWayDelay, 2.0f);
  EXPECT_EQ(level.race.checkpointEvery, 10u);
  std::string many = "level a\npath lap.txt\n";
  for (int k = 0; k < 31; ++k) many += "lapvolume v" + std::to_string(k) + "\n";
  EXPECT_FALSE(parseLevel(many, &level, &error));
  EXPECT_NE(error.find("line 33: more than 30 lap volumes"), std::string::npos) << error;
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
      {"level a\nrendersettings\n", "line 2: rendersettings FILE"},
      {"level a\nrendersettings l.txt\nrendersettings m.txt\n", "line 3: a second rendersettings line"},
      {"level a\nminimap 1 2 3 4 5 6 7 8 9 map.tga a.tga b.tga c.tga\n", "line 2: minimap W H"},
      {"level a\nminimap 1 2 3 4 5 6 7 8 9 ten map.tga a.tga b.tga c.tga\n", "line 2: \"ten\" is not a number"},
      {"level a\nminimap 1 2 3 4 5 6 7 8 9 1,5 m a b c\n", "line 2: \"1,5\" is not a number"},
      {"level a\nminimap 1 2 3 4 5 6 7 8 9 0 m a b c\nminimap 1 2 3 4 5 6 7 8 9 0 m a b c\n",
       "line 3: a second minimap line"},
      {"level a\npath\n", "line 2: path FILE"},
      {"level a\npath lap.txt mode\n", "line 2: path FILE"},
      {"level a\npath lap.txt speed 3\n", "line 2: no path setting \"speed\""},
      {"level a\npath lap.txt wrongway 2s\n", "line 2: \"2s\" is not a number"},
      {"level a\npath lap.txt checkpoint 0\n", "line 2: a checkpoint every 0 entries"},
      {"level a\npath a.txt\npath b.txt\n", "line 3: a second path line"},
      {"level a\nlapvolume v\n", "line 2: lapvolume before the path line"},
      {"level a\npath a.txt\nlapvolume\n", "line 3: lapvolume NAME..."},
  };
  for (const auto& c : cases) {
    LevelSource level;
    std::string error;
    EXPECT_FALSE(parseLevel(c.text, &level, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

TEST(RenderSettingsSourceTest, BlocksBecomePresetsWithTheirFieldsByKind) {
  std::vector<game::RenderSettingsEIData> presets;
  std::string error;
  ASSERT_TRUE(parseRenderSettings("# day\nsettingType = 2\nambientColor = 0x80FF0040\n# still day\n"
                                  "a3 = 0.25\nhdr_max_value=1.5  # brighter\n\n\n"
                                  "settingType = -1\nforceAnysotropy = 1\nadditionalModificator = 2e-1\n",
                                  &presets, &error))
      << error;
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].settingType, 2);
  EXPECT_EQ(presets[0].ambientColor, 0x80FF0040u);
  EXPECT_EQ(presets[0].a[3], 0.25f);
  EXPECT_EQ(presets[0].hdr_max_value, 1.5f);
  EXPECT_EQ(presets[0].forceAnysotropy, 0) << "a field not given is 0";
  EXPECT_EQ(presets[1].settingType, -1);
  EXPECT_EQ(presets[1].forceAnysotropy, 1);
  EXPECT_FLOAT_EQ(presets[1].additionalModificator, 0.2f);
  EXPECT_EQ(presets[1].ambientColor, 0u);
}

TEST(RenderSettingsSourceTest, BadLinesAreRefusedWithTheirNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"settingType 2\n", "line 1: name = value"},
      {"glow = 1\n", "line 1: no field \"glow\""},
      {"a4 = 1\n", "line 1: no field \"a4\""},
      {"\nsettingType = 2.5\n", "line 2: \"2.5\" is not an integer"},
      {"ambientColor = FF00FF00\n", "line 1: \"FF00FF00\" is not a colour 0xAARRGGBB"},
      {"ambientColor = 0x1FF00FF00\n", "is not a colour"},
      {"glowScale = 1,5\n", "line 1: \"1,5\" is not a number"},
      {"glowScale =\n", "line 1: \"\" is not a number"},
  };
  for (const auto& c : cases) {
    std::vector<game::RenderSettingsEIData> presets;
    std::string error;
    EXPECT_FALSE(parseRenderSettings(c.text, &presets, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
}  // namespace levelc
