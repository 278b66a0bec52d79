/*
 * Sets up the services a level loader needs, over a temporary folder, so that loader tests can run
 * commands, write small scenes and step the loader without the full game. The folder is mounted as
 * the root of the file tree and "ScenePath" points into it, so a scene written under "scenes/" is
 * found by its map name. The helper classes stand in for the application, for a map stage listener
 * and for a section importer, and record what reaches them.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game/gprj/config_params.h"
#include "app/game/gprj/loader.h"
#include "app/gprj/application_base.h"
#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/ornp/hdl_timer.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "datamng/data_management.h"
#include "core/tests/log_capture.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "fs/drives/system.h"
#include "scene/hdl_import.h"
#include "fs/tests/temp_dir.h"
#include "tools/scene/scene_writer.h"

namespace loadertest {

using Log = std::vector<std::string>;

// The framework layer alone: its idle counter and its subsystem entries.
class TestApp : public gprj::APPLICATION_BASE {
 public:
  bool Init(const char*) override { return true; }
  void Shutdown() override {}
  void ShowStartupError(const char*) override {}
};

// Writes down the stages it takes part in as "<stage> <key>".
class MapInitRecorder : public gprj::HDL_MAP_INIT {
 public:
  // The log belongs to the test and must outlive the recorder. Several recorders can share one
  // log, where their keys tell them apart and show the order of the calls.
  MapInitRecorder(std::uint32_t key, Log* log) : HDL_MAP_INIT(key), key_(key), log_(log) {}
  bool OnInitMap(const char* path) override {
    note("init");
    path_ = path;
    return true;
  }
  void OnReleaseMap() override { note("release"); }
  bool OnMapLoaded(const char*) override {
    note("loaded");
    return true;
  }
  void OnUnloadMap() override { note("unload"); }
  std::string path_;

 private:
  // A recorder with key 7 writes "init 7", for example.
  void note(const char* stage) { log_->push_back(std::string(stage) + " " + std::to_string(key_)); }
  std::uint32_t key_;
  Log* log_;
};

// Takes every section of one type.
class AcceptAll : public sbf2::HDL_IMPORT {
 public:
  explicit AcceptAll(const char* type) : HDL_IMPORT(type) {}
  // Answers true without reading the section's data, so the import counts as done and only the
  // number of calls is kept.
  bool OnDataImport(sbf2::SBF_LOADER_FAST*, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t,
                    sbf2::DEBUG_INFO*) override {
    ++imports;
    return true;
  }
  int imports = 0;
};

// The collections, a file system whose tree's root is a temporary folder,
// the name table and the configuration service with "ScenePath" at "/scenes".
class LoaderTest : public ::testing::Test {
 protected:
  // The order matters: the collections come first because later services are built on them, and
  // the scene path is set by a command, which needs both the command collection and the
  // configuration service. A failed assertion ends the set-up early, but the tear-down still runs.
  void SetUp() override {
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(gprj::createMapInitCollection());
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {dir.path().c_str()};
    fs::System::MountDrives(roots);
    ASSERT_TRUE(fs::async::MountTable::get()->mount(
        fs::async::win32::createWin32PathDriver(8, dir.path().c_str(), false), "/"));
    ASSERT_TRUE(datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize));
    vel::COMMAND_LINE commandLine("test");
    ASSERT_TRUE(gprj::CONFIG_PARAMS::create(&commandLine, dir.path().c_str()));
    ASSERT_EQ(command("Dir ScenePath /scenes"), 0);
    // Made after the import class exists and deleted before that class is destroyed.
    mesh = new AcceptAll("Mesh");
  }
  // Undoes the set-up in reverse, so that each service goes before the ones it was built on.
  void TearDown() override {
    delete mesh;
    gprj::CONFIG_PARAMS::destroy();
    datamng::shutdown();
    fs::System::Destroy();
    vels::destroyRegistry();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    gprj::destroyMapInitCollection();
    ornp::destroyCmdManagerCollection();
    ornp::destroyTimerCollection();
  }

  static std::int32_t command(const std::string& line) { return ornp::getCmdManagerCollection()->Execute(line.c_str()); }

  // A scene of one "Mesh" section, and an "extra.dat" file nothing reads at first.
  void writeScene(const std::string& name) {
    tools::scene::SceneWriter w;
    w.addFile("extra.dat");
    std::vector<std::uint8_t> bytes{'m', 'e', 's', 'h'};
    // The section is made a root dependency so that loading the scene brings it in.
    w.setRootDependencies({w.addSection(tools::scene::SceneSection{"Mesh", 1, 0, 0, {}, bytes})});
    std::vector<std::vector<std::uint8_t>> files;
    ASSERT_TRUE(w.write(&files, nullptr)) << w.error();
    // Keeps everything up to the last slash: "scenes/forest/forest.sbf" gives "scenes/forest/". A
    // name without a slash gives an empty folder, because npos + 1 wraps to 0.
    std::string folder = name.substr(0, name.rfind('/') + 1);
    dir.write(name, std::string(files[0].begin(), files[0].end()));
    // The writer returns the scene as file 0 and "extra.dat" as file 1; both must lie in the same
    // folder.
    dir.write(folder + w.fileName(1), std::string(files[1].begin(), files[1].end()));
  }

  // Frames until the loader is idle, at most limit; the frames it took.
  static int runUntilIdle(gprj::LOADER& loader, int limit = 500) {
    // A loader that is already idle gives 0, even with a request pending. A result equal to the
    // limit may mean that it was still busy.
    int frames = 0;
    while (loader.State() != gprj::LOADER::kIdle && frames < limit) loader.OnTimer(0.01f), ++frames;
    return frames;
  }

  // A member, so the folder exists before the set-up and is still there throughout the tear-down.
  TempDir dir;
  TestApp app;
  AcceptAll* mesh = nullptr;
};

}  // namespace loadertest
