/*
 * Holds the two text readers of the level tool to examples: parseLevel fills a LevelSource from
 * directive lines, and parseRenderSettings fills a list of presets from name = value lines. Good
 * texts are checked field by field, including the defaults of what was left out; bad texts must
 * make the reader return false with a message that says where and why. Many directives lean on an
 * earlier line, such as the mesh, prop, path or shader line, so the order of lines inside the test
 * texts matters.
 */
#include "tools/levelc/level_source.h"

#include <gtest/gtest.h>

#include "tools/levelc/render_settings_source.h"

namespace levelc {
namespace {

// There are two ways to reach a mesh: parent and layer lines go to the mesh line before them,
// while clips and constraint lines name theirs. That is why the clips line can follow quay and
// still end up with crane.
TEST(LevelSourceTest, TheDirectivesGoToTheirMeshes) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel("level dock  # the dock\nmesh crane crane.obj\nparent hook arm\nlayer 3 glass\n"
                         "mesh quay quay.obj\nclips crane crane.clips\nconstraint aim crane cabin hook\n",
                         &level, &error))
      << error;
  // The comment and the blanks before it are not part of the name.
  EXPECT_EQ(level.name, "dock");
  ASSERT_EQ(level.meshes.size(), 2u);
  // The pair keeps the order of the line, hook first and then arm.
  EXPECT_EQ(level.meshes[0].parents.at(0), (std::pair<std::string, std::string>{"hook", "arm"}));
  EXPECT_EQ(level.meshes[0].layers.at(0).first, 3u);
  EXPECT_EQ(level.meshes[0].clips, "crane.clips");
  // The parent line came before quay was opened, so quay has none.
  EXPECT_TRUE(level.meshes[1].parents.empty());
  ASSERT_EQ(level.constraints.size(), 1u);
  EXPECT_EQ(level.constraints[0].kind, "aim");
}

// A prop shares the mesh list and the parent lines with plain meshes; what sets it apart are its
// options and the body and shape lines, which are collected as text for later use.
TEST(LevelSourceTest, APropIsAMeshWithItsOwnPhysicsLines) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel("level a\nprop gate gate.obj fade 3 create 0\nbody post hull motion=7\nparent bar post\n"
                         "body bar hull  # moves\nmesh quay quay.obj\nprop cone cone.obj\nshape s box 1 1 1\n",
                         &level, &error))
      << error;
  ASSERT_EQ(level.meshes.size(), 3u);
  const MeshSource& gate = level.meshes[0];
  EXPECT_TRUE(gate.prop);
  EXPECT_EQ(gate.obj, "gate.obj");
  // The options are given as fade and then create, each read by its word and not by its place.
  EXPECT_EQ(gate.create, 0u);
  EXPECT_EQ(gate.fadeClass, 3u);
  EXPECT_EQ(gate.parents.size(), 1u);
  // The physics lines are kept as written, apart from the comment: the two blanks before "# moves"
  // stay, and each line ends in a newline again. The parent line between them has gone to the
  // parents instead.
  EXPECT_EQ(gate.propPhysics, "body post hull motion=7\nbody bar hull  \n");
  EXPECT_FALSE(level.meshes[1].prop);
  // Left out, create is 1 and the fade class is 0. The gate above sets both to other values, so a
  // default cannot pass for a parsed option.
  EXPECT_EQ(level.meshes[2].create, 1u);
  EXPECT_EQ(level.meshes[2].fadeClass, 0u);
  EXPECT_EQ(level.meshes[2].propPhysics, "shape s box 1 1 1\n");
}

