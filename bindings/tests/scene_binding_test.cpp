// Scene files and level markers as scripts drive them: a scene the scene
// writer lays out, loaded through a script's own loader handle.
#include <string>
#include <vector>

#include "app/ornp/hdl_cmd_manager.h"
#include "bindings/engine/engine_functions.h"
#include "bindings/root.h"
#include "datamng/data_management.h"
#include "scene/hdl_import.h"
#include "scene/loader_class.h"
#include "game/vmrk/manager_params.h"
#include "game/vmrk/marker_import.h"
#include "game/vmrk/volume_import.h"
#include "script/lua/wrap/memory_blocks.h"
#include "script/tests/script_fixture.h"
#include "tools/levelc/marker_types.h"
#include "tools/levelc/volume_sections.h"
#include "tools/scene/scene_writer.h"

namespace {

// The first version goes with the VolMngCommon section in writeScene, the second with
// MarkerCommon.
constexpr std::uint32_t kVolumeVersion = 0x20002, kMarkerVersion = 0x20003;

// The position sits in the last row of the matrix and the rest is the identity, so the marker is
// neither turned nor scaled: "outside" gets the fourth row 5, 2, 3, 1.
levelc::MarkerItem markerAt(const std::string& name, std::int32_t type, float x, float y, float z) {
  levelc::MarkerItem m;
  m.name = name;
  m.typeKey = type;
  m.matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
  return m;
}

// The script state with every binding, the name table, the importers of
// volumes and markers, and a folder mounted at the root of the file tree
// that holds "/world/level.sbf": one box volume "gate" from (0,0,0) to
// (1,1,1), the markers "inside" (type 3) in it and "outside" (type 7) beside
// it, and the names of those two types.
class SceneBindingTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize));
    mount(world.path(), "/");
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(sbf2::LOADER_CLASS::createInstance(0));
    ASSERT_TRUE(vmrk::IMPORT_VOLUME::create());
    ASSERT_TRUE(vmrk::IMPORT_MARKER::create());
    ASSERT_TRUE(vmrk::VMRKManagerParamsImporter::create());
    writeScene();
    start();
    orn::luawrap::registerAll(L());
  }
  void TearDown() override {
    // The script state goes first, while the importers still stand: collecting a script's loader
    // takes its markers out of the importer, as ALocalLoaderGoesWithItsHandle shows. The rest is
    // undone in the reverse order of SetUp.
    lua::system::shutdown();
    vmrk::VMRKManagerParamsImporter::destroy();
    vmrk::IMPORT_MARKER::destroy();
    vmrk::IMPORT_VOLUME::destroy();
    sbf2::LOADER_CLASS::destroyInstance();
    ornp::destroyCmdManagerCollection();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    datamng::shutdown();
    ScriptTest::TearDown();
  }

  // Has to return void, because a failing ASSERT_TRUE leaves the function with a bare return.
  void writeScene() {
    tools::scene::SceneWriter w;
    // f is the index of the data file that takes all three sections. Index 0 belongs to the
    // primary file, which is why the script later finds 'world.dat' at 1.
    std::uint8_t f = w.addFile("world.dat");
    levelc::VolumeItem gate;
    gate.name = "gate";
    gate.shape.type = vmrk::kBox;
    gate.shape.box = {{0, 0, 0}, {1, 1, 1}};
    std::vector<std::uint16_t> all;
    all.push_back(w.addSection({"VolMngCommon", kVolumeVersion, f, 0, {}, levelc::volumeListBytes({gate})}));
    all.push_back(w.addSection({"MarkerCommon", kMarkerVersion, f, 0, {},
                                levelc::markerListBytes({markerAt("inside", 3, 0.5f, 0.5f, 0.5f),
                                                         markerAt("outside", 7, 5, 2, 3)})}));
    levelc::MarkerTypesSource types;
    types.names = {{3, "Gate marker"}, {7, "Beside"}};
    std::vector<std::uint8_t> names;
    std::string error;
    ASSERT_TRUE(levelc::markerTypesSection(types, &names, &error)) << error;
    all.push_back(w.addSection({"VMRKManagerParams", 3, f, 0, {}, names}));
    // The root depends on all three sections by the ids addSection gave, so this has to follow the
    // last of them.
    w.setRootDependencies(all);
    std::vector<std::vector<std::uint8_t>> files;
    ASSERT_TRUE(w.write(&files, nullptr)) << w.error();
    // files[0] is the primary file, whose name is free to choose here. files[1] must lie beside it
    // under the name the writer recorded, fileName(1).
    world.write("world/level.sbf", std::string(files[0].begin(), files[0].end()));
    world.write("world/" + w.fileName(1), std::string(files[1].begin(), files[1].end()));
  }

  // Loads the scene on the script's handle "h"; the last step's result.
  std::string load() {
    // Results 1 and 2 mean that the load goes on (2 is SBF_RC_PENDING), so it is stepped until
    // another result comes. After 400 steps the loop gives up and returns the unfinished result,
    // so a stuck load fails the caller's comparison with "0" instead of hanging. h is a global on
    // purpose: the loader, and with it the scene, lasts as long as that handle.
    return eval("(function() h = sbf2.SBF_LOADER_FAST.new_local() "
                "local r = h:LoadPrimarySBF('/world/level.sbf', nil, 0) "
                "for i = 1, 400 do if r ~= 1 and r ~= 2 then break end r = h:ProcessYield(150) end "
                "return r end)()");
  }
  // pcall's second result is the error text, but for code that runs through it is the code's own
  // first result. Callers therefore search for words of the expected message.
  std::string failure(const std::string& code) { return eval("select(2, pcall(function() " + code + " end))"); }

  TempDir world;
};

