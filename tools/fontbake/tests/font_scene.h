#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "scene/sbf_loader_fast.h"
#include "fs/tests/temp_dir.h"
#include "gfx/font/font_library.h"
#include "gfx/tex/texture.h"
#include "platform/gpu/recording_device.h"
#include "tools/fontbake/fontbake.h"
#include "tools/scene/scene_writer.h"
#include "tools/texconv/tests/texture_scene.h"
#include "tools/texconv/texconv.h"

namespace fontbaketest {

// The texture tests' scene environment with the font library (and the
// default font) beside the "TexItem" importer, and several scenes at once.
class FontScene {
 public:
  FontScene() { EXPECT_TRUE(font3::FontLibrary::create(1u << 20, true)); }
  ~FontScene() {
    scenes.clear();
    font3::FontLibrary::destroy();
  }
  FontScene(const FontScene&) = delete;
  FontScene& operator=(const FontScene&) = delete;

  font3::FontLibrary& library() { return *font3::FontLibrary::get(); }

  // Writes "<name>.sbf": a 4 x 4 "TexItem" atlas named "<name>.tex" (its data
  // written too) and one "Font3" section of each given version, each
  // depending on the atlas, whose bytes come from make(i, texture reference).
  template <typename Make>
  void write(const std::string& name, const std::vector<std::uint32_t>& versions, Make make) {
    tools::texconv::Picture picture{4, 4, std::vector<std::uint8_t>(64, 255)};
    tools::texconv::Options options;
    options.mips = false;
    tools::texconv::Converted texture;
    std::string error;
    ASSERT_TRUE(tools::texconv::convert({picture}, options, &texture, &error)) << error;
    tools::scene::SceneWriter writer;
    tools::scene::SceneSection textureSection{"TexItem", tools::texconv::kTexItemKind, 0, 0, {}, {}};
    ASSERT_TRUE(tools::texconv::writeSection(texture, name + ".tex", &textureSection.bytes, &error)) << error;
    std::uint16_t textureIndex = writer.addSection(std::move(textureSection));
    std::vector<std::uint16_t> roots{textureIndex};
    for (std::uint32_t version : versions) roots.push_back(writer.addSection({"Font3", version, 0, 0, {textureIndex}, {}}));
    writer.setRootDependencies(roots);
    std::uint32_t reference = writer.sectionReference(textureIndex);
    for (std::size_t i = 0; i < versions.size(); ++i) writer.setSectionBytes(roots[i + 1], make(i, reference));
    std::vector<std::vector<std::uint8_t>> files;
    ASSERT_TRUE(writer.write(&files)) << writer.error();
    dir.write(name + ".sbf", std::string(files[0].begin(), files[0].end()));
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(tools::texconv::writePixelFile(texture, name + ".tex", &pixels, &error)) << error;
    dir.write(name + ".tex", std::string(pixels.begin(), pixels.end()));
  }

  // Loads "<name>.sbf" as scene `slot`; the loader's last result (0 when every section was taken).
  std::int32_t load(const std::string& name, std::size_t slot = 0) {
    if (scenes.size() <= slot) scenes.resize(slot + 1);
    scenes[slot] = std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0);
    scenes[slot]->setStrict(true);
    if (scenes[slot]->LoadPrimarySBF((name + ".sbf").c_str()) != 1) return -1;
    std::int32_t r = 1;
    for (int i = 0; i < 400 && (r == 1 || r == 2); ++i) r = scenes[slot]->ProcessYield(150);
    return r;
  }

  platform::gpu::RecordingDevice device;
  texconvtest::TextureScene base{&device};
  testing_output::LogCapture& reports = base.reports;
  TempDir& dir = base.dir;
  std::vector<std::unique_ptr<sbf2::SBF_LOADER_FAST>> scenes;
};

}  // namespace fontbaketest