// The number lists after keys and masses have no fixed length; each runs until the next option
// word. "keys 0 2 masses 1.5 2 3" gives two keys and three masses, so the two counts need not
// match.
TEST(LevelSourceTest, APropBreaksByItsKeysWithTheirMassesAndCarriesItsType) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel("level a\nprop fence f.obj break 300 keys 0 2 masses 1.5 2 3 type 33 fade 1\n"
                         "prop melon m.obj type 16 break 40\nprop cone c.obj\n",
                         &level, &error))
      << error;
  const MeshSource& fence = level.meshes[0];
  EXPECT_EQ(fence.breakImpulse, 300.0f);
  EXPECT_EQ(fence.partKeys, (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(fence.partMasses, (std::vector<float>{1.5f, 2, 3}));
  EXPECT_EQ(fence.gameType, 33);
  EXPECT_EQ(fence.fadeClass, 1u);
  // Here type comes before break, so the options may stand in another order than on the fence.
  EXPECT_EQ(level.meshes[1].breakImpulse, 40.0f);
  EXPECT_TRUE(level.meshes[1].partKeys.empty()) << "whole bodies break";
  EXPECT_EQ(level.meshes[1].gameType, 16);
  // Zero stands for a prop that does not break. A written "break 0" is refused, so the two cannot
  // be mixed up.
  EXPECT_EQ(level.meshes[2].breakImpulse, 0.0f);
  // Zero is a valid game type, so -1 has to mean that none was given.
  EXPECT_EQ(level.meshes[2].gameType, -1);
}

TEST(LevelSourceTest, TheMinimapLineGivesTenFloatsAndFourPictures) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel("level a\nminimap 0.25 .5 1 2 3 4 -0.5 6 7 1e-1 map.tga p.tga r.tga g.tga\n", &level, &error))
      << error;
  // Lines count from 1, which leaves 0 free to mean that there was no such line; the last check of
  // this test relies on it.
  EXPECT_EQ(level.minimap.line, 2u);
  // The text mixes ways to write a number: .5 without a leading zero, a negative value, and 1e-1
  // for 0.1.
  const float expected[10] = {0.25f, 0.5f, 1, 2, 3, 4, -0.5f, 6, 7, 0.1f};
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(level.minimap.values[i], expected[i]) << i;
  EXPECT_EQ(level.minimap.pictures[0], "map.tga");
  EXPECT_EQ(level.minimap.pictures[3], "g.tga");
  // Reads into the same LevelSource on purpose: what the first text left there has to be gone, or
  // the old minimap would show up in a level without one.
  ASSERT_TRUE(parseLevel("level a\n", &level, &error));
  EXPECT_EQ(level.minimap.line, 0u) << "no minimap without the line";
}

// Covers the settings given, the settings left out and the limit on lap volumes, in that order.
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
  // The names of several lapvolume lines form one list in the order they are read, which is the
  // order of the lap.
  EXPECT_EQ(level.race.lapVolumes, (std::vector<std::string>{"one", "two", "three"}));
  // The same object again, now with a bare path line: the values of the first text must give way
  // to the defaults of mode 1, two seconds and a checkpoint every ten entries.
  ASSERT_TRUE(parseLevel("level a\npath lap.txt\n", &level, &error));
  EXPECT_EQ(level.race.mode, 1);
  EXPECT_FLOAT_EQ(level.race.wrongWayDelay, 2.0f);
  EXPECT_EQ(level.race.checkpointEvery, 10u);
  std::string many = "level a\npath lap.txt\n";
  for (int k = 0; k < 31; ++k) many += "lapvolume v" + std::to_string(k) + "\n";
  EXPECT_FALSE(parseLevel(many, &level, &error));
  EXPECT_NE(error.find("line 33: more than 30 lap volumes"), std::string::npos) << error;
}

