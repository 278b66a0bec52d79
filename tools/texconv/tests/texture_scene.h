#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ornp/hdl_cmd_manager.h"
#include "datamng/data_management.h"
#include "core/tests/log_capture.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "scene/hdl_import.h"
#include "scene/sbf_loader_fast.h"
#include "fs/tests/temp_dir.h"
#include "gfx/tex/texture.h"
#include "gfx/tex/texture_item_importer.h"
#include "tools/texconv/texconv.h"

namespace texconvtest {

// A folder mounted at the root of the file tree, the name table, the scene
// registry with the "TexItem" importer, textures made on the given device,
// and scenes loaded from the folder.
class TextureScene {
 public:
  explicit TextureScene(platform::gpu::Device* device) {
    EXPECT_TRUE(fs::async::MountTable::create());
    EXPECT_TRUE(datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize));
    EXPECT_TRUE(fs::async::MountTable::get()->mount(
        fs::async::win32::createWin32PathDriver(4, dir.path().c_str(), false), "/"));
    EXPECT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    EXPECT_TRUE(ornp::createCmdManagerCollection());
    EXPECT_TRUE(gfx::tex::TextureItemImporter::create());
    gfx::tex::setLoadDevice(device);
  }
  ~TextureScene() {
    scene.reset();
    gfx::tex::TextureItemImporter::destroy();
    gfx::tex::setLoadDevice(nullptr);
    ornp::destroyCmdManagerCollection();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    datamng::shutdown();
    fs::async::MountTable::destroy();
  }
  TextureScene(const TextureScene&) = delete;
  TextureScene& operator=(const TextureScene&) = delete;

  // Writes "<name>.sbf" with the record and, unless told not to, the pixel data as the file `name`.
  void write(const tools::texconv::Converted& texture, const std::string& name, bool withData = true,
             std::uint32_t kind = tools::texconv::kTexItemKind) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(tools::texconv::writeScene(texture, name, &bytes, &error, &reference, kind)) << error;
    dir.write(name + ".sbf", std::string(bytes.begin(), bytes.end()));
    if (!withData) return;
    ASSERT_TRUE(tools::texconv::writePixelFile(texture, name, &bytes, &error)) << error;
    dir.write(name, std::string(bytes.begin(), bytes.end()));
  }

  // Loads "<name>.sbf"; the loader's last result (0 when every section was taken).
  std::int32_t load(const std::string& name) {
    scene = std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0);
    scene->setStrict(true);
    if (scene->LoadPrimarySBF((name + ".sbf").c_str()) != 1) return -1;
    std::int32_t r = 1;
    for (int i = 0; i < 200 && (r == 1 || r == 2); ++i) r = scene->ProcessYield(150);
    return r;
  }

  // The imported record, or null.
  gfx::tex::win32::Texture* texture() {
    datamng::ExtPointerData handle = gfx::tex::TextureItemImporter::getTexture(context(), reference);
    return static_cast<gfx::tex::win32::Texture*>(static_cast<gfx::tex::Texture*>(handle.get()));
  }
  sbf2::ImportContext context() const { return sbf2::ImportContext{scene.get(), 0}; }

  testing_output::LogCapture reports;
  TempDir dir;
  std::unique_ptr<sbf2::SBF_LOADER_FAST> scene;
  std::uint32_t reference = 0;
};

// A picture whose every pixel differs from its neighbours.
inline tools::texconv::Picture testPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1) {
  tools::texconv::Picture p;
  p.width = width;
  p.height = height;
  std::uint32_t x = seed;
  for (std::uint32_t i = 0; i < width * height * 4; ++i) {
    x = x * 1664525u + 1013904223u;
    p.rgba.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  return p;
}

}  // namespace texconvtest
