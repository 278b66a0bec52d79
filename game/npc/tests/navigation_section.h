#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "datacompile/writer/image_buffer.h"
#include "fs/streams/file_bin_reader.h"
#include "nav/nav_mesh.h"
#include "tools/navbuild/nav_build.h"

namespace npctest {

// A navigation section built by navbuild from its text and loaded through the
// navigation importer, as the scene loader would; unloaded on destruction.
class NavigationSection {
 public:
  ~NavigationSection() { unload(); }

  void load(const char* text) {
    unload();
    tools::navbuild::NavSource source;
    tools::navbuild::NavBuild build;
    datacompile::ImageBuffer written;
    std::string error;
    ASSERT_TRUE(source.parse(text, "walk.nav", &error)) << error;
    ASSERT_TRUE(build.build(source, &error)) << error;
    ASSERT_TRUE(build.write(&written, &error)) << error;
    // The importer relocates the section in place, as the scene loader's copy.
    ASSERT_TRUE(section_.allocate(written.size(), 16));
    std::memcpy(section_.data(), written.data(), written.size());
    reader_.reset(fs::FILE_BIN_READER::createOnMemory(section_.data(), section_.size(), false));
    ASSERT_TRUE(nav::NavMesh::get()->OnDataImport(nullptr, nav::NavMesh::kVersion, section_.data(), reader_.get(), 0,
                                                  nullptr));
  }
  void unload() {
    if (!reader_) return;
    nav::NavMesh::get()->OnRelease(nullptr, nav::NavMesh::kVersion, section_.data(), reader_.get(), 0);
    reader_.reset();
  }

 private:
  datacompile::ImageBuffer section_;
  std::unique_ptr<fs::FILE_BIN_READER> reader_;
};

}  // namespace npctest