// Inside the block the first word of a line picks the field, and the number of values follows from
// the field. The mesh names in the block refer to mesh lines outside it.
TEST(LevelSourceTest, TheWaterBlockSetsTheRecordByNameAndPutsItsMeshesInTheWaterLayers) {
  const char* text =
      "level a\nmesh pond pond.obj\nmesh rim rim.obj\nlayer 1 glass\nwater\n  water pond\n  shore rim\n"
      "  normalmap n.tga\n  caustics c0.tga c1.tga\n  caustics c2.tga\n  WaterHeight 0.5\n  Wave1 0.1 2 3 0.4\n"
      "  Color 0.1 0.2 0.3 1\n  ReflectionBlur 2 3\n  FresnelIndex 4\n  HalfWayLength 1 2 4\n  FoamDelta 0.05\nend\n";
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel(text, &level, &error)) << error;
  const WaterSource& w = level.water;
  // The block is known by the line that opens it, after the level line, two meshes and a layer
  // line.
  EXPECT_EQ(w.line, 5u);
  EXPECT_EQ(w.normalMap, "n.tga");
  // Foam may be left out, whereas a block without a caustics frame is refused.
  EXPECT_TRUE(w.foam.empty());
  // A second caustics line adds to the first, so the frames can be spread over several lines and
  // keep their order.
  EXPECT_EQ(w.caustics, (std::vector<std::string>{"c0.tga", "c1.tga", "c2.tga"}));
  EXPECT_EQ(w.record.height, 0.5f);
  // The third and fourth numbers of the Wave1 line. Four different values make a mix-up of the
  // fields visible.
  EXPECT_EQ(w.record.wave1.stretch, 3.0f);
  EXPECT_EQ(w.record.wave1.speed, 0.4f);
  // Wave2 has no line in the text. The default has to be something other than 0, since the value
  // is divided by.
  EXPECT_EQ(w.record.wave2.scale, 1.0f) << "an unset divisor is 1";
  EXPECT_EQ(w.record.color[2], 0.3f);
  EXPECT_EQ(w.record.reflectionBlurSecond, 3.0f);
  EXPECT_EQ(w.record.fresnelIndex, 4);
  EXPECT_EQ(w.record.halfWayLength[2], 4.0f);
  EXPECT_EQ(w.record.foamDelta, 0.05f);
  // Also left out of the text, and also not 0: a written WavePeriod of 0 is refused.
  EXPECT_EQ(w.record.wavePeriod, 1.0f);
  ASSERT_EQ(level.meshes.size(), 2u);
  // Being named in the block changes the mesh's default layer, although the mesh line itself was
  // read earlier.
  EXPECT_EQ(level.meshes[0].defaultLayer, kWaterLayer);
  EXPECT_EQ(level.meshes[1].defaultLayer, kShoreLayer);
  // The layer line came before the water block and belongs to rim, the last mesh at that point.
  // The block must not wipe it out.
  EXPECT_EQ(level.meshes[1].layers.at(0).first, 1u) << "a layer line still names its material's list";
}