TEST_F(SceneBindingTest, AScriptsLoaderReadsTheSceneAndAnswersItsFiles) {
  ASSERT_EQ(load(), "0");
  // The two files are level.sbf at 0 and world.dat at 1, so GetFileInfo(2) is the first index past
  // the end and gives nil. 255 is FindFileName's answer for a name it doesn't find, nil included.
  // FindLoader hands its second argument back narrowed to a byte: 300 - 256 = 44. The result codes
  // belong to the namespace, so h.SBF_RC_FAIL is nil.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"h:IsPrimarySBFLoad()", "0"},
      {"h:GetFileCount()", "2"},
      {"h:FindFileName('world.dat')", "1"},
      {"h:FindFileName('stranger.dat')", "255"},
      {"h:FindFileName(nil)", "255"},
      {"type(h:GetFileInfo(1))", "userdata"},
      {"getmetatable(h:GetFileInfo(1))", "nil"},
      {"h:GetFileInfo(2)", "nil"},
      {"h:GetPrimarySBFName():find('level.sbf') ~= nil", "true"},
      {"h.SBF_RC_FAIL", "nil"},
      {"sbf2.SBF_RC_SUCCESS", "0"},
      {"sbf2.SBF_RC_PENDING", "2"},
      {"sbf2.SBF_RC_FAIL", "5"},
      {"sbf2.SBF_RC_NO_FILE", "4"},
      {"select('#', sbf2.LOADER_CLASS.FindLoader('absent.sbf', 300))", "2"},
      {"select(2, sbf2.LOADER_CLASS.FindLoader('absent.sbf', 300))", "44"},
      {"sbf2.LOADER_CLASS.FindLoader('absent.sbf', 0)", "nil"},
      {"type(sbf2.LOADER_CLASS.instance())", "userdata"},
      {"type(sbf2.DEBUG_INFO)", "table"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
  // A handle without a metatable can only be passed on; reading a field of it fails in Lua itself.
  EXPECT_NE(failure("return h:GetFileInfo(1).name").find("attempt to index"), std::string::npos);
}

TEST_F(SceneBindingTest, LoadersWithoutASceneAnswerTheirDefaults) {
  // Made by new(), not new_local(), so delete() below really ends the object and the handle
  // refuses further calls.
  ASSERT_TRUE(run("e = sbf2.SBF_LOADER_FAST.new()"));
  EXPECT_EQ(eval("e:UnloadPrimarySBF()"), "5");
  EXPECT_EQ(eval("e:FindFileName('world.dat')"), "255");
  EXPECT_EQ(eval("e:GetFileCount()"), "0");
  EXPECT_EQ(eval("e:GetPrimarySBFName()"), "nil");
  ASSERT_TRUE(run("e:delete()"));
  EXPECT_NE(failure("e:GetFileCount()").find("deleted"), std::string::npos);
}

TEST_F(SceneBindingTest, ALocalLoaderGoesWithItsHandle) {
  ASSERT_EQ(load(), "0");
  EXPECT_EQ(vmrk::IMPORT_MARKER::GetMarkerCount(), 2);
  ASSERT_TRUE(run("h:delete()"));
  EXPECT_EQ(vmrk::IMPORT_MARKER::GetMarkerCount(), 2) << "delete leaves a script's own loader alone";
  // With its last handle gone, the collector ends the loader, and the scene's markers leave the
  // importer with it.
  ASSERT_TRUE(run("h = nil collectgarbage() collectgarbage()"));
  EXPECT_EQ(vmrk::IMPORT_MARKER::GetMarkerCount(), 0);
}

TEST_F(SceneBindingTest, MarkersAndVolumesOfTheScene) {
  ASSERT_EQ(load(), "0");
  // GetMarker(1) is "outside" because indexes follow the order in which writeScene lists the
  // markers.
  ASSERT_TRUE(run("inside = vmrk.IMPORT_MARKER.GetMarkerByName('inside') "
                  "outside = vmrk.IMPORT_MARKER.GetMarker(1) gate = vmrk.IMPORT_VOLUME.GetVolumeByName('gate')"));
  // The volume test uses the position alone: (0.5, 0.5, 0.5) lies between 0 and 1 on each axis,
  // while the x of 5 is already beyond the box. A nil on either side answers false rather than
  // raising an error. Indexes below zero or past the end give nil, names must match in letter
  // case, and the type number loses its fraction, so 7.9 finds the name of 7.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"vmrk.IMPORT_MARKER.GetMarkerCount()", "2"},
      {"vmrk.IMPORT_VOLUME.GetVolumeCount()", "1"},
      {"inside:GetName() .. inside:GetGameType()", "inside3"},
      {"outside:GetName() .. outside:GetGameType()", "outside7"},
      {"vmrk.IMPORT_VOLUME.GetVolume(0):GetName()", "gate"},
      {"vmrk.IMPORT_MARKER.GetMarker(2)", "nil"},
      {"vmrk.IMPORT_MARKER.GetMarker(-1)", "nil"},
      {"vmrk.IMPORT_VOLUME.GetVolume(1)", "nil"},
      {"vmrk.IMPORT_MARKER.GetMarkerByName('Inside')", "nil"},
      {"vmrk.isMatrOriginInVolume(inside:GetMatr(), gate:GetVolume())", "true"},
      {"vmrk.isMatrOriginInVolume(outside:GetMatr(), gate:GetVolume())", "false"},
      {"vmrk.isMatrOriginInVolume(inside:GetMatr(), nil)", "false"},
      {"vmrk.isMatrOriginInVolume(nil, gate:GetVolume())", "false"},
      {"getmetatable(inside:GetMatr())", "nil"},
      {"vmrk.VMRKManagerParamsImporter.instance():getMarkerTypeName(inside:GetGameType())", "Gate marker"},
      {"vmrk.VMRKManagerParamsImporter.instance():getMarkerTypeName(7.9)", "Beside"},
      {"vmrk.VMRKManagerParamsImporter.instance():getMarkerTypeName(4)", "nil"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
  EXPECT_NE(failure("return inside:GetMatr().m").find("attempt to index"), std::string::npos);
  // Nil is accepted, but a handle of the wrong class is not: the first argument is checked to be a
  // matrix.
  EXPECT_NE(failure("vmrk.isMatrOriginInVolume(gate:GetVolume(), gate:GetVolume())").find("vmrk.Matrix expected"),
            std::string::npos);
  // The namespace answers the function when its raw field is gone.
  ASSERT_TRUE(run("vmrk.isMatrOriginInVolume = nil"));
  EXPECT_EQ(eval("vmrk.isMatrOriginInVolume(inside:GetMatr(), gate:GetVolume())"), "true");
}

TEST_F(SceneBindingTest, MarkerTypeNamesNeedTheirImporter) {
  EXPECT_EQ(eval("vmrk.VMRKManagerParamsImporter.instance():getMarkerTypeName(3)"), "nil") << "nothing loaded";
  // TearDown calls destroy again, so it has to accept an importer that is already gone.
  vmrk::VMRKManagerParamsImporter::destroy();
  EXPECT_EQ(eval("vmrk.VMRKManagerParamsImporter.instance()"), "nil");
}

TEST(SceneData, OnlyARegisteredBlockThatHoldsTheSizeGoesAlong) {
  static char block[64];
  static char stranger[16];
  lua::wrap::registerMemoryBlock(block, sizeof block);
  // 16 bytes into the 64-byte block 48 are left, so a size of 48 is kept and 49 is refused. A size
  // of -1 must be refused before it turns into a huge unsigned number. The stranger's 4 bytes
  // would fit its array, but that array was not registered.
  const struct {
    void* data;
    std::int64_t size;
    bool kept;
  } cases[] = {
      {block, 64, true},   {block + 16, 48, true}, {block + 16, 49, false}, {block, -1, false},
      {stranger, 4, false}, {nullptr, 0, false},   {block, 0, true},
  };
  for (const auto& c : cases) {
    // A refused pair loses both halves: the pointer becomes null and the size zero.
    bindings::engine::SceneData d = bindings::engine::checkedSceneData(c.data, c.size);
    EXPECT_EQ(d.data, c.kept ? c.data : nullptr) << c.size;
    EXPECT_EQ(d.size, c.kept ? static_cast<std::uint64_t>(c.size) : 0u) << c.size;
  }
  // No fixture clears the registration, so the test takes its block out again.
  lua::wrap::unregisterMemoryBlock(block);
}

}  // namespace
