/*
 * Gives the scene tests a temporary folder mounted as the file tree, handlers that log what the
 * loader calls, and helpers to write, load and inspect a scene. A test fills a SceneWriter, passes
 * it to write, then calls load, which steps a fresh handle until it settles and keeps it in handle
 * for later checks. Both recorders append to the same calls vector, so its order is the order of
 * calls across types. That log, the recorders and the registry must outlive the handle, since
 * destroying a loaded handle still calls OnRelease.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ornp/hdl_cmd_manager.h"
#include "datamng/tests/datamng_fixture.h"
#include "fs/async/driver_host_path.h"
#include "scene/hdl_import.h"
#include "scene/sbf_loader_fast.h"
#include "fs/tests/temp_dir.h"
#include "tools/scene/scene_writer.h"

namespace scenetest {

// Writes down every call it gets as "<call> <type> <section>".
class Recorder : public sbf2::HDL_IMPORT {
 public:
  Recorder(const char* type, std::vector<std::string>* log) : HDL_IMPORT(type), log_(log) {}
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER*,
                    std::uint32_t reference, sbf2::DEBUG_INFO*) override {
    note("import", loader, reference);
    lastData = data;
    return accept;
  }
  void OnFileImported(sbf2::SBF_LOADER_FAST* l, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t r) override {
    note("after", l, r);
  }
  void OnRelease(sbf2::SBF_LOADER_FAST* l, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t r) override {
    note("release", l, r);
  }
  void OnUnloadStart(sbf2::SBF_LOADER_FAST* l, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t r) override {
    note("unloading", l, r);
  }
  bool accept = true;
  void* lastData = nullptr;

 private:
  void note(const char* call, sbf2::SBF_LOADER_FAST* l, std::uint32_t reference) {
    // typeName() is the handler's own spelling: a section written as "texture" is logged as
    // "Texture 2". The number is the section index that addSection returned.
    log_->push_back(std::string(call) + " " + typeName() + " " + std::to_string(l->sectionOfReference(reference)));
  }
  std::vector<std::string>* log_;
};

// A local folder mounted at the root of the file tree, the name table, the
// registry with recording handlers for "Mesh" and "Texture", and the command collection.
class SceneTest : public datamngtest::DatamngTest {
 protected:
  void SetUp() override {
    DatamngTest::SetUp();
    ASSERT_TRUE(fs::async::MountTable::get()->mount(fs::async::win32::createWin32PathDriver(4, dir.path().c_str(), false), "/"));
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    mesh = std::make_unique<Recorder>("Mesh", &calls);
    texture = std::make_unique<Recorder>("Texture", &calls);
  }
  void TearDown() override {
    handle.reset();
    mesh.reset();
    texture.reset();
    ornp::destroyCmdManagerCollection();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    DatamngTest::TearDown();
  }

  // Writes the set with its primary file at name (folders made as needed).
  void write(tools::scene::SceneWriter& w, const std::string& name, tools::scene::SceneLayout* layout = nullptr) {
    std::vector<std::vector<std::uint8_t>> files;
    // A failed ASSERT leaves just this helper; the test that called write goes on.
    ASSERT_TRUE(w.write(&files, layout)) << w.error();
    // Names in the writer are relative to the primary file: "lv/lv.sbf" gives the folder "lv/", so
    // "sub/two.dat" lands in "lv/sub/two.dat", while "flags.sbf" gives an empty folder.
    std::string folder = name.find('/') == std::string::npos ? "" : name.substr(0, name.rfind('/') + 1);
    for (std::uint32_t j = 0; j < files.size(); ++j)
      dir.write(j == 0 ? name : folder + w.fileName(j), std::string(files[j].begin(), files[j].end()));
  }

  // Steps until the result is neither 1 nor 2, at most 200 times; the last result.
  std::int32_t run(sbf2::SBF_LOADER_FAST& h, std::uint32_t budget = 150) {
    std::int32_t r = 1;
    // The cap turns a load that does not settle into a returned 1 or 2, which a check for 0
    // rejects, instead of a hang.
    for (int i = 0; i < 200 && (r == 1 || r == 2); ++i) r = h.ProcessYield(budget);
    return r;
  }

  std::int32_t load(const std::string& name, bool strict = true) {
    handle = std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0);
    handle->setStrict(strict);
    EXPECT_EQ(handle->LoadPrimarySBF(name.c_str()), 1);
    return run(*handle);
  }

  std::uint8_t fileState(std::uint8_t j) const {
    sbf2::FileInfo info{};
    // 0xFF stands for a file index that GetFileInfo refuses; the handle itself must exist.
    return handle->GetFileInfo(j, &info) ? info.state : 0xFF;
  }

  TempDir dir;
  std::vector<std::string> calls;
  std::unique_ptr<Recorder> mesh, texture;
  std::unique_ptr<sbf2::SBF_LOADER_FAST> handle;
};

inline tools::scene::SceneSection section(const char* type, std::uint8_t file, std::vector<std::uint16_t> deps = {},
                                          std::uint8_t flags = 0, std::string bytes = "bytes") {
  return tools::scene::SceneSection{type, 1, file, flags, std::move(deps), {bytes.begin(), bytes.end()}};
}

}  // namespace scenetest