// Each text breaks one rule, and the message has to name the line at fault. Several sit just past
// a limit: a name of 32 characters where 31 fit, part key 256, shade 256, a marker key of
// 4294967296, which is 2 to the power 32, and a prism of 21 corners.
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
      {"level a\nlights x\n", "line 2: no directive \"lights\""},
      {"level a\nshader x\n", "line 2: shader LIST NAME"},
      {"level a\nshader s.xml A\nshader s.xml B\n", "line 3: a second shader line"},
      {"level a\nmesh m m.obj\nmeshshader m B\n", "line 3: meshshader before the shader line"},
      {"level a\nshader s.xml A\nmeshshader m B\n", "line 3: no mesh \"m\""},
      {"level a\nshader s.xml A\nmesh m m.obj\nmeshshader m\n", "line 4: meshshader MESH NAME"},
      {"level a\nshader s.xml A\nmesh m m.obj\nmeshshader m B\nmeshshader m C\n",
       "line 5: a second meshshader line for \"m\""},
      {"level a\nprop p\n", "line 2: prop KIND FILE.obj"},
      {"level a\nprop p p.obj create\n", "line 2: prop KIND FILE.obj"},
      {"level a\nprop p p.obj create 2\n", "line 2: create is 0 or 1"},
      {"level a\nprop p p.obj fade 4\n", "line 2: the fade class is 0 to 3"},
      {"level a\nprop p p.obj colour 1\n", "line 2: no prop option \"colour\""},
      {"level a\nprop p p.obj break 0\n", "line 2: the break impulse is a number above 0"},
      {"level a\nprop p p.obj break\n", "line 2: prop KIND FILE.obj"},
      {"level a\nprop p p.obj keys 1\n", "line 2: keys follow a break impulse"},
      {"level a\nprop p p.obj break 5 keys\n", "line 2: keys with nothing after it"},
      {"level a\nprop p p.obj break 5 keys 256\n", "line 2: the part key \"256\" is not 0 to 255"},
      {"level a\nprop p p.obj break 5 masses 1 -2\n", "line 2: the part mass \"-2\" is no number above 0"},
      {"level a\nprop p p.obj type -1\n", "line 2: the game type is a number of 0 or more"},
      {"level a\nmesh p p.obj\nprop p q.obj\n", "line 3: a second mesh \"p\""},
      {"level a\nbody b hull\n", "line 2: a body line belongs after a prop line"},
      {"level a\nprop p p.obj\nmesh m m.obj\nbody b hull\n", "line 4: a body line belongs after a prop line"},
      {"level a\nloadingscreen a.dswf\n", "line 2: loadingscreen FLASH MOVIE"},
      {"level a\nloadingscreen a.dswf m\nloadingscreen b.dswf m\n", "line 3: a second loadingscreen line"},
      {"level a\nloadingscreen a.dswf m0123456789012345678901234567890123456789012345678901234567890123456789"
       "01234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123"
       "456789012345678901234567890123456789012345678901234567890123456789012345678901234\n",
       "line 2: the name \"m0123"},
      {"level a\nrendersettings\n", "line 2: rendersettings FILE"},
      {"level a\nrendersettings l.txt\nrendersettings m.txt\n", "line 3: a second rendersettings line"},
      {"level a\nminimap 1 2 3 4 5 6 7 8 9 map.tga a.tga b.tga c.tga\n", "line 2: minimap W H"},
      {"level a\nminimap 1 2 3 4 5 6 7 8 9 ten map.tga a.tga b.tga c.tga\n", "line 2: \"ten\" is not a number"},
      {"level a\nminimap 1 2 3 4 5 6 7 8 9 1,5 m a b c\n", "line 2: \"1,5\" is not a number"},
      {"level a\nminimap 1 2 3 4 5 6 7 8 9 0 m a b c\nminimap 1 2 3 4 5 6 7 8 9 0 m a b c\n",
       "line 3: a second minimap line"},
      {"level a\nvolume v\n", "line 2: volume NAME box|prism|cylinder|sphere"},
      {"level a\nvolume v cone 1 2 3\n", "line 2: no volume kind \"cone\""},
      {"level a\nvolume v box 0 0 0 1 1\n", "line 2: volume NAME box X0"},
      {"level a\nvolume v box 0 0 0 1 1 1 1\n", "line 2: volume NAME box X0"},
      {"level a\nvolume v box 0 0 0 1 one 1\n", "line 2: \"one\" is not a number"},
      {"level a\nvolume v box 0 0 0 1 nan 1\n", "line 2: \"nan\" is not a number"},
      {"level a\nvolume v box 0 2 0 1 1 1\n", "line 2: the box \"v\" has a corner past its other"},
      {"level a\nvolume v box 0 0 0 1 1 1 label\n", "line 2: a label is one word at the end of the line"},
      {"level a\nvolume v box 0 0 0 1 1 1 label a b\n", "line 2: a label is one word at the end of the line"},
      {"level a\nvolume v prism 0 1 0 0 1 0\n", "line 2: volume NAME prism"},
      {"level a\nvolume v prism 0 1 0 0 1 0 1 1 0\n", "line 2: volume NAME prism"},
      {"level a\nvolume v prism 0 1 0 0 1 1 2 0 3 1 4 0 5 1 6 0 7 1 8 0 9 1 10 0 11 1 12 0 13 1 14 0 15 1 16 0 17 1 18 0 19 1 20 0\n",
       "line 2: volume NAME prism"},
      {"level a\nvolume v prism 2 1 0 0 1 0 1 1\n", "line 2: the prism \"v\" has its floor above its ceiling"},
      {"level a\nvolume v cylinder 0 0 0 0 1\n", "line 2: the cylinder \"v\" needs a radius and height"},
      {"level a\nvolume v cylinder 0 0 0 1\n", "line 2: volume NAME cylinder"},
      {"level a\nvolume v sphere 0 0 0 -1\n", "line 2: the sphere \"v\" needs a radius above 0"},
      {"level a\nmarker m 1 0 0 0 0 0\n", "line 2: marker NAME TYPEKEY X Y Z YAW PITCH ROLL"},
      {"level a\nmarker m 1.5 0 0 0 0 0 0\n", "line 2: \"1.5\" is not a number"},
      {"level a\nmarker m 1 0 0 0 inf 0 0\n", "line 2: \"inf\" is not a number"},
      {"level a\npath\n", "line 2: path FILE"},
      {"level a\npath lap.txt mode\n", "line 2: path FILE"},
      {"level a\npath lap.txt speed 3\n", "line 2: no path setting \"speed\""},
      {"level a\npath lap.txt wrongway 2s\n", "line 2: \"2s\" is not a number"},
      {"level a\npath lap.txt checkpoint 0\n", "line 2: a checkpoint every 0 entries"},
      {"level a\npath a.txt\npath b.txt\n", "line 3: a second path line"},
      {"level a\nlapvolume v\n", "line 2: lapvolume before the path line"},
      {"level a\npath a.txt\nlapvolume\n", "line 3: lapvolume NAME..."},
      {"level a\nstaticshadows 1 100 0\n", "line 2: staticshadows CELL SHADE XZANG YANG or"},
      {"level a\nstaticshadows image s.png 0 0 1\n", "line 2: staticshadows CELL SHADE XZANG YANG or"},
      {"level a\nstaticshadows 0 100 0 45\n", "line 2: staticshadows takes a cell size above 0"},
      {"level a\nstaticshadows 1 256 0 45\n", "line 2: staticshadows takes a shade from 0 to 255"},
      {"level a\nstaticshadows 1 100 inf 45\n", "line 2: \"inf\" is not a number"},
      {"level a\nstaticshadows image s.png 0 0 0 1\n", "line 2: staticshadows image takes bounds whose maximum"},
      {"level a\nstaticshadows 1 100 0 45\nstaticshadows 1 100 0 45\n", "line 3: a second staticshadows line"},
      {"level a\nmarkertype 1\n", "line 2: markertype KEY NAME"},
      {"level a\nmarkertype one Start\n", "line 2: the marker type key \"one\" is not a 32-bit integer"},
      {"level a\nmarkertype 4294967296 Start\n", "line 2: the marker type key \"4294967296\" is not"},
      {"level a\nmarkertexts a b\n", "line 2: markertexts TEXT TEXT TEXT"},
      {"level a\nmarkertexts a b c\nmarkertexts a b c\n", "line 3: a second markertexts line"},
      {"level a\nwater x\n", "line 2: water alone on its line"},
      {"level a\nwater\ncaustics c.tga\n", "line 3: the block of line 2 has no end"},
      {"level a\nwater\ncaustics c.tga\nend\nwater\n", "line 5: a second water block"},
      {"level a\nwater\nend\n", "line 3: the water has no caustics frame"},
      {"level a\nwater\nTide 1\n", "line 3: no water line \"Tide\""},
      {"level a\nwater\nColor 1 0 0\n", "line 3: Color takes 4 number(s)"},
      {"level a\nwater\nWaterHeight high\n", "line 3: WaterHeight: \"high\" is not a number"},
      {"level a\nwater\nFresnelIndex 6\n", "line 3: FresnelIndex takes 2, 3, 4 or 5"},
      {"level a\nwater\nfoam\n", "line 3: foam FILE"},
      {"level a\nwater\nshore\n", "line 3: shore MESH..."},
      {"level a\nwater\ncaustics c.tga\nWavePeriod 0\nend\n", "line 5: the water's WavePeriod is not above 0"},
      {"level a\nwater\ncaustics c.tga\nHalfWayLength 1 -1 1\nend\n", "line 5: the water's HalfWayLength is not"},
      {"level a\nwater\ncaustics c.tga\nCausticsScale 0\nend\n", "line 5: the water's CausticsScale is not"},
      {"level a\nwater\ncaustics c.tga\nwater pond\nend\n", "line 2: the water names no mesh \"pond\""},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a message left by the case before cannot satisfy this one.
    LevelSource level;
    std::string error;
    EXPECT_FALSE(parseLevel(c.text, &level, &error)) << c.text;
    // Looks for a part of the message, so the table needs only as much text as tells one fault
    // from another.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

// The name takes several words, unlike most names in a level text, so blanks and comments inside
// the line matter.
TEST(LevelSourceTest, MarkerTypeLinesKeepTheirOrderAndTheRestOfTheLineAsTheName) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel("level a\nmarkertype 2 Respawn  point # the water\nmarkertexts x y z\nmarkertype -7 Cam\n",
                         &level, &error))
      << error;
  // The markertexts line between the two types neither ends the list nor counts as an entry.
  ASSERT_EQ(level.markerTypes.names.size(), 2u);
  EXPECT_EQ(level.markerTypes.names[0].key, 2);
  // The name is put together again from its words: two blanks become one, and the comment is cut
  // off with the blank before it.
  EXPECT_EQ(level.markerTypes.names[0].name, "Respawn point");
  // Keys are signed 32-bit integers, so a negative one is kept as it is.
  EXPECT_EQ(level.markerTypes.names[1].key, -7);
  EXPECT_EQ(level.markerTypes.texts[2], "z");
  EXPECT_EQ(level.markerTypes.textsLine, 3u);
}

// One text holds the four kinds of shape, with and without labels, a repeated name and a prism at
// its largest size.
TEST(LevelSourceTest, VolumeLinesGiveTheirShapesAndLabels) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel("level a\nvolume lap box -1 0 -2 1 4 2 label start\n"
                         "volume tunnel prism 0 5 0 0 4 0 4 4 2 6 0 4\n"
                         "volume well cylinder 1 -1 2 0.5 3\nvolume ball sphere 1 2 3 4 label b\n"
                         "volume lap box 0 0 0 0 0 0\nvolume wide prism 0 1 0 0 1 1 2 0 3 1 4 0 5 1 6 0 7 1 8 0 9 1 10 0 11 1 12 0 13 1 14 0 15 1 16 0 17 1 18 0 19 1\n",
                         &level, &error))
      << error;
  ASSERT_EQ(level.volumes.size(), 6u);
  // Twenty corners are the most a prism may have; one more is refused in the test of bad lines.
  EXPECT_EQ(level.volumes[5].shape.prism.base.count, 20);
  const r3dBVOL& box = level.volumes[0].shape;
  EXPECT_EQ(box.type, vmrk::kBox);
  EXPECT_EQ(box.box.min.z, -2.0f);
  EXPECT_EQ(box.box.max.y, 4.0f);
  EXPECT_EQ(level.volumes[0].label, "start");
  // Without the word label the text is empty, so an empty label and a missing one look the same.
  EXPECT_EQ(level.volumes[1].label, "");
  EXPECT_EQ(level.volumes[3].label, "b");
  const r3dBVOL& prism = level.volumes[1].shape;
  EXPECT_EQ(prism.type, vmrk::kPrism);
  EXPECT_EQ(prism.prism.floor, 0.0f);
  EXPECT_EQ(prism.prism.ceiling, 5.0f);
  // The line reads 0 5 and then 0 0, 4 0, 4 4, 2 6, 0 4: floor and ceiling first, then ten numbers
  // in pairs, which makes five corners.
  ASSERT_EQ(prism.prism.base.count, 5);
  EXPECT_EQ(prism.prism.base.v[3].x, 2.0f);
  // The corners lie in the ground plan, so y here is the second number of the pair, not a height;
  // the heights are in floor and ceiling.
  EXPECT_EQ(prism.prism.base.v[3].y, 6.0f);
  const r3dBVOL& well = level.volumes[2].shape;
  EXPECT_EQ(well.type, vmrk::kCylinder);
  // The order is the base point, then the radius, then the height: 1 -1 2, 0.5, 3.
  EXPECT_EQ(well.cylinder.base.y, -1.0f);
  EXPECT_EQ(well.cylinder.radius, 0.5f);
  EXPECT_EQ(well.cylinder.height, 3.0f);
  EXPECT_EQ(level.volumes[3].shape.sphere.radius, 4.0f);
  // Volumes differ from meshes here, where a second use of a name is an error. This box also has
  // no size: equal corners pass, and only a minimum above its maximum is refused.
  EXPECT_EQ(level.volumes[4].name, "lap") << "a name may repeat";
}

// The line gives the position and then yaw, pitch and roll in degrees. Each marker turns about one
// axis by 90 degrees, so the expected rows hold only 0, 1 and -1 and a wrong sign or a swapped
// axis is plain to see.
TEST(LevelSourceTest, MarkerAnglesTurnTheAxesAndTheFourthRowIsThePosition) {
  LevelSource level;
  std::string error;
  ASSERT_TRUE(parseLevel("level a\nmarker grid_1 -7 1 2 3 90 0 0\nmarker up 0 0 0 0 0 90 0\n"
                         "marker tilt 0 0 0 0 0 0 90\n",
                         &level, &error))
      << error;
  ASSERT_EQ(level.markers.size(), 3u);
  // Each entry names a marker, a row of its matrix and what the row holds: rows 0, 1 and 2 are the
  // x, up and forward axes after the turn, and row 3 is the position. For grid_1 with yaw 90,
  // forward goes from (0, 0, 1) to (1, 0, 0) and x goes to (0, 0, -1).
  const struct {
    int marker, row;
    float x, y, z;
  } rows[] = {
      {0, 2, 1, 0, 0}, {0, 0, 0, 0, -1}, {0, 1, 0, 1, 0}, {0, 3, 1, 2, 3},  // yaw 90: forward is +x
      {1, 2, 0, 1, 0}, {1, 1, 0, 0, -1},                                     // pitch 90: forward is +y
      {2, 0, 0, 1, 0}, {2, 2, 0, 0, 1},                                      // roll 90: x goes up
  };
  for (const auto& r : rows) {
    const r3dMATR& m = level.markers[r.marker].matrix;
    SCOPED_TRACE(std::to_string(r.marker) + " row " + std::to_string(r.row));
    // A tolerance is needed because the sine and cosine of 90 degrees in radians do not come out
    // exact in floating point.
    EXPECT_NEAR(m.m[r.row][0], r.x, 1e-6f);
    EXPECT_NEAR(m.m[r.row][1], r.y, 1e-6f);
    EXPECT_NEAR(m.m[r.row][2], r.z, 1e-6f);
    // The last column is exact: 0 for the three axes and 1 for the position.
    EXPECT_EQ(m.m[r.row][3], r.row == 3 ? 1.0f : 0.0f);
  }
  EXPECT_EQ(level.markers[0].typeKey, -7);
  EXPECT_EQ(level.markers[0].name, "grid_1");
}

// Covers the layout of the file as well as the kinds of field: integer, colour, number and array
// element, with and without blanks around the equals sign.
TEST(RenderSettingsSourceTest, BlocksBecomePresetsWithTheirFieldsByKind) {
  std::vector<game::RenderSettingsEIData> presets;
  std::string error;
  ASSERT_TRUE(parseRenderSettings("# day\nsettingType = 2\nambientColor = 0x80FF0040\n# still day\n"
                                  "a3 = 0.25\nhdr_max_value=1.5  # brighter\n\n\n"
                                  "settingType = -1\nforceAnysotropy = 1\nadditionalModificator = 2e-1\n",
                                  &presets, &error))
      << error;
  // Two presets and no more: the comment line inside the first block does not split it, and the
  // two blank lines in a row do not make an empty preset between them.
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].settingType, 2);
  // The digits are alpha, red, green and blue: 80, FF, 00 and 40.
  EXPECT_EQ(presets[0].ambientColor, 0x80FF0040u);
  // The name a3 stands for element 3 of the array a. The names stop there, as a4 is refused below.
  EXPECT_EQ(presets[0].a[3], 0.25f);
  EXPECT_EQ(presets[0].hdr_max_value, 1.5f);
  EXPECT_EQ(presets[0].forceAnysotropy, 0) << "a field not given is 0";
  EXPECT_EQ(presets[1].settingType, -1);
  EXPECT_EQ(presets[1].forceAnysotropy, 1);
  EXPECT_FLOAT_EQ(presets[1].additionalModificator, 0.2f);
  // The first preset's colour must not carry over; each block starts from zero.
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
    // A new list and message for each case, so nothing from an earlier text can make this one
    // pass.
    std::vector<game::RenderSettingsEIData> presets;
    std::string error;
    EXPECT_FALSE(parseRenderSettings(c.text, &presets, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
}  // namespace levelc
